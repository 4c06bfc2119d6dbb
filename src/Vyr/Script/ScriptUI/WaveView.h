#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Script/ScriptUI/Widget.h"

#include <stdexcept>

namespace vyr
{
class Element;
}

namespace vyr::ScriptUI
{
/*  A widget that shows a sample's waveform: a sample file named by path or the sample of a bound sample-based
    oscillator, never both. This is the script side; its view is the wave editor's read-only form
    (WaveViewComponent), which a full update points at the sample file found by the resource search or binds
    to the oscillator's path.

    Threads: as Widget. */
class WaveView : public Widget
{
  public:
    static constexpr std::int32_t kPlaybackCursorColourId = 0x20014001;
    static constexpr std::int32_t kHiWaveColourId = 0x20005002;
    static constexpr std::int32_t kLowWaveColourId = 0x20005003;
    static constexpr std::int32_t kAxisColourId = 0x20005004;
    static constexpr std::int32_t kChannelSeparatorColourId = 0x2000500a;
    static constexpr std::int32_t kSampleNameColourId = 0x20013000;
    static constexpr std::int32_t kSampleNameBackgroundColourId = 0x20013001;

    explicit WaveView(const String& name);

    String GetSample() const { return *sample.Get(); }
    String GetBoundElementPath() const { return *boundElementPath.Get(); }
    /** When it differs: clears the bound path, stores the sample path and queues a full update. */
    void SetSample(const String& path);
    /** Binds a sample-based oscillator (null unbinds); throws std::runtime_error("not a valid sample based
        oscillator") for any other element, leaving the widget unchanged. */
    void Bind(const Element* element);

    /** The sample file the view would show: the first existing place of the search, empty when none. */
    Path ResolveSample() const;

    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void ApplyToComponent(WidgetWrapper& wrapper, const UpdateEntry& entry) override;

  private:
    Published<String> sample;
    Published<String> boundElementPath;
};
} // namespace vyr::ScriptUI
