#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace vyr
{
class AudioMeter;
class MonitoringHelper;
class ProcessingElement;

/*  One bar of an audio meter: a falling bar and a held peak line, or frames of a film strip.

    Threads: message thread. */
class AudioMeterVU : public juce::Component
{
  public:
    static constexpr float kBarDecay = 0.97f;
    /** 0.999997 (bit pattern 0x3f7fffce): the peak falls slowly at first, then faster. */
    static constexpr float kPeakDecay = 0.999997f;

    explicit AudioMeterVU(AudioMeter& owner);

    /** A new linear RMS level; marks the bar changed when it differs. */
    void SetLevel(float newLevel);
    void SetStripImage(const juce::Image& image, int frameCount);
    /** One timer tick: the bar falls or jumps to the level, the peak holds, then falls. */
    void UpdateLevel();

    float GetLevel() const noexcept { return level; }
    int GetPosition() const noexcept { return position; }
    int GetPeak() const noexcept { return peak; }
    int GetPeakColourId() const noexcept { return peakColour; }

    void paint(juce::Graphics& g) override;
    void resized() override;

  private:
    AudioMeter& owner;
    float level = 0.0f;
    int bar = 0;
    float barDecay = kBarDecay;
    int peak = 0;
    int holdCount = 0;
    float peakDecay = kPeakDecay;
    int peakColour;
    int position = 0;
    bool changed = true;
    juce::Image stripImage;
    int stripFrames = 0;
};

/*  The dB labels beside an audio meter's bars.

    Threads: message thread. */
class AudioMeterScale : public juce::Component
{
  public:
    explicit AudioMeterScale(AudioMeter& owner) : owner(owner) {}

    void paint(juce::Graphics& g) override;
    /** Draws one label unless it would crowd the one drawn before. */
    void DrawLabel(juce::Graphics& g, int position, const juce::String& text);

  private:
    AudioMeter& owner;
    int lastLabel = 0;
};

/*  The level meter of one output bus of the processing element at a path: one bar per channel or one for
    the loudest, vertical or horizontal, with an optional dB scale, or frames of a film strip.

    The audio thread publishes every block of a watched bus into the element's MonitoringHelper, whose Feed
    only tries its lock; this meter reads the last 50 ms from a message-thread timer, so the audio thread
    never waits for a meter, nor does it notify one.

    Threads: message thread, except OnOutputBusChanged (the thread that replaces the bus). */
class AudioMeter : public juce::Component,
                   public juce::Timer,
                   public ElementView,
                   public Trackable,
                   public juce::AsyncUpdater
{
  public:
    enum ColourIds
    {
        overColourId = 0x20022000,
        level0dBColourId = 0x20022001,
        level3dBColourId = 0x20022002,
        level6dBColourId = 0x20022003,
        level10dBColourId = 0x20022004,
        backgroundColourId = 0x20022006,
        foregroundColourId = 0x20022007,
        textColourId = 0x20022008,
    };

    /** 25 readings a second. */
    static constexpr int kTimerMs = 40;
    /** Ticks a peak stays before it falls. */
    static constexpr int kPeakHold = 16;

    AudioMeter(EngineProxy& proxy, const String& path, bool horizontal, unsigned busIndex, bool useOutput);
    ~AudioMeter() override;

    void SetScaleVisible(bool visible);
    void SetSingleMeter(bool single);
    /** An invalid image returns to drawn bars. */
    void SetStripImage(const juce::Image& image, int frameCount);
    void RebuildMeters();
    void OnOutputBusChanged(ProcessingElement* element, unsigned index);

    /** The fraction of the meter length a linear RMS value fills (0 dB is 1, +6 dB and above 1.15). */
    static float LevelToFraction(float value) noexcept;
    /** The colour an id names here: the component tree's or its look-and-feel's, else the meter default. */
    juce::Colour GetMeterColour(int colourId) const;

    bool IsHorizontal() const noexcept { return horizontal; }
    float GetMeterLength() const noexcept { return meterLength; }
    /** 0 dB, -3 dB, -6 dB and -10 dB along the bar, in pixels. */
    int GetZonePosition(int index) const noexcept { return zonePositions[static_cast<std::size_t>(index)]; }
    unsigned GetChannelCount() const noexcept { return channelCount; }
    const std::vector<AudioMeterVU*>& GetBars() const noexcept { return bars; }
    AudioMeterScale* GetScale() const noexcept { return scale; }
    ProcessingElement* GetElement() const noexcept { return element; }
    bool IsMonitoring() const noexcept { return helper != nullptr; }

    void resized() override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

  protected:
    void ElementChanged(const ElementChange& change) override;

  private:
    void DeleteChildren();
    void ReadChannelCount();
    void AcquireHelper();
    void ReleaseHelper();

    unsigned channelCount = 2;
    unsigned busIndex;
    bool horizontal;
    bool scaleVisible = true;
    bool singleMeter = false;
    juce::Image stripImage;
    int stripFrames = 0;
    std::vector<float> levels;
    std::vector<AudioMeterVU*> bars;
    AudioMeterScale* scale = nullptr;
    float meterLength = 0.0f;
    std::array<int, 4> zonePositions{};
    std::shared_ptr<MonitoringHelper> helper;
    bool useOutput;
    ProcessingElement* element = nullptr;
};
} // namespace vyr
