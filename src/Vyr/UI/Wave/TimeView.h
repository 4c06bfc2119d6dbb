#pragma once

#include "Vyr/UI/Wave/WaveViewConstants.h"
#include "Vyr/Utils/Signal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vyr
{
/** Meter and tempo of the bars-and-beats unit. */
struct TimeSignature
{
    int numerator = 4;
    int denominator = 4;
    /** Beats (quarter notes) per minute. */
    double tempo = 120.0;
};

/** A span of the shown sample in the range unit; start >= end draws nothing but the background. */
struct TimeRange
{
    double start = 1.0;
    double end = 0.0;
};

/** The ruler along the top of a wave view: labels the range in seconds, bars and beats or samples, and
    lets the user switch the unit from a context menu.

    A sample rate, tempo or meter that makes the range undefined (0, not finite) leaves only the background.

    Threads: message thread. */
class TimeView : public juce::Component
{
  public:
    enum Unit
    {
        kSeconds = 0,
        kBeats = 1,
        kSamples = 2,
    };
    /** Menu ids: the unit plus one. */
    enum MenuIds
    {
        kMenuSeconds = 1,
        kMenuBeats = 2,
        kMenuSamples = 3,
    };

    /** One tick of the ruler: its exact x, the x of its line, its length and its label (empty: none). */
    struct Tick
    {
        double x = 0.0;
        int lineX = 0;
        int length = 0;
        juce::String label;
    };

    TimeView(const TimeSignature& signature, double rate);

    SignalN<dummy_mutex> formatChanged;

    /** 0 seconds, 1 bars and beats, 2 samples; other values are ignored. Emits formatChanged on a change. */
    void SetDisplayFormat(int format);
    int GetDisplayFormat() const noexcept { return displayFormat; }
    void SetRange(int unit, const TimeRange& range);
    void SetTimeSignature(const TimeSignature& signature);
    void SetSampleRate(double rate);
    double GetSampleRate() const noexcept { return sampleRate; }
    const TimeRange& GetRange() const noexcept { return range; }
    int GetRangeUnit() const noexcept { return rangeUnit; }

    /** The range in the display unit; false when it is empty or undefined. */
    bool GetDisplayRange(double& start, double& end) const;
    /** The ticks that paint draws within clip (the ruler's own coordinates). */
    std::vector<Tick> LayoutTicks(juce::Rectangle<int> clip) const;
    /** Seconds and samples: the smallest power of ten whose step is at least minimumSpacing pixels. */
    static double StepFor(double pixelsPerUnit, int minimumSpacing);
    /** Ticks per beat: 1, 2 or 4. */
    static int SubdivisionsFor(double pixelsPerBeat, int minimumSpacing);
    /** A seconds value with the fewest decimals (4 down to 0) that still show it exactly. */
    static juce::String SecondsLabel(double seconds);

    juce::PopupMenu BuildFormatMenu() const;
    /** Acts on an id of the format menu (0: dismissed). */
    void FormatMenuFinished(int result);

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

  private:
    void LayoutDecimalTicks(std::vector<Tick>& ticks, double start, double end, double pixels,
                            juce::Rectangle<int> clip) const;
    void LayoutBeatTicks(std::vector<Tick>& ticks, double start, double end, double pixels,
                         juce::Rectangle<int> clip) const;

    TimeSignature timeSignature;
    double sampleRate;
    TimeRange range;
    int rangeUnit = kSamples;
    int displayFormat = kSeconds;
    int minimumSpacing = wave::kRulerMinimumSpacing;
};
} // namespace vyr
