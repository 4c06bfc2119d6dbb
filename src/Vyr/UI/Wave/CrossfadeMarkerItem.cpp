/*
 * Shows and edits the crossfade at the end of a sample loop: a marker line where the fade begins,
 * a handle for the curve's midpoint, and the two gain curves. Presses on the handle are kept for
 * curve editing, while all others go to the base marker. Dragging the handle writes the midpoint
 * and its gain into the shared loop at each move, and releasing it applies both once more through
 * RebuildCurve. Pixel positions come from the marker view, so without one there is no handle and
 * no curve.
 */
#include "Vyr/UI/Wave/CrossfadeMarkerItem.h"

#include "Vyr/Samples/SamplePlaybackOptions.h"
#include "Vyr/UI/Wave/MarkerView.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
float ClampCurveParameter(float value)
{
    return std::clamp(value, wave::kCrossfadeParameterMin, wave::kCrossfadeParameterMax);
}

/** The two gain curves at t in [0, 1], as the loop's tables compute them. */
void CrossfadeGains(float t, float midpoint, float gain, float& fadeIn, float& fadeOut)
{
    // Solves midpoint^e = gain for e, and the same for 1 - midpoint, so both curves pass through
    // gain at t = midpoint. Midpoint 0.5 with gain 0.5 gives exponent 1, two straight lines; gain
    // 0.25 gives exponent 2. The midpoint must lie strictly between 0 and 1: at either end one
    // logarithm is infinite and the other is a zero divisor.
    const float exponentIn = std::log(gain) / std::log(midpoint);
    const float exponentOut = std::log(gain) / std::log(1.0f - midpoint);
    fadeIn = std::pow(t, exponentIn);
    fadeOut = std::pow(1.0f - t, exponentOut);
}
} // namespace

double CrossfadeMarkerItem::PositionFor(const SamplePlaybackOptions& options)
{
    const double loopStart = options.loop.start;
    const double loopEnd = options.loop.end;
    // The fade can be no longer than the loop, nor than the audio before the loop's start. Loop
    // 100 to 1000 with a length of 400 is cut to 100 frames, which puts the marker at 900.
    return loopEnd - std::min(loopEnd - loopStart,
                              std::min(loopStart, static_cast<double>(options.loop.crossfadeLength)));
}

CrossfadeMarkerItem::CrossfadeMarkerItem(SamplePlaybackOptions* playbackOptions)
    : SampleMarkerItem(wave::kCrossfadeMarker, playbackOptions, PositionFor(*playbackOptions)),
      loop(&playbackOptions->loop)
{
    locked = false;
}

void CrossfadeMarkerItem::GetDragLimits(double& min, double& max, bool)
{
    const double loopStart = loop->start;
    const double loopEnd = loop->end;
    // The same two bounds as in PositionFor, written as a position: loop 100 to 1000 allows 900 to
    // 1000, and loop 600 to 1000 allows 600 to 1000.
    min = std::max(loopStart, loopEnd - loopStart);
    max = loopEnd;
}

int CrossfadeMarkerItem::GetCrossfadeWidth() const
{
    if (view == nullptr)
        return 0;
    return view->FrameToPixel(loop->end) - view->FrameToPixel(position);
}

bool CrossfadeMarkerItem::GetHandlePoint(juce::Point<int>& point) const
{
    // Without a width or a height the handle has no place: the curve is neither edited nor drawn, and no
    // division by either can reach the loop's parameters.
    const int width = GetCrossfadeWidth();
    if (width <= 0 || getHeight() <= 0)
        return false;
    // Gain grows upwards while y grows downwards, hence 1 - gain. With width 200, height 100,
    // midpoint 0.5 and gain 0.75 the handle sits 100 pixels right of the line at y 25.
    point = {static_cast<int>(static_cast<float>(GetLineX()) +
                              static_cast<float>(width) * loop->crossfadeMidpoint),
             static_cast<int>(static_cast<float>(getHeight()) * (1.0f - loop->crossfadeMidpointGain))};
    return true;
}

bool CrossfadeMarkerItem::IsOnHandle(int x, int y) const
{
    juce::Point<int> handle;
    if (view == nullptr || !GetHandlePoint(handle))
        return false;
    return std::abs(x - handle.x) <= view->hitTolerance && std::abs(y - handle.y) <= view->hitTolerance;
}

// The inverse of GetHandlePoint: 50 pixels right of the line in a width of 200 is midpoint 0.25,
// and y 25 in a height of 100 is gain 0.75, both before clamping.
void CrossfadeMarkerItem::StoreCurvePoint(int x, int y)
{
    const int width = GetCrossfadeWidth();
    const int height = getHeight();
    if (width <= 0 || height <= 0)
        return;
    const float midpoint =
        ClampCurveParameter(static_cast<float>(x - GetLineX()) / static_cast<float>(width));
    const float gain = ClampCurveParameter(1.0f - static_cast<float>(y) / static_cast<float>(height));
    // std::clamp lets NaN through, as its comparisons are false, so it is stopped here before it
    // reaches the loop.
    if (!std::isfinite(midpoint) || !std::isfinite(gain))
        return;
    loop->SetCrossfadeMidpoint(midpoint, false);
    loop->SetCrossfadeMidpointGain(gain, false);
}

void CrossfadeMarkerItem::RebuildCurve()
{
    SampleLoop* target = loop;
    const float midpoint = loop->crossfadeMidpoint;
    const float gain = loop->crossfadeMidpointGain;
    // Captures the loop pointer and copies of the values instead of this, so running it does not
    // need the item. The loop itself must still exist when a hook calls it.
    const std::function<void()> apply = [target, midpoint, gain]
    {
        target->SetCrossfadeMidpoint(midpoint, true);
        target->SetCrossfadeMidpointGain(gain, true);
    };
    if (rebuildHook)
        rebuildHook(apply);
    else
        apply();
}

void CrossfadeMarkerItem::mouseEnter(const juce::MouseEvent& event)
{
    if (IsOnHandle(event.x, event.y))
        setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    else
        SampleMarkerItem::mouseEnter(event);
}

void CrossfadeMarkerItem::mouseDown(const juce::MouseEvent& event)
{
    if (IsOnHandle(event.x, event.y))
    {
        // The base class does not see this press, so mouseDrag and mouseUp hold back their events
        // too until the flag is cleared.
        curveDragging = true;
        return;
    }
    SampleMarkerItem::mouseDown(event);
}

void CrossfadeMarkerItem::mouseDrag(const juce::MouseEvent& event)
{
    if (!curveDragging)
    {
        SampleMarkerItem::mouseDrag(event);
        return;
    }
    StoreCurvePoint(event.x, event.y);
    repaint();
}

void CrossfadeMarkerItem::mouseUp(const juce::MouseEvent& event)
{
    if (!curveDragging)
    {
        SampleMarkerItem::mouseUp(event);
        return;
    }
    curveDragging = false;
    RebuildCurve();
    repaint();
}

bool CrossfadeMarkerItem::hitTest(int x, int y)
{
    // The handle lies away from the marker line, so without the second test the mouse could not
    // reach it.
    return SampleMarkerItem::hitTest(x, y) || IsOnHandle(x, y);
}

void CrossfadeMarkerItem::paint(juce::Graphics& g)
{
    SampleMarkerItem::paint(g);
    if (view == nullptr)
        return;
    std::vector<MarkerItem*> loopEnds;
    view->GetMarkersOfKind(wave::kLoopEndMarker, loopEnds);
    if (loopEnds.empty())
        return;
    // Measured to the loop-end marker's own position; with no such marker the curves are left out.
    const int width = view->FrameToPixel(loopEnds.front()->GetPosition()) - view->FrameToPixel(position);
    const int height = getHeight();
    if (width <= 0 || height <= 0)
        return;
    const float midpoint = ClampCurveParameter(loop->crossfadeMidpoint);
    const float gain = ClampCurveParameter(loop->crossfadeMidpointGain);
    const auto h = static_cast<float>(height);
    const auto bottom = static_cast<float>(height + GetHandleStripHeight());
    const auto line = static_cast<float>(GetLineX());
    juce::Path fadeIn;
    juce::Path fadeOut;
    // One point per pixel, both ends included, so t runs from exactly 0 to exactly 1. The fade-in
    // rises from 0 to 1 while the fade-out falls from 1 to 0. The width test above keeps the
    // division from meeting zero.
    for (int i = 0; i <= width; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(width);
        float in = 0.0f;
        float out = 0.0f;
        CrossfadeGains(t, midpoint, gain, in, out);
        const float x = line + static_cast<float>(i);
        const juce::Point<float> pointIn(x, bottom - in * h);
        const juce::Point<float> pointOut(x, bottom - out * h);
        if (i == 0)
        {
            fadeIn.startNewSubPath(pointIn);
            fadeOut.startNewSubPath(pointOut);
        }
        else
        {
            fadeIn.lineTo(pointIn);
            fadeOut.lineTo(pointOut);
        }
    }
    // In the colour the tag left behind.
    g.strokePath(fadeIn, juce::PathStrokeType(1.0f));
    g.strokePath(fadeOut, juce::PathStrokeType(1.0f));
}
} // namespace vyr
