/*
 * Holds markers in frames and lays them out in pixels, converting with FrameToPixel and back with
 * PixelToFrame. A drag runs BeginDrag, Drag, EndDrag: the dragger moves the component through a
 * constrainer, and MoveStep then reads the new frame position off the component's place. Moving a
 * loop end also carries the crossfade marker and, with Shift, the opposite loop end. Signal
 * listeners may delete markers or the view itself, so code that continues after an Emit first
 * checks what is still alive. Grid and double-click slices enter through AddSlice.
 */
#include "Vyr/UI/Wave/MarkerView.h"

#include "Vyr/Samples/SamplePlaybackOptions.h"
#include "Vyr/UI/Wave/CrossfadeMarkerItem.h"
#include "Vyr/UI/Wave/SliceMarkerItem.h"
#include "Vyr/UI/Wave/WaveLabel.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vyr
{
/** Keeps the anchor of the dragged marker (its line) between two pixels of the view. */
class MarkerItemBoundsCounstrainer : public juce::ComponentBoundsConstrainer
{
  public:
    // The largest pixel comes before the smallest. The marker is borrowed, so the constrainer must
    // be dropped before the marker goes.
    MarkerItemBoundsCounstrainer(MarkerItem* dragged, int largestX, int smallestX)
        : marker(dragged), maxX(largestX), minX(smallestX)
    {
    }

    void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                     const juce::Rectangle<int>& limits, bool top, bool left, bool bottom,
                     bool right) override
    {
        // The base rules run first so that the marker's own limits have the last word. With a
        // width of 11 and x at 40, the anchor is 45; a maxX of 42 pulls it to 42 and x to 37.
        juce::ComponentBoundsConstrainer::checkBounds(bounds, previous, limits, top, left, bottom, right);
        const int half = marker->GetKind() == wave::kCrossfadeMarker ? 0 : bounds.getWidth() / 2;
        int anchor = bounds.getX() + half;
        anchor = std::min(anchor, maxX);
        // Applied after the upper limit, so minX wins should the two ever cross.
        anchor = std::max(anchor, minX);
        bounds.setX(anchor - half);
    }

  private:
    MarkerItem* marker;
    int maxX;
    int minX;
};

namespace
{
// One beat is a quarter note. A "dot" item lasts 1.5 times the plain value (1/4 dot is 1.5 beats),
// a "tri" item two thirds of it (1/4 tri is 0.667). The id doubles as the menu result that
// ViewMenuFinished looks up.
struct GridItem
{
    int id;
    const char* label;
    float beats;
};

// Lengths in beats of the grid items; the fractions are the single-precision values the menu has always used.
constexpr std::array<GridItem, 20> kGridItems{{
    {1010, "1/1", 4.0f},     {1011, "1/2 dot", 3.0f},          {1012, "1/1 tri", 2.6666667f},
    {1013, "1/2", 2.0f},     {1014, "1/4 dot", 1.5f},          {1015, "1/2 tri", 1.3333334f},
    {1016, "1/4", 1.0f},     {1017, "1/8 dot", 0.75f},         {1018, "1/4 tri", 0.6666667f},
    {1019, "1/8", 0.5f},     {1020, "1/16 dot", 0.375f},       {1021, "1/8 tri", 0.33333334f},
    {1022, "1/16", 0.25f},   {1023, "1/32 dot", 0.1875f},      {1024, "1/16 tri", 0.16666667f},
    {1025, "1/32", 0.125f},  {1026, "1/64 dot", 0.09375f},     {1027, "1/32 tri", 0.083333336f},
    {1028, "1/64", 0.0625f}, {1029, "1/64 tri", 0.041666668f},
}};

/** Whole, non-negative frames of a marker position. */
unsigned WholeFrames(double frames)
{
    // Written as a negation so that NaN gives 0 as well.
    if (!(frames > 0.0))
        return 0;
    // Converting a double too large for unsigned is undefined, so the value is capped before the
    // cast.
    if (frames >= static_cast<double>(std::numeric_limits<unsigned>::max()))
        return std::numeric_limits<unsigned>::max();
    return static_cast<unsigned>(std::floor(frames + 0.5));
}

int MarkerComponentWidth(const MarkerItem& marker, int markerWidth)
{
    return marker.GetKind() == wave::kSliceMarker ? wave::kSliceMarkerWidth : markerWidth;
}

/** The x of the marker's line in view pixels, as the drag leaves it. */
int AnchorOf(const MarkerItem& marker)
{
    // Must mirror UpdateMarkerBounds: a crossfade marker's line is its left edge, any other
    // marker's its middle. If the two disagreed, each drag step would shift the marker.
    return marker.getX() + (marker.GetKind() == wave::kCrossfadeMarker ? 0 : marker.getWidth() / 2);
}
} // namespace

MarkerView::MarkerView(int stripHeight) : handleStripHeight(stripHeight) {}

MarkerView::~MarkerView()
{
    // The markers leave while the view is still whole.
    draggedMarker = nullptr;
    constrainer.reset();
    markers.clear();
}

void MarkerView::SortMarkers()
{
    // Stable, so markers on the same frame keep the order in which they were added.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const std::shared_ptr<MarkerItem>& a, const std::shared_ptr<MarkerItem>& b)
                     { return a->GetPosition() < b->GetPosition(); });
}

void MarkerView::AddMarker(SampleMarkerItem* marker)
{
    if (marker == nullptr)
        return;
    marker->SetView(this);
    // The list becomes the owner here, so the marker must come from new and be added only once; a
    // second shared_ptr made from the same raw pointer would delete it twice.
    markers.push_back(std::shared_ptr<MarkerItem>(marker));
    SortMarkers();
    addAndMakeVisible(marker);
    // With no size yet there is no pixel scale; resized() places the marker later.
    if (getWidth() != 0 && getHeight() != 0)
        UpdateMarkerBounds(marker);
    repaint();
}

void MarkerView::removeAllMarkers()
{
    // The raw pointer and the constrainer both refer to a marker, so they go before the list
    // releases it.
    draggedMarker = nullptr;
    constrainer.reset();
    markers.clear();
    juce::Component::SafePointer<MarkerView> self(this);
    juce::MessageManager::callAsync(
        [self]
        {
            if (MarkerView* view = self.getComponent())
                view->repaint();
        });
}

void MarkerView::GetMarkersOfKind(int kind, std::vector<MarkerItem*>& out) const
{
    for (const auto& marker : markers)
        if (marker->GetKind() == kind)
            out.push_back(marker.get());
}

MarkerItem* MarkerView::FindLastOfKind(int kind) const
{
    // Searches backwards. paint() uses this one, while MoveStep and MoveMarkerBy take the first of
    // a kind; with one marker per kind both find the same.
    for (auto it = markers.rbegin(); it != markers.rend(); ++it)
        if ((*it)->GetKind() == kind)
            return it->get();
    return nullptr;
}

MarkerItem* MarkerView::FindFirstOfKind(int kind) const
{
    for (const auto& marker : markers)
        if (marker->GetKind() == kind)
            return marker.get();
    return nullptr;
}

int MarkerView::FrameToPixel(double frames) const
{
    // A sample without frames, or a position that is not a number, puts the marker at 0.
    if (!(length > 0.0) || !std::isfinite(length) || !std::isfinite(frames))
        return 0;
    // In a view 800 pixels wide showing 48000 frames, frame 12000 lands on pixel 200.
    const double pixel = static_cast<double>(getWidth()) * frames / length;
    if (!std::isfinite(pixel))
        return 0;
    // Half the int range leaves callers room to subtract half a width or an x offset without
    // overflow.
    constexpr double limit = static_cast<double>(std::numeric_limits<int>::max() / 2);
    return juce::roundToInt(std::clamp(pixel, -limit, limit));
}

double MarkerView::PixelToFrame(double x) const
{
    if (getWidth() <= 0 || !std::isfinite(length))
        return 0.0;
    // The inverse of FrameToPixel, but only as fine as a pixel: at 48000 frames over 800 pixels,
    // neighbouring pixels are 60 frames apart. An x outside the view gives a frame outside the
    // sample, as nothing is clamped here.
    const double frames = x * length / static_cast<double>(getWidth());
    return std::isfinite(frames) ? frames : 0.0;
}

void MarkerView::UpdateMarkerBounds(MarkerItem* marker)
{
    const int pixel = FrameToPixel(marker->GetPosition());
    if (marker->GetKind() == wave::kCrossfadeMarker)
    {
        // As wide as the whole view, so it covers everything from its line to the right edge
        // wherever it stands; the part beyond the edge is clipped by the view.
        marker->setBounds(pixel, 0, getWidth(), getHeight());
        return;
    }
    const int width = MarkerComponentWidth(*marker, markerWidth);
    marker->setBounds(pixel - width / 2, 0, width, getHeight());
}

void MarkerView::SetLength(double frames)
{
    length = frames;
    // The view's size has not changed, so JUCE would not call resized(); it is called directly to
    // apply the new scale.
    if (!markers.empty())
        resized();
}

void MarkerView::GetRegionAt(int x, int, unsigned& from, unsigned& to) const
{
    from = 0;
    to = 0;
    // Walks the list from left to right and stops at the first marker beyond x. With markers at
    // 1000 and 5000, an x between them gives 1000 and 5000, and an x past the second gives 5000
    // and 5000. No markers give 0 and 0. A marker exactly on x counts as left of it.
    for (const auto& marker : markers)
    {
        if (!marker->isVisible() || marker->GetKind() == wave::kPlayCursorMarker)
            continue;
        const unsigned whole = WholeFrames(marker->GetPosition());
        if (FrameToPixel(marker->GetPosition()) > x)
        {
            to = whole;
            return;
        }
        from = whole;
        to = whole;
    }
}

void MarkerView::BeginDrag(MarkerItem* marker, const juce::MouseEvent& event)
{
    double min = 0.0;
    double max = length;
    // min and max start as the whole sample, which is what a marker without limits of its own
    // keeps. They are worked out once, at the press, with Shift as it is at that moment.
    marker->GetDragLimits(min, max, event.mods.isShiftDown());
    constrainer =
        std::make_unique<MarkerItemBoundsCounstrainer>(marker, FrameToPixel(max), FrameToPixel(min));
    const int half = marker->GetKind() == wave::kCrossfadeMarker ? 0 : marker->getWidth() / 2;
    // Asking for the full height pins the marker vertically. Sideways only half its width has to
    // stay visible, so its line can reach the edges of the view.
    constrainer->setMinimumOnscreenAmounts(getHeight(), half, getHeight(), half);
    dragger.startDraggingComponent(marker, event);
    draggedMarker = marker;
    marker->SetDragging(true);
    repaint();
}

void MarkerView::Drag(MarkerItem* marker, const juce::MouseEvent& event)
{
    MoveStep(marker, event, false);
}

void MarkerView::EndDrag(MarkerItem* marker, const juce::MouseEvent& event)
{
    // The drag is over before anyone hears of the move: a listener may rebuild (and so delete) the markers.
    marker->SetDragging(false);
    draggedMarker = nullptr;
    // The final step emits signals, after which the view may be gone. The constrainer is released
    // only afterwards because that step still drags through it.
    juce::Component::SafePointer<MarkerView> self(this);
    MoveStep(marker, event, true);
    if (self != nullptr)
    {
        constrainer.reset();
        repaint();
    }
}

void MarkerView::MoveStep(MarkerItem* marker, const juce::MouseEvent& event, bool ending)
{
    SignalN<dummy_mutex, MarkerItem*>& moved = ending ? markerMoved : markerMoving;
    if (constrainer != nullptr)
        dragger.dragComponent(marker, event, constrainer.get());
    const double oldPosition = marker->GetPosition();
    // The position comes from where the constrained component ended up, not from the mouse, so it
    // respects the limits set in BeginDrag.
    const double newPosition = PixelToFrame(AnchorOf(*marker));
    marker->SetPosition(newPosition);
    // Read before the Emit, since the marker may no longer exist afterwards.
    const int kind = marker->GetKind();

    juce::Component::SafePointer<MarkerView> self(this);
    moved.Emit(marker);
    if (self == nullptr || (kind != wave::kLoopStartMarker && kind != wave::kLoopEndMarker))
        return;
    // A listener may have replaced the markers: go on only while this one is still held.
    const bool held =
        std::any_of(markers.begin(), markers.end(), [marker](const auto& m) { return m.get() == marker; });
    if (!held)
        return;

    MarkerItem* other = nullptr;
    // The opposite loop end moves by the same number of frames: a start going from 1000 to 1300
    // takes an end at 5000 to 5300.
    if (event.mods.isShiftDown())
        other = MoveMarkerBy(kind == wave::kLoopStartMarker ? wave::kLoopEndMarker : wave::kLoopStartMarker,
                             oldPosition, newPosition);
    if (MarkerItem* loopEnd = FindFirstOfKind(wave::kLoopEndMarker))
        if (auto* crossfade = dynamic_cast<CrossfadeMarkerItem*>(FindFirstOfKind(wave::kCrossfadeMarker)))
            if (const SamplePlaybackOptions* options = crossfade->GetOptions())
            {
                // Read after the first Emit, so loop values that a listener stores there already
                // count here.
                const double loopStart = options->loop.start;
                const double loopEnd2 = options->loop.end;
                const double crossfadeLength = options->loop.crossfadeLength;
                // The fade can be longer neither than the loop nor than the audio before it. For a
                // loop from 1000 to 5000 with a crossfade length of 2000, the smallest of 4000,
                // 1000 and 2000 is 1000, so the marker stands at 4000.
                crossfade->SetPosition(loopEnd->GetPosition() -
                                       std::min(loopEnd2 - loopStart, std::min(loopStart, crossfadeLength)));
                UpdateMarkerBounds(crossfade);
                crossfade->repaint();
                juce::Component::SafePointer<MarkerItem> otherAlive(other);
                moved.Emit(crossfade);
                // Also taken when no opposite marker was moved, as there is then nothing left to
                // emit.
                if (self == nullptr || otherAlive == nullptr)
                    return;
            }
    if (other != nullptr)
        moved.Emit(other);
}

MarkerItem* MarkerView::MoveMarkerBy(int kind, double oldPosition, double newPosition)
{
    MarkerItem* marker = FindFirstOfKind(kind);
    if (marker == nullptr)
        return nullptr;
    // The max keeps the upper bound from falling below 0, which std::clamp does not allow.
    const double moved =
        std::clamp(marker->GetPosition() + (newPosition - oldPosition), 0.0, std::max(0.0, length));
    marker->SetPosition(moved);
    UpdateMarkerBounds(marker);
    marker->repaint();
    return marker;
}

bool MarkerView::GetGridItem(int id, juce::String& label, float& beats)
{
    for (const GridItem& item : kGridItems)
        if (item.id == id)
        {
            label = item.label;
            beats = item.beats;
            return true;
        }
    return false;
}

juce::PopupMenu MarkerView::BuildViewMenu() const
{
    juce::PopupMenu grid;
    for (const GridItem& item : kGridItems)
        grid.addItem(item.id, item.label);
    juce::PopupMenu menu;
    menu.addItem(kMenuRemoveAllMarkers, "Remove all markers");
    menu.addSubMenu("Add markers with grid setting", grid);
    return menu;
}

void MarkerView::ViewMenuFinished(int result)
{
    // Despite the menu text, only unlocked slices go; start, end, loop and locked markers stay. A
    // dismissed menu gives 0, which matches no id and does nothing.
    if (result == kMenuRemoveAllMarkers)
    {
        RemoveUnlockedSlices();
        return;
    }
    juce::String label;
    float beats = 0.0f;
    if (GetGridItem(result, label, beats))
        AddGridSlices(beats);
}

int MarkerView::AddGridSlices(double itemBeats)
{
    if (!(itemBeats > 0.0) || !std::isfinite(itemBeats))
        return 0;
    // The items' lengths are single-precision thirds: 4 / 1.3333334 is 2.99999985, three parts all the same.
    const double parts = std::floor(gridBeats / itemBeats + 1e-4);
    // One part needs no slice, and the upper bound limits how many components one menu choice can
    // create.
    if (parts < 2.0 || parts > 4096.0)
        return 0;
    const int n = static_cast<int>(parts);
    SliceMarkerItem* last = nullptr;
    // Slices go on the inner borders only: four parts of 48000 frames give 12000, 24000 and 36000,
    // and the answer is 3.
    for (int j = 1; j < n; ++j)
        last = AddSlice(juce::roundToInt(static_cast<double>(j) * length / static_cast<double>(n)), false);
    // Emitted once for the whole grid, after the last slice is in place, and not per slice.
    if (last != nullptr)
        sliceAdded.Emit(last);
    return n - 1;
}

SliceMarkerItem* MarkerView::AddSlice(double frames, bool notify)
{
    auto* slice = new SliceMarkerItem(frames);
    AddMarker(slice);
    if (notify)
        sliceAdded.Emit(slice);
    return slice;
}

void MarkerView::DeleteSlice(SliceMarkerItem* slice)
{
    juce::Component::SafePointer<SliceMarkerItem> alive(slice);
    sliceRemoved.Emit(slice);
    // The slice is only hidden and stays in the list; GetRegionAt and hitTest pass over it because
    // it is invisible. A listener may have deleted it already, hence the check.
    if (alive != nullptr)
        slice->setVisible(false);
}

void MarkerView::RemoveUnlockedSlices()
{
    // Works on a copy, because the loop erases from markers and listeners may change that list
    // too. The shared pointers keep each slice alive until its signal has been handled.
    std::vector<std::shared_ptr<MarkerItem>> removed;
    for (const auto& marker : markers)
        if (marker->GetKind() == wave::kSliceMarker && !marker->IsLocked())
            removed.push_back(marker);
    juce::Component::SafePointer<MarkerView> self(this);
    for (const auto& marker : removed)
    {
        sliceRemoved.Emit(static_cast<SliceMarkerItem*>(marker.get()));
        if (self == nullptr)
            return;
        if (draggedMarker == marker.get())
            draggedMarker = nullptr;
        // Does nothing if a listener has already taken the slice out.
        markers.erase(std::remove(markers.begin(), markers.end(), marker), markers.end());
    }
    repaint();
}

void MarkerView::mouseDown(const juce::MouseEvent& event)
{
    if (!sliceEditing || !IsPopupMenuClick(event.mods))
        return;
    const auto options =
        juce::PopupMenu::Options().withTargetComponent(this).withStandardItemHeight(wave::kMenuItemHeight);
    juce::Component::SafePointer<MarkerView> self(this);
    // The menu answers later, when the view may have been deleted, so the callback holds a
    // SafePointer.
    BuildViewMenu().showMenuAsync(options,
                                  [self](int result)
                                  {
                                      if (MarkerView* view = self.getComponent())
                                          view->ViewMenuFinished(result);
                                  });
}

void MarkerView::mouseDoubleClick(const juce::MouseEvent& event)
{
    if (sliceEditing)
        AddSlice(juce::roundToInt(PixelToFrame(event.x)), true);
}

bool MarkerView::hitTest(int x, int y)
{
    // Below the strip the view is hit only where a visible marker is, so other clicks fall through
    // to whatever lies behind it.
    if (y < handleStripHeight)
        return true;
    if (y >= getHeight())
        return false;
    for (const auto& marker : markers)
    {
        if (!marker->isVisible() || !marker->getBounds().contains(x, y))
            continue;
        if (marker->hitTest(x - marker->getX(), y - marker->getY()))
            return true;
    }
    return false;
}

void MarkerView::paint(juce::Graphics& g)
{
    const int top = handleStripHeight;
    const int height = getHeight() - top;
    const MarkerItem* start = FindLastOfKind(wave::kStartMarker);
    const MarkerItem* end = FindLastOfKind(wave::kEndMarker);
    // Shading needs both markers; it darkens what lies before the start and after the end.
    if (start != nullptr && end != nullptr)
    {
        g.setColour(juce::Colours::black.withAlpha(0.8f));
        g.fillRect(0, top, FrameToPixel(start->GetPosition()), height);
        const int endPixel = FrameToPixel(end->GetPosition());
        g.fillRect(endPixel, top, getWidth() - endPixel, height);
    }
    const MarkerItem* loopStart = FindLastOfKind(wave::kLoopStartMarker);
    const MarkerItem* loopEnd = FindLastOfKind(wave::kLoopEndMarker);
    if (loopStart != nullptr && loopEnd != nullptr)
    {
        const int from = FrameToPixel(loopStart->GetPosition());
        g.setColour(juce::Colours::white.withAlpha(0.1f));
        g.fillRect(from, top, FrameToPixel(loopEnd->GetPosition()) - from, height);
    }
    if (draggedMarker != nullptr)
    {
        const double position = draggedMarker->GetPosition();
        // The label drops the fraction, so 1234.9 shows as 1234.
        const auto whole = std::isfinite(position) ? static_cast<long long>(std::trunc(position)) : 0LL;
        DrawWaveLabel(g, *this, juce::String(whole), g.getClipBounds().getIntersection(getLocalBounds()), 0);
    }
}

void MarkerView::resized()
{
    for (const auto& marker : markers)
        UpdateMarkerBounds(marker.get());
}
} // namespace vyr
