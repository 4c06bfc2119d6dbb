#pragma once

#include "Vyr/Script/ScriptUI/StoreAndRefresh.h"
#include "Vyr/Script/ScriptUI/Widget.h"

#include <atomic>

namespace vyr::ScriptUI
{
/*  A script's XY pad: a point in a square that moves two parameters of the script's element, one per axis,
    named by the script. Its view binds the two parameters itself through the engine proxy and writes them
    from the message thread, so the point never passes through the script. The names are read when the view
    is made: renaming later takes effect when the page is rebuilt.

    Threads: as Widget. */
class XY : public Widget
{
  public:
    static constexpr std::int32_t kBackgroundColourId = 0x20021000;
    static constexpr std::int32_t kHandleColourId = 0x20021001;

    XY(const String& name, const String& paramX, const String& paramY);

    String GetParamX() const { return *paramX.Get(); }
    String GetParamY() const { return *paramY.Get(); }
    String GetHandleImage() const { return *handleImage.Get(); }
    bool GetCanOnlyDragHandle() const noexcept { return canOnlyDragHandle.load(std::memory_order_relaxed); }
    /** The three names: stored and refreshed only when they differ. */
    void SetParamX(const String& name) { StoreWhenChanged(*this, paramX, name); }
    void SetParamY(const String& name) { StoreWhenChanged(*this, paramY, name); }
    void SetHandleImage(const String& name) { StoreWhenChanged(*this, handleImage, name); }
    void SetCanOnlyDragHandle(bool only);

    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;

  private:
    Published<String> paramX;
    Published<String> paramY;
    Published<String> handleImage;
    std::atomic<bool> canOnlyDragHandle{false};
};
} // namespace vyr::ScriptUI
