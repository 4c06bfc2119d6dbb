/*
 * Presents a script's item value as a button with one state per item. The ParamMultiStateButton is
 * tied to the parameter at creation, and full updates refresh its states and image. Modifier keys
 * travel separately, as component messages kept until the value changes.
 */
#include "Vyr/Script/ScriptUI/MultiStateButton.h"

#include "Vyr/Script/ScriptUI/ButtonWrapper.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/UI/Widgets/ParamMultiStateButton.h"

namespace vyr::ScriptUI
{
MultiStateButton::MultiStateButton(const String& name, ItemList initial, std::int32_t selected)
    : ItemValueWidget(name, std::move(initial), selected, 1)
{
    SetSize(110, 45);
    SetColour(kTextColourId, "white");
    SetColour(kBackgroundColourId, "darkgrey");
}

std::shared_ptr<WidgetWrapper> MultiStateButton::CreateComponent(EngineProxy& proxy, const String& elementPath)
{
    auto wrapper = std::make_shared<ButtonWrapper>(GetLabelText().ToJuceString());
    wrapper->SetPressSource(std::make_shared<ParamMultiStateButton>(proxy, elementPath, GetParamId()));
    return wrapper;
}

void MultiStateButton::HandleComponentMessage(const ComponentMessage& message)
{
    // The flags are only remembered here; OnValueChanged() passes them to the script later. A
    // press's message must therefore be handled before its value change, or the callback gets the
    // previous flags.
    if (message.kind == kButtonModifiersMessage)
        lastModifiers = message.value;
    else
        ItemValueWidget::HandleComponentMessage(message);
}

void MultiStateButton::ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry)
{
    ItemValueWidget::ApplyToComponent(component, entry);
    auto* button = dynamic_cast<ParamMultiStateButton*>(component.GetContent());
    if (entry.kind != kFullUpdate || button == nullptr)
        return;
    // The widget's own count: the registered range stays as it was made.
    button->SetStateCount(static_cast<int>(GetItems()->size()));
    button->RebuildStates();
    const String imageName = GetBackgroundImage();
    // The button's image is touched only when a named image loads as valid.
    if (!imageName.IsEmpty() && GetWidgetManager() != nullptr)
        if (const juce::Image image = GetWidgetManager()->LoadImage(imageName); image.isValid())
            button->SetImage(image);
}
} // namespace vyr::ScriptUI
