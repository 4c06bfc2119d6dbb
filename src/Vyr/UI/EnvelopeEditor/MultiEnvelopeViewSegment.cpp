/*
 * Draws one envelope step as a curve between the level before it and its own level, and turns
 * mouse gestures on that curve into edits of the step. Levels, curve amount, duration and margin
 * are read from the enclosing MultiEnvelopeViewContent at each use, and edits go back to it. Two
 * paths are cached: curvePath for drawing and hitOutline, a wide stroke of it, for hit testing.
 * BuildPath remakes the first and drops the second, so the outline never outlives the curve it was
 * made from.
 */
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewSegment.h"

#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeColours.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeStepShape.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewContent.h"
#include "Vyr/UI/EnvelopeEditor/SimplifyPolyline.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vyr
{
namespace
{
// The largest curve amount a drag can set, in either direction. mouseDrag takes atanh of the
// amount, which is infinite at exactly 1 or -1; at this limit it is about 4.95, so a drag can
// still come back from the extreme.
constexpr float kCurveLimit = 0.9999f;
/** How far, in pixels, a drawn curve may leave the exact one. */
constexpr float kCurveTolerance = 0.1f;
} // namespace

MultiEnvelopeViewSegment::MultiEnvelopeViewSegment(int stepIndex) : index(stepIndex)
{
    setName("MultiEnvelopeViewSegment");
    setTooltip("Drag up and down to change the curve / Click + option key to reset to linear curve");
    // paint picks colour and thickness from the hover and press state, so entering, leaving and
    // pressing must cause a repaint.
    setRepaintsOnMouseActivity(true);
}

// Searched anew at each call, so it is null while the segment has no such parent; callers test for
// that before reading anything.
MultiEnvelopeViewContent* MultiEnvelopeViewSegment::Content() const
{
    return findParentComponentOfClass<MultiEnvelopeViewContent>();
}

// The level at a fraction of the step, 0 at its start and 1 at its end. The step runs from the
// level of index - 1 to that of index, so an index of 0 asks the content for level -1.
double MultiEnvelopeViewSegment::ShapeAt(double fraction) const
{
    const MultiEnvelopeViewContent* content = Content();
    if (content == nullptr)
        return 0.0;
    return MultiEnvelopeStepShape(content->GetLevel(index - 1), content->GetLevel(index),
                                  content->GetCurve(index), fraction);
}

// To be called when a level, the curve amount or the scale changes. Both paths are dropped
// together and come back on demand: the curve in paint or hitTest, the outline in hitTest alone.
void MultiEnvelopeViewSegment::InvalidatePath()
{
    curvePath.clear();
    hitOutline.clear();
    repaint();
}

void MultiEnvelopeViewSegment::resized()
{
    InvalidatePath();
}

float MultiEnvelopeViewSegment::GetYAt(float x) const
{
    const MultiEnvelopeViewContent* content = Content();
    if (content == nullptr)
        return 0.0f;
    const int r = content->GetMargin();
    const int inner = getWidth() - 2 * r;
    // The curve spans the width less a margin at either side, and x is cut to whole pixels: width
    // 110, margin 5 and x 55.7 give trunc(50.7) / 100 = 0.5. Without inner width the division is
    // avoided and the step becomes a jump at the margin.
    const double fraction = inner > 0 ? std::trunc(x - static_cast<float>(r)) / inner : (x <= r ? 0.0 : 1.0);
    return content->LevelToY(static_cast<float>(ShapeAt(fraction)));
}

void MultiEnvelopeViewSegment::BuildPath(int clipLeft, int clipRight)
{
    curvePath.clear();
    hitOutline.clear();
    const MultiEnvelopeViewContent* content = Content();
    if (content == nullptr)
        return;
    const int r = content->GetMargin();
    const float l0 = content->GetLevel(index - 1);
    const float l1 = content->GetLevel(index);
    const float c = content->GetCurve(index);
    const int inner = getWidth() - 2 * r;
    // Limited to the clip, so a step zoomed far beyond the window costs as many points as pixels
    // are visible.
    const int first = std::max(r, clipLeft);
    const int last = std::min(clipRight, getWidth() - r);
    if (l0 != l1 && c != 0.0f && inner != 0 && last > first)
    {
        // One point a pixel, thinned to what moves the line by more than a tenth of a pixel: stroking is
        // the repaint's largest cost, and most of a zoomed curve is nearly straight.
        std::vector<PolylinePoint> points;
        points.reserve(static_cast<std::size_t>(last - first + 1));
        for (int x = first; x <= last; ++x)
            points.push_back({static_cast<float>(x),
                              content->LevelToY(static_cast<float>(
                                  MultiEnvelopeStepShape(l0, l1, c, static_cast<double>(x - r) / inner)))});
        // No point budget (-1), just the tolerance. last > first puts at least two points in, so
        // kept has a front to start from.
        const std::vector<PolylinePoint> kept = SimplifyPolyline(points, -1, kCurveTolerance);
        // A path stores three floats for a line: its marker, x and y.
        curvePath.preallocateSpace(static_cast<int>(3 * kept.size()));
        curvePath.startNewSubPath(kept.front().x, kept.front().y);
        for (std::size_t i = 1; i < kept.size(); ++i)
            curvePath.lineTo(kept[i].x, kept[i].y);
    }
    else if (l0 == l1 || c == 0.0f || inner == 0 || last == first)
    {
        // A flat or linear step needs its two ends alone, whatever the clip; their y is cut to
        // whole pixels.
        curvePath.startNewSubPath(static_cast<float>(r), std::trunc(content->LevelToY(l0)));
        curvePath.lineTo(static_cast<float>(getWidth() - r), std::trunc(content->LevelToY(l1)));
    }
}

bool MultiEnvelopeViewSegment::hitTest(int x, int y)
{
    // The outline is stroked only when asked: a repaint of a zoomed envelope would otherwise stroke every
    // curve twice.
    if (hitOutline.isEmpty())
    {
        // The full width, since the pointer may be outside the part last painted. This replaces
        // the painted curvePath too.
        BuildPath(0, getWidth());
        // At least 24 pixels wide, growing in steps of 8 for each 100 pixels of width: 250 gives
        // 16, raised to 24, and 450 gives 32.
        const float thickness = std::max(24.0f, 8.0f * std::floor(getWidth() * 0.01f));
        juce::PathStrokeType(thickness).createStrokedPath(hitOutline, curvePath);
    }
    return hitOutline.contains(static_cast<float>(x), static_cast<float>(y), 1.0f);
}

void MultiEnvelopeViewSegment::paint(juce::Graphics& g)
{
    const juce::Rectangle<int> clip = g.getClipBounds();
    const juce::Rectangle<float> bounds = curvePath.getBounds();
    // The path may cover just an earlier, narrower clip, so it is rebuilt when it does not reach
    // both sides of this one. A flat line has bounds without height, which count as empty, and is
    // rebuilt at each paint for the price of two points.
    if (bounds.isEmpty() || bounds.getX() > clip.getX() || bounds.getRight() < clip.getRight())
        BuildPath(clip.getX(), clip.getRight());
    juce::Colour colour = findColour(multiEnvelopeLineColourId);
    if (auto* look = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
        colour = look->GetStateColour(colour, hasKeyboardFocus(false), isMouseOverOrDragging(),
                                      isMouseButtonDown());
    // 2 percent of the height within 2 to 4 pixels, and three quarters of that when idle: a height
    // of 150 gives 3 under the mouse and 2.25 otherwise.
    float thickness = std::clamp(getHeight() * 0.02f, 2.0f, 4.0f);
    if (!isMouseOverOrDragging())
        thickness *= 0.75f;
    g.setColour(colour);
    g.strokePath(curvePath, juce::PathStrokeType(thickness));
}

void MultiEnvelopeViewSegment::mouseDown(const juce::MouseEvent& event)
{
    lastCoarseOffset = 0.0f;
    MultiEnvelopeViewContent* content = Content();
    if (content == nullptr || index >= content->GetNumSteps())
        return;
    if (event.mods.isAltDown() && content->GetStep(index).curveEditable)
        content->SetCurve(index, true, 0.0f);
    // Read after the reset above, so a drag that goes on from an Option-click starts from the
    // amount the content then holds.
    curveAtPress = content->GetCurve(index);
}

void MultiEnvelopeViewSegment::mouseDrag(const juce::MouseEvent& event)
{
    MultiEnvelopeViewContent* content = Content();
    if (content == nullptr || index >= content->GetNumSteps() || !content->GetStep(index).curveEditable ||
        !curveAtPress || getHeight() <= 0)
        return;
    float d = static_cast<float>(event.getDistanceFromDragStartY()) / static_cast<float>(getHeight());
    // Shift slows the drag to a tenth from where it was pressed, without a jump: a coarse offset
    // of 0.5 followed by a move to 0.7 gives 0.5 + 0.2 * 0.1 = 0.52.
    if (event.mods.isShiftDown())
        d = lastCoarseOffset + (d - lastCoarseOffset) * 0.1f;
    else
        lastCoarseOffset = d;
    const float l0 = content->GetLevel(index - 1);
    const float l1 = content->GetLevel(index);
    if (l0 == l1)
        return;
    // The offset is added in the atanh domain, so equal mouse travel bends less and less near the
    // limits. From a linear curve, half the height downwards on a rising step gives tanh(0.5),
    // about 0.46; a falling step gets the opposite sign.
    const float start = std::atanh(std::clamp(*curveAtPress, -kCurveLimit, kCurveLimit));
    const float curve = std::tanh(l0 < l1 ? start + d : start - d);
    const MultiEnvelopeViewContent::ScopedWriting guard(*content);
    content->SetCurve(index, true, std::clamp(curve, -kCurveLimit, kCurveLimit));
}

void MultiEnvelopeViewSegment::mouseUp(const juce::MouseEvent&)
{
    if (MultiEnvelopeViewContent* content = Content())
        content->HideMessage();
}

void MultiEnvelopeViewSegment::mouseDoubleClick(const juce::MouseEvent& event)
{
    MultiEnvelopeViewContent* content = Content();
    if (content == nullptr || !content->IsFreeMode() || IsPopupMenuClick(event.mods) || event.x < 0 ||
        getWidth() <= 0)
        return;
    // The same fraction picks both time and level, so the new point lies on the curve: x 50 of a
    // width of 200 is a quarter of the duration, at the level ShapeAt gives for 0.25.
    const double p = static_cast<double>(event.x) / getWidth();
    content->InsertPoint(index, static_cast<float>(content->GetDuration(index) * p),
                         static_cast<float>(ShapeAt(p)));
}
} // namespace vyr
