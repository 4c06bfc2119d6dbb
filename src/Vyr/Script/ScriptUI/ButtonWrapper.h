#pragma once

#include "Vyr/Script/ScriptUI/WidgetWrapper.h"

#include <cstdint>

namespace vyr
{
class Button;
class VyrLookAndFeel;
} // namespace vyr

namespace vyr::ScriptUI
{
class WidgetManager;

/** A button's wrapper reports the modifier flags of each press (and 0 when the mouse leaves) in this kind of
    component message: the flags travel with the message, never through a field both threads touch. */
inline constexpr std::int32_t kButtonModifiersMessage = 20;

/*  The wrapper of a script button's view: listens to the button's own mouse (not its children's) and posts the
    press modifiers for the script's side.

    Threads: message thread. */
class ButtonWrapper : public WidgetWrapper
{
  public:
    explicit ButtonWrapper(const juce::String& name);
    ~ButtonWrapper() override;

    /** Takes the button as the wrapper's content and listens to its mouse. */
    void SetButton(std::shared_ptr<vyr::Button> button);
    vyr::Button* GetButton() const noexcept { return button; }
    /** Takes any button-like component as the content and listens to its mouse (GetButton stays null). */
    void SetPressSource(std::shared_ptr<juce::Component> source);

  private:
    /** Hears the button's own mouse (a component is a mouse listener itself, so this is a member). */
    struct PressListener : juce::MouseListener
    {
        explicit PressListener(ButtonWrapper& owner) : wrapper(owner) {}
        void mouseDown(const juce::MouseEvent& event) override;
        void mouseExit(const juce::MouseEvent& event) override;
        ButtonWrapper& wrapper;
    };

    PressListener pressListener{*this};
    vyr::Button* button = nullptr;
    juce::Component* pressSource = nullptr;
};

/** The button's font: the look-and-feel's default font, or the named font file when found, at fontSize when
    positive, else at the default height. Sets the button's own-font flag. */
void ApplyButtonFont(vyr::Button& button, VyrLookAndFeel& lookAndFeel, WidgetManager* manager,
                     const String& fontName, float fontSize);

/** Bitmap images only when normal and pressed are both named and load; the extra images (over, then
    over-pressed) only while each one before them loaded too. */
void ApplyButtonImages(vyr::Button& button, WidgetManager* manager, const String& normal, const String& pressed,
                       const String& over, const String& overPressed);
} // namespace vyr::ScriptUI
