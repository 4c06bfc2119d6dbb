#pragma once

#include "Vyr/Script/ScriptUI/Widget.h"

#include <atomic>
#include <cstdint>

namespace vyr
{
class Element;
}

namespace vyr::ScriptUI
{
/*  A script's level meter of one bus of an engine element, its input or its output. The element's path is
    kept at creation; the view reads the level from the element's monitoring on a timer, so the audio thread
    never waits for it.

    Threads: as Widget. */
class AudioMeterScript : public Widget
{
  public:
    static constexpr std::int32_t kOverColourId = 0x20022000;
    static constexpr std::int32_t k0dBColourId = 0x20022001;
    static constexpr std::int32_t k3dBColourId = 0x20022002;
    static constexpr std::int32_t k6dBColourId = 0x20022003;
    static constexpr std::int32_t k10dBColourId = 0x20022004;
    static constexpr std::int32_t kBackgroundColourId = 0x20022006;
    static constexpr std::int32_t kForegroundColourId = 0x20022007;
    static constexpr std::int32_t kTextColourId = 0x20022008;

    AudioMeterScript(const String& name, const Element* element, bool vertical, std::uint32_t busIndex,
                     bool useOutput);

    const String& GetElementPath() const noexcept { return elementPath; }
    bool IsVertical() const noexcept { return vertical; }
    std::uint32_t GetBusIndex() const noexcept { return busIndex; }
    bool GetUseOutput() const noexcept { return useOutput; }
    bool GetDisplayScale() const noexcept { return displayScale.load(std::memory_order_relaxed); }
    bool GetDisplayAsMono() const noexcept { return displayAsMono.load(std::memory_order_relaxed); }
    String GetStripImage() const { return *stripImage.Get(); }
    int GetStripFrames() const noexcept { return stripFrames.load(std::memory_order_relaxed); }
    bool IsStripImageSet() const noexcept { return stripImageSet.load(std::memory_order_relaxed); }

    void SetDisplayScale(bool on);
    void SetDisplayAsMono(bool on);
    /** A negative frame count is kept as 0. */
    void SetStripImage(const String& name, int frames);

    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;

  private:
    const String elementPath;
    const bool vertical;
    const std::uint32_t busIndex;
    const bool useOutput;
    std::atomic<bool> displayScale{false};
    std::atomic<bool> displayAsMono{false};
    Published<String> stripImage;
    std::atomic<int> stripFrames{0};
    std::atomic<bool> stripImageSet{false};
};
} // namespace vyr::ScriptUI
