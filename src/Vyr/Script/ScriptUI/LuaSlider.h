#pragma once

#include "Vyr/Script/ScriptUI/ValueWidget.h"

#include <atomic>
#include <cstdint>

namespace vyr::ScriptUI
{
/*  A linear slider: a parameter of the script's element, drawn, or shown as a thumb image over a background
    image, or as a frame of an image strip. The orientation is fixed at creation.

    Threads: as Widget; the image names are published, the numbers are atomics. */
template <typename T> class LuaSlider : public ValueWidget<T>
{
  public:
    static constexpr std::int32_t kBackgroundColourId = 0x1001200;
    static constexpr std::int32_t kThumbColourId = 0x1001300;
    static constexpr std::int32_t kTrackColourId = 0x1001310;
    static constexpr std::int32_t kFillColourId = 0x1001800;

    LuaSlider(const String& name, T value, T minimum, T maximum, bool vertical);

    String GetHandleImage() const { return *handleImage.Get(); }
    String GetBackgroundImage() const { return *backgroundImage.Get(); }
    String GetStripImage() const { return *stripImage.Get(); }
    int GetStripFrames() const noexcept { return stripFrames.load(std::memory_order_relaxed); }
    bool IsStripFramesGiven() const noexcept { return (flags.load(std::memory_order_relaxed) & 1u) != 0; }
    bool IsHorizontal() const noexcept { return horizontal; }

    void SetHandleImage(const String& fileName);
    void SetBackgroundImage(const String& fileName);
    /** A count below 1 is stored as 1. From then on the handle and background images are not used. */
    void SetStripImage(const String& fileName, int frames);

    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;
    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void OnValueChanged() override { this->CallChanged(); }

  private:
    Published<String> handleImage;
    Published<String> backgroundImage;
    Published<String> stripImage;
    std::atomic<std::int32_t> stripFrames{0};
    std::atomic<std::uint8_t> flags{0};
    const bool horizontal;
};

extern template class LuaSlider<float>;
extern template class LuaSlider<std::int32_t>;
} // namespace vyr::ScriptUI
