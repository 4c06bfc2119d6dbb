/*
 * Shows a script's item value as a drop-down combo box. CreateComponent makes the box through the
 * wrapper's look and feel, and each full update then carries the menu's stored settings over to
 * it, partly by direct calls and partly as named component properties. Other update kinds are left
 * to ItemValueWidget.
 */
#include "Vyr/Script/ScriptUI/Menu.h"

#include "Vyr/Script/ScriptUI/AlignText.h"

#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/ParamComboBox.h"


namespace vyr::ScriptUI
{
namespace
{
constexpr std::int32_t kTextColourId = 0x1000a00;

ParamComboBox* ComboBoxOf(WidgetWrapper& component)
{
    // The result is null when the wrapper's content is absent or of another type, and
    // ApplyToComponent then stops after the base class's work.
    return dynamic_cast<ParamComboBox*>(component.GetContent());
}

void SetOrRemove(juce::NamedValueSet& properties, const char* name, bool set, const juce::var& value)
{
    // An unset value is removed instead of written, so that the 13 which GetFontSize() returns for
    // an unset size does not end up in the properties as if the script had chosen it.
    if (set)
        properties.set(name, value);
    else
        properties.remove(name);
}
} // namespace

Menu::Menu(const String& name, ItemList initial, std::int32_t selected)
    : ItemValueWidget(name, std::move(initial), selected, 0)
{
    SetSize(110, 45);
    SetColour(kTextColourId, "white");
}

std::shared_ptr<WidgetWrapper> Menu::CreateComponent(EngineProxy& proxy, const String& elementPath)
{
    // The wrapper has to exist before the box, because the box comes from the wrapper's own look
    // and feel; its content therefore starts out null.
    auto wrapper = std::make_shared<WidgetWrapper>(GetLabelText().ToJuceString(), nullptr);
    std::shared_ptr<ParamComboBox> box(
        wrapper->GetFactoryLookAndFeel().CreateParamComboBox(proxy, elementPath, GetParamId()));
    if (box != nullptr)
        wrapper->SetWidget(std::move(box));
    return wrapper;
}

void Menu::ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry)
{
    ItemValueWidget::ApplyToComponent(component, entry);
    ParamComboBox* box = ComboBoxOf(component);
    if (entry.kind != kFullUpdate || box == nullptr)
        return;
    box->SetSubMenusEnabled(IsHierarchical());
    box->SetSeparatorsEnabled(true);
    // The widget's own count: the registered range stays as it was made.
    box->SetIntItemCount(static_cast<int>(GetItems()->size()));
    box->UpdateItems();
    const String imageName = GetBackgroundImage();
    if (!imageName.IsEmpty() && GetWidgetManager() != nullptr)
        if (const juce::Image image = GetWidgetManager()->LoadImage(imageName); image.isValid())
            box->SetBackgroundImage(image);
    juce::NamedValueSet& properties = box->getProperties();
    properties.set("DisplayArrow", GetDisplayArrow());
    properties.set("MinimumHorizontalScale", GetMinimumHorizontalScale());
    SetOrRemove(properties, "CustomFontSize", HasFontSize(), GetFontSize());
    SetOrRemove(properties, "CustomPopupFontSize", HasPopupFontSize(), GetPopupFontSize());
    SetOrRemove(properties, "menuHeight", GetMenuHeight() > 0, GetMenuHeight());
    std::optional<juce::Font> textFont, menuFont;
    if (WidgetManager* manager = GetWidgetManager())
    {
        // Without an explicit size the text font follows the box's current height: a box 20 high
        // gives 0.7 * 20 = 14. The popup font below is always loaded at 14.
        if (const String name = GetFont(); !name.IsEmpty())
            textFont = manager->LoadFont(name, HasFontSize() ? GetFontSize()
                                                             : 0.7f * static_cast<float>(box->getHeight()));
        if (const String name = GetPopupFont(); !name.IsEmpty())
            menuFont = manager->LoadFont(name, 14.0f);
    }
    // Both optionals are passed on even when empty, so clearing a font name also replaces the font
    // set by an earlier update.
    box->SetTextFont(std::move(textFont));
    box->SetPopupFont(std::move(menuFont));
    box->setJustificationType(JustificationFromText(GetAlign()));
    box->repaint();
}
} // namespace vyr::ScriptUI
