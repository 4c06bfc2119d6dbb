/*
 * Connects a script's momentary button with its JUCE view in both directions. A click arrives as a
 * component event and calls the script's callback, while a push from the script is queued as an
 * event that makes the view show a press. The remaining settings reach the view on a full update.
 */
#include "Vyr/Script/ScriptUI/PushButton.h"

#include "Vyr/Script/ScriptUI/JucePushButton.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

namespace vyr::ScriptUI
{
namespace
{
// Null when the wrapper is of another kind, holds no button or holds a different one; callers then
// skip the button.
JucePushButton* PushButtonOf(WidgetWrapper& component)
{
    auto* wrapper = dynamic_cast<ButtonWrapper*>(&component);
    return wrapper != nullptr ? dynamic_cast<JucePushButton*>(wrapper->GetButton()) : nullptr;
}
} // namespace

PushButton::PushButton(const String& name) : ScriptButton<Widget>(name) {}

void PushButton::Push(bool notify)
{
    // The view is not touched here: the queued entry reaches it later through
    // ApplyEventToComponent.
    Queue(kEventUpdate);
    if (notify)
        CallChanged();
}

void PushButton::HandleComponentEvent(const ComponentMessage&)
{
    // The event itself is not read. The modifiers come from an earlier message that
    // HandleComponentMessage stored, so that message has to arrive first.
    CallChangedWithModifiers(GetLastModifiers());
}

void PushButton::ApplyEventToComponent(const UpdateEntry&, WidgetWrapper& component)
{
    if (JucePushButton* button = PushButtonOf(component))
        button->ShowPress();
}

std::shared_ptr<WidgetWrapper> PushButton::CreateComponent(EngineProxy&, const String&)
{
    const juce::String text = GetButtonText();
    auto wrapper = std::make_shared<ButtonWrapper>(text);
    auto button = std::make_shared<JucePushButton>(text, GetWidgetManager());
    button->setButtonText(text);
    button->setTooltip(GetTooltip().ToJuceString());
    ApplyButtonImages(*button, GetWidgetManager(), GetNormalImage(), GetPressedImage(), GetOverImage(), String());
    wrapper->SetButton(std::move(button));
    return wrapper;
}

void PushButton::ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry)
{
    Widget::ApplyToComponent(component, entry);
    JucePushButton* button = PushButtonOf(component);
    if (button == nullptr)
        return;
    if (entry.kind == kDisplayNameUpdate)
        button->setButtonText(GetButtonText());
    if (entry.kind != kFullUpdate)
        return;
    // Everything is set again from the published values, whichever of them changed.
    ApplyButtonImages(*button, GetWidgetManager(), GetNormalImage(), GetPressedImage(), GetOverImage(), String());
    button->SetDragPath(GetDragAndDropFilepath().ToJuceString());
    button->setTriggeredOnMouseDown(GetTriggeredOnMouseDown());
    // Either setting is enough: a size of 14 without a font name still applies, while no name and
    // size 0 keep the button's font.
    if (HasFont())
        ApplyButtonFont(*button, component.GetFactoryLookAndFeel(), GetWidgetManager(), GetFont(), GetFontSize());
}
} // namespace vyr::ScriptUI
