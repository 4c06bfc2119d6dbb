#pragma once

#include "Vyr/Script/ScriptUI/ItemValueWidget.h"

namespace vyr::ScriptUI
{
/*  A script's multi-state button: an int parameter of the script's element whose values 1 to n are its states,
    which a click steps through; a change of the value calls `changed` with the button and the modifier keys of
    the press that made it (none when the mouse left the button). The flags arrive in the wrapper's messages.

    Threads: as Widget; lastModifiers lives on the script's thread alone. */
class MultiStateButton : public ItemValueWidget
{
  public:
    static constexpr std::int32_t kBackgroundColourId = 0x1000100;
    static constexpr std::int32_t kTextColourId = 0x1000102;

    MultiStateButton(const String& name, ItemList initial, std::int32_t selected);

    String GetBackgroundImage() const { return *backgroundImage.Get(); }
    void SetBackgroundImage(const String& name)
    {
        backgroundImage.Set(name);
        QueueUpdate();
    }
    int GetLastModifiers() const noexcept { return lastModifiers; }

    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;
    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void HandleComponentMessage(const ComponentMessage& message) override;
    void OnValueChanged() override { CallChangedWithModifiers(lastModifiers); }

  private:
    Published<String> backgroundImage;
    int lastModifiers = 0;
};
} // namespace vyr::ScriptUI
