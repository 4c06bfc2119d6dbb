#pragma once

#include "Vyr/Script/ScriptUI/ScriptButton.h"
#include "Vyr/Script/ScriptUI/ValueWidget.h"

namespace vyr::ScriptUI
{
/*  A script's two-state button: its value is a bool parameter of the script's element, which a click toggles
    through the engine; every change of the value calls `changed` with the button and the modifier keys of the
    last press. Up to four images: normal, pressed, over, over while pressed.

    Threads: as Widget. */
class OnOffButton : public ScriptButton<ValueWidget<bool>>
{
  public:
    OnOffButton(const String& name, bool value);

    String GetOverPressedImage() const { return *overPressedImage.Get(); }
    void SetOverPressedImage(const String& name) { Store(overPressedImage, name); }

    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;
    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void OnValueChanged() override { CallChangedWithModifiers(GetLastModifiers()); }

  private:
    void ApplyImages(vyr::Button& button);

    Published<String> overPressedImage;
};
} // namespace vyr::ScriptUI
