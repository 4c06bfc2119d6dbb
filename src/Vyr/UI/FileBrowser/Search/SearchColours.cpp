/*
 * Looks for an explicitly set colour in the look-and-feel, then in the component and, when
 * inheriting, its parents, and mixes a default from the list's colours if there is none.
 */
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
    // Derived from the list's own colours, so that the text stays readable on any scheme.
    const juce::Colour background = component.findColour(juce::ListBox::backgroundColourId, true);
    const juce::Colour text = component.findColour(juce::ListBox::textColourId, true);
    switch (colourId)
    {
        case kSearchOddRowColourId:
            // Moves 6% of the way towards the text colour: black text on white gives a very light
            // grey stripe.
            return background.interpolatedWith(text, 0.06f);
        case kSearchSelectedRowColourId:
            return component.findColour(juce::TextEditor::highlightColourId, true);
        default:
            // Serves the unmounted text id and any other id: the text colour at half its opacity.
            return text.withMultipliedAlpha(0.5f);
    }
}
} // namespace vyr
