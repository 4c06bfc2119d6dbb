/*
 * Draws a ruler whose ticks are computed afresh for the clip on every paint. The stored range, in
 * its own unit, is converted to the display unit by way of seconds, then divided into the width to
 * get pixels per unit, and one of two layouts turns that into ticks: powers of ten for seconds and
 * samples, bars and beats for the meter. The setters only store a value and ask for a repaint. A
 * conversion that is undefined shows up as a value that is not finite, and the layout then returns
 * no ticks.
 */
#include "Vyr/UI/Wave/TimeView.h"

#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Wave/WaveLabel.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vyr
{
namespace
{
/** Seconds of a value in a unit; not finite when the rate or tempo leaves it undefined. */
double ToSeconds(double value, int unit, const TimeSignature& signature, double sampleRate)
{
    switch (unit)
    {
    case TimeView::kSamples:
        return value / sampleRate;
    case TimeView::kBeats:
        return value * 60.0 / signature.tempo;
    case TimeView::kSeconds:
        return value;
    default:
        // Not a number for an unknown unit, which GetDisplayRange then rejects with its finite
        // test.
        return std::nan("");
    }
}

double FromSeconds(double seconds, int unit, const TimeSignature& signature, double sampleRate)
{
    switch (unit)
    {
    case TimeView::kSamples:
        return seconds * sampleRate;
    case TimeView::kBeats:
        return seconds * signature.tempo / 60.0;
    case TimeView::kSeconds:
        return seconds;
    default:
        return std::nan("");
    }
}

/** An index bound as an int, kept well inside the range so that index arithmetic cannot overflow. */
int IndexBound(double value)
{
    constexpr double limit = 1.0e9;
    // Clamping before the cast matters: converting a double outside the range of int is undefined.
    return static_cast<int>(std::clamp(value, -limit, limit));
}

/** A clip with more ticks than this many per pixel draws no more: a guard against absurd meters. */
constexpr int kMaxTicksPerPixel = 4;
} // namespace

TimeView::TimeView(const TimeSignature& signature, double rate) : timeSignature(signature), sampleRate(rate)
{
}

// An unknown or unchanged format returns early, so formatChanged goes out only for a real change,
// and after the new format is stored.
void TimeView::SetDisplayFormat(int format)
{
    if (format < kSeconds || format > kSamples || format == displayFormat)
        return;
    displayFormat = format;
    formatChanged.Emit();
    repaint();
}

// The unit of the range is independent of the display format, so a range given in samples can be
// shown in beats without being set again.
void TimeView::SetRange(int unit, const TimeRange& newRange)
{
    rangeUnit = unit;
    range = newRange;
    repaint();
}

void TimeView::SetTimeSignature(const TimeSignature& signature)
{
    timeSignature = signature;
    repaint();
}

void TimeView::SetSampleRate(double rate)
{
    sampleRate = rate;
    repaint();
}

// Both ends go through seconds when the units differ: 44100 samples at a rate of 44100 are 1
// second, which at tempo 120 is 2 beats. A rate or tempo of 0 can make an end infinite or not a
// number, and the result is then false although start and end have been written.
bool TimeView::GetDisplayRange(double& start, double& end) const
{
    start = range.start;
    end = range.end;
    if (rangeUnit != displayFormat)
    {
        start = FromSeconds(ToSeconds(start, rangeUnit, timeSignature, sampleRate), displayFormat,
                            timeSignature, sampleRate);
        end = FromSeconds(ToSeconds(end, rangeUnit, timeSignature, sampleRate), displayFormat, timeSignature,
                          sampleRate);
    }
    return std::isfinite(start) && std::isfinite(end) && start < end;
}

double TimeView::StepFor(double pixelsPerUnit, int spacing)
{
    // With 100 pixels per second and a spacing of 30 the ratio is 0.3, its logarithm rounds up to
    // 0 and the step is 1 second, or 100 pixels. With 1000 pixels per second the ratio is 0.03 and
    // the step 0.1 seconds.
    return std::pow(10.0, std::ceil(std::log10(static_cast<double>(spacing) / pixelsPerUnit)));
}

int TimeView::SubdivisionsFor(double pixelsPerBeat, int spacing)
{
    // 100 pixels per beat over a spacing of 30 is 3.33, whose binary logarithm rounds up to 2,
    // giving 4 ticks of 25 pixels. Rounding up means that ticks may stand closer than the spacing.
    // The exponent is held between 0 and 2, and one that is not finite counts as 0.
    const double exponent = std::ceil(std::log2(pixelsPerBeat / static_cast<double>(spacing)));
    return 1 << static_cast<int>(std::clamp(std::isfinite(exponent) ? exponent : 0.0, 0.0, 2.0));
}

juce::String TimeView::SecondsLabel(double seconds)
{
    auto rounded = [seconds](double scale)
    { return static_cast<int64_t>(std::floor(seconds * scale + 0.5)); };
    int decimals = 0;
    // Tests from the finest place down: the first place whose rounded last digit is not zero sets
    // the decimals. For 1.25 the scaled values 12500 and 1250 end in zero and 125 does not, so two
    // decimals are written.
    if (rounded(1e4) % 10 != 0)
        decimals = 4;
    else if (rounded(1e3) % 10 != 0)
        decimals = 3;
    else if (rounded(1e2) % 10 != 0)
        decimals = 2;
    else if (rounded(1e1) % 10 != 0)
        decimals = 1;
    // Written by hand: the host's locale must not change the decimal point.
    int64_t scale = 1;
    for (int d = 0; d < decimals; ++d)
        scale *= 10;
    const int64_t scaled = rounded(static_cast<double>(scale));
    // The sign is written on its own because the whole part may be 0: -0.5 scales to -5, and -5 /
    // 10 alone would lose the minus.
    const int64_t magnitude = scaled < 0 ? -scaled : scaled;
    juce::String text = scaled < 0 ? "-" : "";
    text += juce::String(magnitude / scale);
    // Padding keeps the zeros after the point: 2.05 is 205 at scale 100, and its remainder 5 must
    // read "05".
    if (decimals > 0)
        text += "." + juce::String(magnitude % scale).paddedLeft('0', decimals);
    return text;
}

void TimeView::LayoutDecimalTicks(std::vector<Tick>& ticks, double start, double end, double pixels,
                                  juce::Rectangle<int> clip) const
{
    const double step = StepFor(pixels, minimumSpacing);
    const double unit = step * pixels;
    // Written as negated comparisons so that a step or unit that is not a number is turned away
    // too.
    if (!(step > 0.0) || !std::isfinite(step) || !(unit > 0.0) || !std::isfinite(unit))
        return;
    // Ticks are multiples of the step, so the loop covers the overlap of the range and the clip.
    // The floor on the clip's left edge takes in the tick just before it; last is exclusive.
    const int first =
        std::max(IndexBound(std::ceil(start / step)), IndexBound(std::floor(clip.getX() / unit)));
    const int last =
        std::min(IndexBound(std::ceil(end / step)), IndexBound(std::ceil(clip.getRight() / unit)));
    const int height = getHeight();
    for (int i = first; i < last; ++i)
    {
        Tick tick;
        const double value = static_cast<double>(i) * step;
        tick.x = value * pixels;
        tick.lineX = static_cast<int>(tick.x);
        const bool labelled = i % 5 == 0;
        // Every tenth tick is the longest, and the fifths between are labelled but shorter: a
        // height of 20 gives 15, 6 and 5 pixels. Counting by index instead of adding up steps
        // keeps this pattern fixed while scrolling and avoids accumulated rounding.
        tick.length = i % 10 == 0 ? height * 3 / 4 : (labelled ? height / 3 : height / 4);
        if (labelled)
            tick.label =
                displayFormat == kSamples ? juce::String(static_cast<int64_t>(value)) : SecondsLabel(value);
        ticks.push_back(tick);
    }
}

void TimeView::LayoutBeatTicks(std::vector<Tick>& ticks, double start, double end, double pixels,
                               juce::Rectangle<int> clip) const
{
    // Beats are quarter notes, so a 6/8 bar holds 3 and a 7/8 bar 3.5. A denominator of 0 gives an
    // infinite or undefined length, which the test below turns away.
    const double barBeats =
        static_cast<double>(timeSignature.numerator) * 4.0 / static_cast<double>(timeSignature.denominator);
    const double barPixels = barBeats * pixels;
    if (!(barBeats > 0.0) || !std::isfinite(barBeats) || !(barPixels > 0.0) || !std::isfinite(barPixels))
        return;
    const int subdivisions = SubdivisionsFor(pixels, minimumSpacing);
    const int first =
        std::max(IndexBound(std::floor(start / barBeats)), IndexBound(std::floor(clip.getX() / barPixels)));
    const int last =
        std::min(IndexBound(std::ceil(end / barBeats)), IndexBound(std::ceil(clip.getRight() / barPixels)));
    const int height = getHeight();
    // The 16 extra pixels leave a narrow clip some allowance. The limit is tested before each
    // beat, so the subdivisions of a beat already begun are still added.
    const std::size_t maxTicks =
        static_cast<std::size_t>(kMaxTicksPerPixel) * (static_cast<std::size_t>(clip.getWidth()) + 16);
    bool hasLabel = false;
    double lastLabelX = 0.0;
    for (int bar = first; bar < last; ++bar)
    {
        const double barStart = static_cast<double>(bar) * barBeats;
        // Beats of a long bar that end before the clip are skipped; a bar holds at most the clip's beats.
        const double firstBeat = std::max(0.0, std::floor(clip.getX() / pixels - barStart) - 1.0);
        for (double beat = firstBeat; beat < barBeats; beat += 1.0)
        {
            if ((barStart + beat) * pixels > clip.getRight() + pixels || ticks.size() > maxTicks)
                break;
            for (int k = 0; k < subdivisions; ++k)
            {
                Tick tick;
                tick.x = (static_cast<double>(k) / subdivisions + barStart + beat) * pixels;
                tick.lineX = static_cast<int>(tick.x);
                bool labelled = false;
                // Only whole beats get a label, and only when the last label is far enough away.
                // The first beat laid out always gets one.
                if (k == 0 && (!hasLabel || tick.x - lastLabelX >= minimumSpacing))
                {
                    labelled = true;
                    hasLabel = true;
                    lastLabelX = tick.x;
                    // Bars and beats count from 1 for the reader: bar index 5 and beat index 2
                    // read "6.3".
                    tick.label = juce::String(bar + 1) + "." + juce::String(static_cast<int>(beat) + 1);
                }
                tick.length = labelled ? height / 4 : height / 3;
                ticks.push_back(tick);
            }
        }
    }
}

std::vector<TimeView::Tick> TimeView::LayoutTicks(juce::Rectangle<int> clip) const
{
    std::vector<Tick> ticks;
    double start = 0.0;
    double end = 0.0;
    if (getWidth() <= 0 || !GetDisplayRange(start, end))
        return ticks;
    // Pixels per display unit. GetDisplayRange has made sure that end is greater than start, so
    // the division is by a positive number.
    const double pixels = static_cast<double>(getWidth()) / (end - start);
    if (!(pixels > 0.0) || !std::isfinite(pixels))
        return ticks;
    if (displayFormat == kBeats)
        LayoutBeatTicks(ticks, start, end, pixels, clip);
    else
        LayoutDecimalTicks(ticks, start, end, pixels, clip);
    return ticks;
}

juce::PopupMenu TimeView::BuildFormatMenu() const
{
    juce::PopupMenu menu;
    menu.addItem(kMenuSamples, "Samples", true, displayFormat == kSamples);
    menu.addItem(kMenuBeats, "Beats", true, displayFormat == kBeats);
    menu.addItem(kMenuSeconds, "Seconds", true, displayFormat == kSeconds);
    return menu;
}

void TimeView::FormatMenuFinished(int result)
{
    // Ids are the unit plus one because JUCE reports a dismissed menu as 0, which this range
    // leaves out.
    if (result >= kMenuSeconds && result <= kMenuSamples)
        SetDisplayFormat(result - 1);
}

void TimeView::mouseDown(const juce::MouseEvent& event)
{
    if (!IsPopupMenuClick(event.mods))
        return;
    const auto options =
        juce::PopupMenu::Options().withTargetComponent(this).withStandardItemHeight(wave::kMenuItemHeight);
    // The menu is asynchronous and may outlive the ruler; the safe pointer turns a late answer
    // into nothing.
    juce::Component::SafePointer<TimeView> self(this);
    BuildFormatMenu().showMenuAsync(options,
                                    [self](int result)
                                    {
                                        if (TimeView* view = self.getComponent())
                                            view->FormatMenuFinished(result);
                                    });
}

void TimeView::paint(juce::Graphics& g)
{
    if (getWidth() == 0)
        return;
    g.fillAll(findColour(VyrLookAndFeel::timeRulerBackgroundColourId));
    const juce::Rectangle<int> clip = g.getClipBounds().getIntersection(getLocalBounds());
    const std::vector<Tick> ticks = LayoutTicks(clip);
    if (ticks.empty())
        return;
    const juce::Font font = WaveFont(*this, wave::kRulerFontHeight);
    g.setFont(font);
    const juce::Colour tickColour = findColour(VyrLookAndFeel::timeRulerTickColourId);
    const juce::Colour textColour = findColour(VyrLookAndFeel::timeRulerTextColourId);
    for (const Tick& tick : ticks)
    {
        g.setColour(tickColour);
        g.fillRect(tick.lineX, 0, 1, tick.length);
        if (tick.label.isEmpty())
            continue;
        g.setColour(textColour);
        // Centres the label on the exact x of the tick, not on its truncated line; the text's
        // baseline lies on the bottom edge of the ruler.
        const int x = static_cast<int>(tick.x - font.getStringWidthFloat(tick.label) / 2.0f);
        g.drawSingleLineText(tick.label, x, getHeight());
    }
}
} // namespace vyr
