#include "Vyr/Script/ScriptUI/JuceLabel.h"

#include "Vyr/Script/ScriptUI/WidgetWrapper.h"

namespace vyr::ScriptUI
{
namespace
{
/** JUCE takes any non-empty text as a well-formed URL, and the system opener runs local paths and file links
    too: only a web link with a host leaves the plug-in. */
bool IsWebLink(const juce::URL& link)
{
    const juce::String scheme = link.getScheme().toLowerCase();
    return (scheme == "http" || scheme == "https") && link.getDomain().isNotEmpty();
}
} // namespace

JuceLabel::JuceLabel(const juce::String& text, std::shared_ptr<ScriptUI::Label::EditBox> editBox)
    : juce::Label(text, text), edited(std::move(editBox))
{
    setColour(backgroundColourId, juce::Colour(0x00000000));
    setColour(outlineColourId, juce::Colour(0x00000000));
    setColour(textColourId, juce::Colour(kTextColour));
}

void JuceLabel::mouseUp(const juce::MouseEvent&)
{
    // Replaces the base's handler, where single-click editing would start: a click is the link's.
    if (url.isEmpty() || isBeingEdited())
        return;
    const juce::URL link(url);
    if (!IsWebLink(link))
        return;
    if (openLink)
        openLink(link);
    else
        link.launchInDefaultBrowser();
}

void JuceLabel::textWasEdited()
{
    edited->Set(String(getText()));
    WidgetWrapper::PostEventFromChild(*this, 0);
}
} // namespace vyr::ScriptUI
