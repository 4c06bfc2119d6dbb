#pragma once

#include "Vyr/Script/ScriptUI/Label.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vyr::ScriptUI
{
/*  The view of a script label: a click opens its url, when that is a web link (http or https with a host); an editable label starts
    editing on a double-click (a single click stays the link's). An edit writes the text into the label's edit
    box and posts an event through the wrapper, for the script's side to take.

    Threads: message thread. */
class JuceLabel : public juce::Label
{
  public:
    static constexpr juce::uint32 kTextColour = 0xffe3d7ca;

    JuceLabel(const juce::String& text, std::shared_ptr<ScriptUI::Label::EditBox> editBox);

    void SetUrl(const juce::String& value) { url = value; }
    const juce::String& GetUrl() const noexcept { return url; }

    /** Replaces the system browser (tests record the link instead). */
    void SetLinkOpener(std::function<void(const juce::URL&)> opener) { openLink = std::move(opener); }

    void mouseUp(const juce::MouseEvent& event) override;

  protected:
    /** A user's edit only: JUCE's textWasChanged also follows every setText, the view's own among them. */
    void textWasEdited() override;

  private:
    juce::String url;
    std::function<void(const juce::URL&)> openLink;
    std::shared_ptr<ScriptUI::Label::EditBox> edited;
};
} // namespace vyr::ScriptUI
