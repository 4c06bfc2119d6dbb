/*
 * Keeps one press listener on the wrapper's current content and sets up a button's font and
 * pictures. SetButton goes through SetPressSource, which moves the listener from the old component
 * to the new one and then passes the shared pointer on to SetWidget. From then on a press or a
 * mouse exit becomes a posted message. The two Apply functions keep no state and change just the
 * button they are given.
 */
#include "Vyr/Script/ScriptUI/ButtonWrapper.h"

#include "Vyr/Script/ScriptUI/ScriptUILnF.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/UI/Widgets/Button.h"

namespace vyr::ScriptUI
{
ButtonWrapper::ButtonWrapper(const juce::String& name) : WidgetWrapper(name, nullptr) {}

ButtonWrapper::~ButtonWrapper()
{
    // The listener is a member and dies before the base class does, so a component that lives on
    // must not keep its address.
    if (pressSource != nullptr)
        pressSource->removeMouseListener(&pressListener);
}

void ButtonWrapper::SetButton(std::shared_ptr<vyr::Button> newButton)
{
    // Taken before the move below, which leaves newButton empty.
    button = newButton.get();
    SetPressSource(std::move(newButton));
}

void ButtonWrapper::SetPressSource(std::shared_ptr<juce::Component> source)
{
    // Detach while the old component is still held: SetWidget below may drop the last reference to
    // it.
    if (pressSource != nullptr)
        pressSource->removeMouseListener(&pressListener);
    pressSource = source.get();
    if (pressSource != nullptr)
        pressSource->addMouseListener(&pressListener, false);
    SetWidget(std::move(source));
}

void ButtonWrapper::PressListener::mouseDown(const juce::MouseEvent& event)
{
    // With JUCE's flags a left press with shift held posts 17 (16 for the button, 1 for shift).
    wrapper.PostMessage(kButtonModifiersMessage, event.mods.getRawFlags());
}

void ButtonWrapper::PressListener::mouseExit(const juce::MouseEvent&)
{
    wrapper.PostMessage(kButtonModifiersMessage, 0);
}

void ApplyButtonFont(vyr::Button& button, VyrLookAndFeel& lookAndFeel, WidgetManager* manager,
                     const String& fontName, float fontSize)
{
    const float height = fontSize > 0.0f ? fontSize : ScriptUILnF::kDefaultFontHeight;
    juce::Font font = lookAndFeel.GetDefaultFont(height);
    if (!fontName.IsEmpty() && manager != nullptr)
        if (std::optional<juce::Font> found = manager->LoadFont(fontName, height))
            font = found->withHeight(height);
    button.SetFont(font);
}

void ApplyButtonImages(vyr::Button& button, WidgetManager* manager, const String& normal, const String& pressed,
                       const String& over, const String& overPressed)
{
    if (manager == nullptr || normal.IsEmpty() || pressed.IsEmpty())
        return;
    const juce::Image off = manager->LoadImage(normal);
    const juce::Image on = manager->LoadImage(pressed);
    // One bad picture of the pair leaves the button's present images as they were.
    if (!off.isValid() || !on.isValid())
        return;
    // Without a valid over image, overPressed is not even loaded.
    const juce::Image overOff = over.IsEmpty() ? juce::Image() : manager->LoadImage(over);
    if (!overOff.isValid())
    {
        button.SetBitmapImages(off, on);
        return;
    }
    const juce::Image overOn = overPressed.IsEmpty() ? juce::Image() : manager->LoadImage(overPressed);
    if (overOn.isValid())
        button.SetBitmapImages(off, on, overOff, overOn);
    else
        button.SetBitmapImages(off, on, overOff);
}
} // namespace vyr::ScriptUI
