/*
 * Creates the two-state button for a script's bool value and keeps it in step with the widget.
 * CreateComponent sets text, tooltip, font and images before the wrapper receives the button, and
 * ApplyToComponent later handles caption changes and full updates. Both go through ApplyImages, so
 * new and updated buttons get the same image set.
 */
#include "Vyr/Script/ScriptUI/OnOffButton.h"

#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/ParamButton.h"

namespace vyr::ScriptUI
{
OnOffButton::OnOffButton(const String& name, bool value) : ScriptButton<ValueWidget<bool>>(name, value, false, true)
{
}

void OnOffButton::ApplyImages(vyr::Button& button)
{
    ApplyButtonImages(button, GetWidgetManager(), GetNormalImage(), GetPressedImage(), GetOverImage(),
                      GetOverPressedImage());
}

std::shared_ptr<WidgetWrapper> OnOffButton::CreateComponent(EngineProxy& proxy, const String& elementPath)
{
    const juce::String text = GetButtonText();
    auto wrapper = std::make_shared<ButtonWrapper>(text);
    VyrLookAndFeel& lookAndFeel = wrapper->GetFactoryLookAndFeel();
    std::shared_ptr<ParamButton> button(lookAndFeel.CreateParamButton(proxy, elementPath, GetParamId()));
    // If the look and feel supplies no button, the wrapper is returned without one.
    if (button == nullptr)
        return wrapper;
    button->SetDisplayMode(vyr::Button::text);
    button->SetText(GetLabelText());
    button->setTooltip(GetTooltip().ToJuceString());
    if (HasFont())
        ApplyButtonFont(*button, lookAndFeel, GetWidgetManager(), GetFont(), GetFontSize());
    button->dimWhenDisabled = false;
    ApplyImages(*button);
    wrapper->SetButton(std::move(button));
    return wrapper;
}

void OnOffButton::ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry)
{
    // Calls the ValueWidget level directly, so any ScriptButton override of this method is not run
    // from here.
    ValueWidget<bool>::ApplyToComponent(component, entry);
    auto* wrapper = dynamic_cast<ButtonWrapper*>(&component);
    vyr::Button* button = wrapper != nullptr ? wrapper->GetButton() : nullptr;
    if (button == nullptr)
        return;
    // A display name update changes the caption alone; a full update does not set the caption in
    // this method.
    if (entry.kind == kDisplayNameUpdate)
        button->SetText(GetLabelText());
    if (entry.kind != kFullUpdate)
        return;
    button->setTriggeredOnMouseDown(GetTriggeredOnMouseDown());
    ApplyImages(*button);
}
} // namespace vyr::ScriptUI
