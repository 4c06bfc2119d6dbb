#include "Vyr/UI/FileBrowser/Search/SearchColours.h"

namespace vyr
{
juce::Colour FindSearchColour(const juce::Component& component, int colourId, bool inheritFromParent)
{
    bool specified = component.getLookAndFeel().isColourSpecified(colourId);
    for (const juce::Component* c = &component; c != nullptr && !specified;
         c = inheritFromParent ? c->getParentComponent() : nullptr)
        specified = c->isColourSpecified(colourId);
    if (specified)
        return component.findColour(colourId, inheritFromParent);
    switch (colourId)
    {
        case kSearchOddRowColourId:
            return juce::Colour(0xfff2f2f2);
        case kSearchSelectedRowColourId:
            return juce::Colour(0xffb0c8e8);
        default:
            return juce::Colours::grey;
    }
}
} // namespace vyr
