#pragma once

#include "Vyr/Script/ScriptUI/ValueWidget.h"

#include <atomic>
#include <cstdint>

namespace vyr::ScriptUI
{
/*  A knob: a rotary parameter of the script's element, drawn or shown as a frame of an image strip, with its
    value as text beside it.

    Threads: as Widget; the strip name is published, the numbers are atomics. */
template <typename T> class Knob : public ValueWidget<T>
{
  public:
    static constexpr std::int32_t kFillColourId = 0x1001311;
    static constexpr std::int32_t kOutlineColourId = 0x1001312;

    Knob(const String& name, T value, T minimum, T maximum);

    String GetStripImage() const { return *stripImage.Get(); }
    int GetStripFrames() const noexcept { return stripFrames.load(std::memory_order_relaxed); }
    bool IsStripFramesGiven() const noexcept { return (flags.load(std::memory_order_relaxed) & 1u) != 0; }
    bool GetShowValue() const noexcept { return showValue.load(std::memory_order_relaxed); }

    /** The frame count is then worked out of the image. */
    void SetStripImage(const String& fileName);
    /** A count below 2 is stored as 1. */
    void SetStripImage(const String& fileName, int frames);
    void SetShowValue(bool show);

    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;
    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void OnValueChanged() override { this->CallChanged(); }

  private:
    Published<String> stripImage;
    std::atomic<std::int32_t> stripFrames{0};
    std::atomic<std::uint8_t> flags{0};
    std::atomic<bool> showValue{true};
};

extern template class Knob<float>;
extern template class Knob<std::int32_t>;
} // namespace vyr::ScriptUI
