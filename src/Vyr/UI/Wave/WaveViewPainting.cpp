// The wave view's peak arrays and drawing.
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Wave/WaveLabel.h"
#include "Vyr/UI/Wave/WaveView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vyr
{
// Filled in PaintWaveform for one lane at a time and handed to the lane painters, which take the
// row of the peak arrays from index.
struct WaveView::LaneGeometry
{
    /** Lane centre. */
    float centre = 0.0f;
    /** Drawn height (lane height - 4) and its half. */
    int drawn = 0;
    float half = 0.0f;
    int index = 0;
};

namespace
{
/** A pixel coordinate as an int, kept far from overflow whatever the zoom. */
int ClampedPixel(double pixel)
{
    // std::clamp would let NaN through, and casting NaN to int is undefined, so non-finite input
    // becomes 0.
    if (!std::isfinite(pixel))
        return 0;
    constexpr double limit = 2.0 * wave::kMaxViewWidth;
    return static_cast<int>(std::clamp(pixel, -limit, limit));
}

/** Columns of the clip that lie over the sample: signed, so that a clip past the end gives none. */
int64_t ColumnsOverSample(double frames, double firstFrame, double framesPerPixel, int clipWidth)
{
    // Truncation counts whole columns only: 1000 frames from frame 0 at 300 frames per pixel give
    // 3. A start past the end gives a negative number.
    const double columns = std::trunc((frames - firstFrame) / framesPerPixel);
    // Written as a negated test so that NaN also ends here.
    if (!(columns >= 1.0))
        return 0;
    // Allows one column more than the clip is wide. The inner cap keeps the cast from double in
    // range even when columns is infinite.
    return std::min<int64_t>(static_cast<int64_t>(clipWidth) + 1,
                             static_cast<int64_t>(std::min(columns, 1.0e9)));
}
} // namespace

// Linear display passes the value through, sign included. Logarithmic display drops the sign and
// maps -100 to 0 dB onto 0 to 1: 1.0 gives 1, 0.1 (-20 dB) gives 0.8, silence gives 0.
float WaveView::MapValue(float value) const noexcept
{
    if (amplitudeDisplay != 1)
        return value;
    const float decibels = 20.0f * std::log10(std::fabs(value) + 1e-20f);
    return std::clamp(decibels, wave::kLogFloorDecibels, 0.0f) * 0.01f + 1.0f;
}

// Stores one high and one low per column, or below 2 frames per pixel one value per frame in
// maxima with minima left empty. Values are stored after MapValue and the mono merge, so a change
// of display mode, mono or zoom needs peaksStale set before the next paint.
void WaveView::BuildPeaks(juce::Rectangle<int> clip)
{
    // Recorded before the early returns, so a clip with nothing to show counts as built and is not
    // tried again at every paint.
    peakClip = clip;
    peaksStale = false;
    const uint32_t channels = sample != nullptr ? sample->GetInfo().channels : 0;
    const std::size_t lanes = mono ? 1 : channels;
    maxima.resize(lanes);
    minima.resize(lanes);
    // Emptied before the early returns so that no peaks of an earlier clip survive them; clear()
    // keeps the capacity for the next build.
    for (std::size_t k = 0; k < lanes; ++k)
    {
        maxima[k].clear();
        minima[k].clear();
    }
    // Rounded down so that a frame cut by the clip's left edge is included: x 50 at 0.025 is 1.25,
    // so frame 1.
    peakFirstFrame = std::floor(static_cast<double>(clip.getX()) * framesPerPixel);
    const uint32_t frames = FrameCount();
    if (channels == 0 || frames == 0 || clip.isEmpty())
        return;
    const int64_t columns = ColumnsOverSample(frames, peakFirstFrame, framesPerPixel, clip.getWidth());
    if (columns < 1)
        return;
    const int64_t lastFrame = static_cast<int64_t>(frames) - 1;
    // At least one column lies over the sample here, so this frame is below the frame count.
    const auto firstFrame = static_cast<int64_t>(peakFirstFrame);
    frameScratch.resize(channels);
    columnMaxima.resize(channels);
    columnMinima.resize(channels);

    // Adds one entry to each lane. Null lows mean single frames, and minima then stay untouched.
    auto append = [this, channels](const float* highs, const float* lows)
    {
        if (mono)
        {
            // Mono keeps the extremes across the channels, not their sum. Mapping comes before
            // comparing: in dB, -1.0 maps to 1 and beats 0.1, which maps to 0.8.
            float high = MapValue(highs[0]);
            float low = lows != nullptr ? MapValue(lows[0]) : 0.0f;
            for (uint32_t c = 1; c < channels; ++c)
            {
                high = std::max(high, MapValue(highs[c]));
                if (lows != nullptr)
                    low = std::min(low, MapValue(lows[c]));
            }
            maxima[0].push_back(high);
            if (lows != nullptr)
                minima[0].push_back(low);
            return;
        }
        for (uint32_t c = 0; c < channels; ++c)
        {
            maxima[c].push_back(MapValue(highs[c]));
            if (lows != nullptr)
                minima[c].push_back(MapValue(lows[c]));
        }
    };

    if (framesPerPixel < wave::kPeakFramesPerPixel)
    {
        // Single frames; the rounded-up count stops at the last frame.
        const auto wanted = static_cast<int64_t>(std::ceil(static_cast<double>(columns) * framesPerPixel));
        // For example, 101 columns at 0.5 frames per pixel want 51 frames.
        const int64_t count = std::min(wanted, lastFrame - firstFrame + 1);
        for (int64_t i = 0; i < count; ++i)
        {
            sample->ReadFrame(static_cast<uint32_t>(firstFrame + i), frameScratch.data());
            append(frameScratch.data(), nullptr);
        }
        return;
    }

    const bool summary = framesPerPixel >= wave::kSummaryFramesPerPixel;
    const auto span = static_cast<int64_t>(std::llround(framesPerPixel));
    for (int64_t j = 0; j < columns; ++j)
    {
        // Computed from j instead of adding up steps, so rounding errors do not build up across a
        // wide clip.
        const double position = peakFirstFrame + static_cast<double>(j) * framesPerPixel;
        // Every read stays on the sample: a column that starts at or past the end reads the last frame.
        const int64_t start = std::min<int64_t>(std::llround(position), lastFrame);
        // An inverted range: the first frame scanned, if within -1 to 1, replaces both ends.
        std::fill(columnMaxima.begin(), columnMaxima.end(), -1.0f);
        std::fill(columnMinima.begin(), columnMinima.end(), 1.0f);
        if (summary)
        {
            sample->GetPeaks(static_cast<uint32_t>(start), columnMaxima.data(), columnMinima.data());
        }
        else
        {
            // Cut short at the end of the sample: with last frame 999, start 998 and span 10, two
            // frames are read.
            const int64_t count = std::max<int64_t>(1, std::min(span, lastFrame - start + 1));
            for (int64_t i = 0; i < count; ++i)
            {
                sample->ReadFrame(static_cast<uint32_t>(start + i), frameScratch.data());
                for (uint32_t c = 0; c < channels; ++c)
                {
                    columnMaxima[c] = std::max(columnMaxima[c], frameScratch[c]);
                    columnMinima[c] = std::min(columnMinima[c], frameScratch[c]);
                }
            }
        }
        append(columnMaxima.data(), columnMinima.data());
    }
}

void WaveView::paint(juce::Graphics& g)
{
    const juce::Rectangle<int> clip = g.getClipBounds().getIntersection(getLocalBounds());
    // Under any other look-and-feel the background is skipped and the waveform is still painted.
    if (auto* look = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
        look->DrawWaveBackground(g, {clip.getX(), rulerHeight, clip.getWidth(), getHeight() - rulerHeight},
                                 *this);
    if (sample == nullptr || clip.isEmpty())
        return;
    PaintWaveform(g, clip);
}

void WaveView::PaintWaveform(juce::Graphics& g, juce::Rectangle<int> clip)
{
    // Only x and width are compared, because the columns do not depend on the clip's vertical
    // extent.
    if (peaksStale || clip.getX() != peakClip.getX() || clip.getWidth() != peakClip.getWidth())
        BuildPeaks(clip);
    const int lanes = mono ? 1 : static_cast<int>(sample->GetInfo().channels);
    // If mono or the channel count changed without a rebuild, the arrays have the wrong number of
    // lanes; drawing nothing avoids indexing past them.
    if (lanes < 1 || maxima.size() != static_cast<std::size_t>(lanes))
        return;
    const int top = rulerHeight + markerAreaHeight;
    const int laneHeight = (getHeight() - top) / lanes;
    const double firstFrame = std::round(static_cast<double>(clip.getX()) * framesPerPixel);
    int64_t columns = ColumnsOverSample(FrameCount(), firstFrame, framesPerPixel, clip.getWidth());
    // Peaks built below 2 frames per pixel have empty minima, so using them at a wider scale
    // without a rebuild gives 0 columns.
    if (framesPerPixel >= wave::kPeakFramesPerPixel)
        columns = std::min<int64_t>(columns, static_cast<int64_t>(minima[0].size()));
    if (columns < 1)
        return;

    for (int k = 0; k < lanes; ++k)
    {
        LaneGeometry lane;
        lane.index = k;
        // With height 420, top 20 and two lanes, laneHeight is 200 and the centres are 120 and
        // 320; drawn is then 196 and half 98.
        lane.centre = static_cast<float>(top + laneHeight / 2 + laneHeight * k);
        lane.drawn = laneHeight - 4;
        lane.half = static_cast<float>(lane.drawn) / 2.0f;
        if (lane.drawn <= 0)
            continue;
        if (framesPerPixel >= wave::kPeakFramesPerPixel)
            PaintPeakLane(g, clip, lane, static_cast<int>(columns));
        else
            PaintFrameLane(g, clip, lane, static_cast<int>(columns));
    }
    // Comes after the lanes so that the selection and cursor lie over the waveform.
    PaintOverlays(g, clip, lanes);
}

void WaveView::PaintPeakLane(juce::Graphics& g, juce::Rectangle<int> clip, const LaneGeometry& lane,
                             int columns)
{
    const std::vector<float>& highs = maxima[static_cast<std::size_t>(lane.index)];
    const std::vector<float>& lows = minima[static_cast<std::size_t>(lane.index)];
    const int n = std::min({columns, static_cast<int>(highs.size()), static_cast<int>(lows.size())});
    if (n < 1)
        return;
    // Undoes the reduced clip region on return; otherwise the next lane would be clipped to this
    // one's band.
    juce::Graphics::ScopedSaveState saved(g);
    const float bandTop = std::floor(lane.centre) - lane.half;
    const juce::Colour high = findColour(VyrLookAndFeel::hiWaveColourId);
    const juce::Colour low = findColour(VyrLookAndFeel::lowWaveColourId);
    const auto drawn = static_cast<float>(lane.drawn);
    if (high == low)
    {
        g.setColour(low);
    }
    else if (centred)
    {
        // The high colour sits at both edges of the band and the low colour at the centre, so
        // louder parts run towards the high colour.
        juce::ColourGradient gradient(high, 0.0f, bandTop, high, 0.0f, bandTop + drawn, false);
        gradient.addColour(0.5, low);
        g.setGradientFill(gradient);
    }
    else
    {
        g.setGradientFill(juce::ColourGradient(high, 0.0f, bandTop, low, 0.0f, bandTop + drawn, false));
    }
    // Amplitude zoom can push points beyond the band; this cuts them off before they reach the
    // neighbouring lanes.
    g.reduceClipRegion(clip.getX(), static_cast<int>(bandTop), clip.getWidth(), lane.drawn);

    const auto x0 = static_cast<float>(clip.getX());
    const auto scale = static_cast<float>(amplitude);
    juce::Path path;
    path.preallocateSpace(6 * n + 12);
    if (centred)
    {
        const float factor = scale * lane.half;
        path.startNewSubPath(x0, lane.centre);
        // The upper edge, left to right. Logarithmic mapping can leave the low above the high (0.1
        // and -1.0 become 0.8 and 1.0), hence the max here and the min on the way back.
        for (int j = 0; j < n; ++j)
            path.lineTo(x0 + static_cast<float>(j), lane.centre - std::max(highs[j], lows[j]) * factor);
        path.lineTo(x0 + static_cast<float>(n), lane.centre);
        // The lower edge runs right to left so that both edges close into one shape.
        for (int j = n - 1; j >= 0; --j)
            path.lineTo(x0 + static_cast<float>(j), lane.centre - std::min(highs[j], lows[j]) * factor);
    }
    else
    {
        const float base = lane.centre + lane.half;
        const float factor = scale * drawn;
        path.startNewSubPath(x0, base);
        // Only the low needs fabs: when both are negative, as -0.2 and -0.6, the low has the
        // larger magnitude.
        for (int j = 0; j < n; ++j)
            path.lineTo(x0 + static_cast<float>(j), base - std::max(std::fabs(lows[j]), highs[j]) * factor);
        path.lineTo(x0 + static_cast<float>(n), base);
    }
    path.closeSubPath();
    g.fillPath(path);
    // The stroke keeps flat stretches visible, where the outline encloses no area to fill.
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

// Places frames by their number from peakFirstFrame, not by column, so they keep their position
// while the view scrolls.
void WaveView::PaintFrameLane(juce::Graphics& g, juce::Rectangle<int> clip, const LaneGeometry& lane,
                              int columns)
{
    const std::vector<float>& values = maxima[static_cast<std::size_t>(lane.index)];
    const int64_t wanted = static_cast<int64_t>(std::ceil(static_cast<double>(columns) * framesPerPixel));
    const int count = static_cast<int>(std::min<int64_t>(wanted, static_cast<int64_t>(values.size())));
    if (count < 1)
        return;
    juce::Graphics::ScopedSaveState saved(g);
    g.setColour(findColour(VyrLookAndFeel::lowWaveColourId));
    g.reduceClipRegion(clip.getX(), static_cast<int>(std::floor(lane.centre) - lane.half), clip.getWidth(),
                       lane.drawn);
    const auto scale = static_cast<float>(amplitude);
    const auto drawn = static_cast<float>(lane.drawn);
    auto yOf = [&](float value)
    {
        return centred ? lane.centre - lane.half * value * scale
                       : (lane.centre + lane.half) - drawn * value * scale;
    };
    // Pixels per frame: 0.25 frames per pixel gives 4 and a line, 0.1 gives 10 and bars.
    const double span = 1.0 / framesPerPixel;
    if (span <= wave::kFrameBarPixels)
    {
        juce::Path path;
        path.preallocateSpace(3 * count + 6);
        for (int i = 0; i < count; ++i)
        {
            // The half frame centres the point in its frame's width: frame 10 at 0.25 lands on x
            // 42.
            const auto x =
                static_cast<float>((static_cast<double>(i) + peakFirstFrame + 0.5) / framesPerPixel);
            if (i == 0)
                path.startNewSubPath(x, yOf(values[0]));
            else
                path.lineTo(x, yOf(values[static_cast<std::size_t>(i)]));
        }
        g.strokePath(path,
                     juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        return;
    }
    // Leaves a one-pixel gap between bars: a 10-pixel frame gets a 9-pixel bar.
    const auto width = static_cast<float>(std::max(1.0, span - 1.0));
    for (int i = 0; i < count; ++i)
    {
        const auto x = static_cast<float>((peakFirstFrame + static_cast<double>(i)) / framesPerPixel);
        const float y = yOf(values[static_cast<std::size_t>(i)]);
        // The rectangle needs its top edge and a height that is not negative, so a bar below the
        // centre starts at the centre.
        g.fillRect(x, std::min(lane.centre, y), width, std::fabs(y - lane.centre));
    }
}

void WaveView::PaintOverlays(juce::Graphics& g, juce::Rectangle<int> clip, int lanes)
{
    // The same lane arithmetic as in PaintWaveform; change both together or the lines drift off
    // the lanes.
    const int top = rulerHeight + markerAreaHeight;
    const int laneHeight = (getHeight() - top) / lanes;
    const float half = static_cast<float>(laneHeight - 4) / 2.0f;
    auto centreOf = [&](int k) { return static_cast<float>(top + laneHeight / 2 + laneHeight * k); };

    g.setColour(findColour(VyrLookAndFeel::axisColourId));
    const int endPixel = ClampedPixel(std::round(static_cast<double>(FrameCount()) / framesPerPixel));
    // An end line left of the clip needs no test, as the clip region drops it.
    if (endPixel <= clip.getRight())
        g.fillRect(endPixel, 0, 1, getHeight());
    if (centred)
        for (int k = 0; k < lanes; ++k)
            g.fillRect(0, static_cast<int>(centreOf(k)), getWidth(), 1);

    g.setColour(findColour(VyrLookAndFeel::channelSeparatorColourId));
    // One separator fewer than lanes, so a single lane gets none.
    for (int k = 0; k + 1 < lanes; ++k)
        g.fillRect(0, static_cast<int>(centreOf(k) + half), getWidth(), 1);

    if (selectable)
    {
        // Also guards the unsigned subtraction below, which would wrap if the start were past the
        // end.
        if (selectionStart < selectionEnd)
        {
            g.setColour(findColour(VyrLookAndFeel::selectionColourId));
            constexpr double limit = 2.0 * wave::kMaxViewWidth;
            const double from = std::min(static_cast<double>(selectionStart) / framesPerPixel, limit);
            const double width =
                std::min(static_cast<double>(selectionEnd - selectionStart) / framesPerPixel, limit);
            g.fillRect(juce::Rectangle<float>(static_cast<float>(from), static_cast<float>(top),
                                              static_cast<float>(width),
                                              static_cast<float>(getHeight() - top)));
            if (dragging && showSelectionLabel)
                DrawWaveLabel(g, *this, GetSelectionLabelText(), clip, rulerHeight);
        }
        g.setColour(findColour(VyrLookAndFeel::waveCursorColourId));
        g.fillRect(ClampedPixel(static_cast<double>(cursor) / framesPerPixel), top, 1, getHeight() - top);
    }

    // Half transparent and drawn last, so the end line stays visible through the marker strip.
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRect(0, rulerHeight, getWidth(), markerAreaHeight);
}
} // namespace vyr
