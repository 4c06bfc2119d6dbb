// Markers over a waveform: placement, drag limits and dependants, regions, slices and the crossfade handle.
#include "Vyr/UI/Wave/WaveTestSupport.h"

#include "Vyr/Samples/SamplePlaybackOptions.h"
#include "Vyr/UI/Wave/CrossfadeMarkerItem.h"
#include "Vyr/UI/Wave/MarkerView.h"
#include "Vyr/UI/Wave/SliceMarkerItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vyr
{
namespace
{
using test::kWaveLeft;
using test::WaveMouseEvent;

/** Records which markers a signal reported, in order. */
struct MarkerSignalLog : Trackable
{
    // These pointers do not own the markers, so after a removal they may only be compared. moving
    // fills during a drag, moved when it ends.
    std::vector<MarkerItem*> moving;
    std::vector<MarkerItem*> moved;
    std::vector<SliceMarkerItem*> removed;
    std::vector<SliceMarkerItem*> added;
    void OnMoving(MarkerItem* marker) { moving.push_back(marker); }
    void OnMoved(MarkerItem* marker) { moved.push_back(marker); }
    void OnRemoved(SliceMarkerItem* marker) { removed.push_back(marker); }
    void OnAdded(SliceMarkerItem* marker) { added.push_back(marker); }
    void Listen(MarkerView& view)
    {
        view.markerMoving.Connect(this, &MarkerSignalLog::OnMoving);
        view.markerMoved.Connect(this, &MarkerSignalLog::OnMoved);
        view.sliceRemoved.Connect(this, &MarkerSignalLog::OnRemoved);
        view.sliceAdded.Connect(this, &MarkerSignalLog::OnAdded);
    }
};

/** A 1,000-pixel view over 1,000 frames (one frame per pixel), editable, with options to drag against. */
class MarkerViewTest : public ::testing::Test
{
  protected:
    // The points all differ (start 100, loop 200 to 600, stop 950, length 1000), so the place
    // where a drag stops tells which option limited it. At one frame per pixel, an x in the view
    // is also a frame.
    MarkerViewTest()
    {
        options.start = 100;
        options.stop = 950;
        options.loopEnabled = true;
        options.loop = SampleLoop(SampleLoop::Forward, 200, 600);
        options.loop.crossfadeLength = 100;
        view.SetLength(1000.0);
        view.setBounds(0, 0, 1000, 60);
        view.editable = true;
    }

    // The view owns the marker, so the returned pointer is good until the view removes it. A
    // SampleMarkerItem starts locked and has to be unlocked before it can be dragged. It is given
    // the address of options, where its drag limits come from.
    SampleMarkerItem* Add(int kind, double position)
    {
        auto* marker = new SampleMarkerItem(kind, &options, position);
        marker->SetLocked(false, false);
        view.AddMarker(marker);
        return marker;
    }

    /** Presses the marker on its line, drags to view x and releases there. */
    void DragMarker(MarkerItem& marker, int toX, juce::ModifierKeys keys = {}, bool release = true)
    {
        const auto mods = kWaveLeft.withFlags(keys.getRawFlags());
        const float lineX = static_cast<float>(marker.GetLineX());
        marker.mouseDown(WaveMouseEvent(marker, lineX, 30.0f, mods));
        // Mouse events use the marker's own coordinates. A marker with its line at 100 begins at
        // 90, so x = 300 in the view is 210 here.
        const float localX = static_cast<float>(toX - marker.getX());
        marker.mouseDrag(WaveMouseEvent(marker, localX, 30.0f, mods, 1, {lineX, 30.0f}));
        // The pointer stays at toX; the event is local to the marker where the drag left it.
        if (release)
            marker.mouseUp(WaveMouseEvent(marker, static_cast<float>(toX - marker.getX()), 30.0f, mods, 1,
                                          {lineX, 30.0f}));
    }

    // Declared before the view, and so destroyed after it, because the markers the view owns point
    // at it.
    SamplePlaybackOptions options;
    MarkerView view{wave::kHandleStripHeight};
};

TEST_F(MarkerViewTest, AMarkerAddedAtZeroSizeIsPlacedAtTheNextLayout)
{
    MarkerView empty(wave::kHandleStripHeight);
    empty.SetLength(1000.0);
    auto* marker = new SampleMarkerItem(wave::kStartMarker, &options, 500.0);
    empty.AddMarker(marker);
    EXPECT_TRUE(marker->getBounds().isEmpty());
    empty.setBounds(0, 0, 200, 50);
    // Frame 500 of 1,000 falls on pixel 100 of 200, and the marker begins 10 pixels before its
    // line.
    EXPECT_EQ(marker->getBounds(), juce::Rectangle<int>(90, 0, wave::kMarkerWidth, 50));
    EXPECT_EQ(marker->GetLineX(), 10);

    auto* slice = new SliceMarkerItem(250.0);
    empty.AddMarker(slice);
    // A view that already has a size places a marker at once: frame 250 is pixel 50, less 5 to the
    // left edge of a slice marker.
    EXPECT_EQ(slice->getBounds(), juce::Rectangle<int>(45, 0, wave::kSliceMarkerWidth, 50));
    EXPECT_FALSE(slice->IsLocked());
    EXPECT_TRUE(marker->IsLocked());
}

TEST_F(MarkerViewTest, DragLimitsFollowTheKindAndTheOptions)
{
    struct Case
    {
        int kind;
        bool keepLength;
        SampleLoop::Type type;
        bool loopOn;
        double min;
        double max;
    };
    // The start is 100, the loop 200 to 600 and the stop 950. The end may not pass the loop end,
    // but with a one-shot or no loop its limit is the start. When the loop length of 400 is kept,
    // the loop start reaches at most 950 - 400 = 550, and the loop end goes no lower than 400,
    // where the loop begins at 0.
    const Case cases[] = {
        {wave::kStartMarker, false, SampleLoop::Forward, true, 0, 950},
        {wave::kEndMarker, false, SampleLoop::Forward, true, 600, 1000},
        {wave::kEndMarker, false, SampleLoop::OneShot, true, 100, 1000},
        {wave::kEndMarker, false, SampleLoop::Forward, false, 100, 1000},
        {wave::kLoopStartMarker, false, SampleLoop::Forward, true, 0, 600},
        {wave::kLoopStartMarker, true, SampleLoop::Forward, true, 0, 550},
        {wave::kLoopEndMarker, false, SampleLoop::Forward, true, 200, 950},
        {wave::kLoopEndMarker, true, SampleLoop::Forward, true, 400, 950},
        {wave::kPlayCursorMarker, false, SampleLoop::Forward, true, 0, 1000},
    };
    for (const Case& c : cases)
    {
        options.loop.type = c.type;
        options.loopEnabled = c.loopOn;
        SampleMarkerItem marker(c.kind, c.kind == wave::kPlayCursorMarker ? nullptr : &options);
        // The marker lives on the stack and is not added to the view, which would take ownership;
        // SetView alone links the two.
        marker.SetView(&view);
        // GetDragLimits works on a range the caller has set, so it starts as the whole length. The
        // play cursor has no options and leaves the range as it is.
        double min = 0.0;
        double max = view.GetLength();
        marker.GetDragLimits(min, max, c.keepLength);
        EXPECT_EQ(min, c.min) << "kind " << c.kind << " keep " << c.keepLength;
        EXPECT_EQ(max, c.max) << "kind " << c.kind << " keep " << c.keepLength;
    }
    // The crossfade stands at the loop end less its length, 600 - 100 = 500. The lower limit of
    // 400 allows a crossfade of 200 frames, as many as lie before the loop start.
    CrossfadeMarkerItem crossfade(&options);
    double min = 0.0;
    double max = 1000.0;
    crossfade.GetDragLimits(min, max, false);
    EXPECT_EQ(min, 400.0);
    EXPECT_EQ(max, 600.0);
    EXPECT_EQ(crossfade.GetPosition(), 500.0);
}

TEST_F(MarkerViewTest, StartStopsAtTheEndAndTheEndAtTheLoopOrTheStart)
{
    SampleMarkerItem* start = Add(wave::kStartMarker, 100);
    Add(wave::kEndMarker, 950);
    DragMarker(*start, 990);
    EXPECT_DOUBLE_EQ(start->GetPosition(), 950.0);

    // Dragging changes the marker but not the options, so the test moves the stop itself.
    options.stop = 900;
    SampleMarkerItem* end = Add(wave::kEndMarker, 900);
    DragMarker(*end, 20);
    EXPECT_DOUBLE_EQ(end->GetPosition(), 600.0); // the loop end, with a forward loop on

    options.loop.type = SampleLoop::OneShot;
    // The limit is options.start. The start marker was left at 950, which shows that limits come
    // from the options and not from the other markers.
    DragMarker(*end, 20);
    EXPECT_DOUBLE_EQ(end->GetPosition(), 100.0); // the start, for a one-shot loop
}

TEST_F(MarkerViewTest, ShiftDragsTheLoopAsAWholeWithinTheStop)
{
    SampleMarkerItem* loopStart = Add(wave::kLoopStartMarker, 200);
    SampleMarkerItem* loopEnd = Add(wave::kLoopEndMarker, 600);
    MarkerSignalLog log;
    log.Listen(view);
    DragMarker(*loopStart, 300, juce::ModifierKeys::shiftModifier);
    EXPECT_DOUBLE_EQ(loopStart->GetPosition(), 300.0);
    EXPECT_DOUBLE_EQ(loopEnd->GetPosition(), 700.0);
    ASSERT_FALSE(log.moved.empty());
    // The dragged marker is reported first and the one it took along last.
    EXPECT_EQ(log.moved.front(), loopStart);
    EXPECT_EQ(log.moved.back(), loopEnd);

    // The options still say 200 to 600 (the editor writes them from the signals): stop - length = 550.
    DragMarker(*loopStart, 900, juce::ModifierKeys::shiftModifier);
    EXPECT_DOUBLE_EQ(loopStart->GetPosition(), 550.0);
    EXPECT_DOUBLE_EQ(loopEnd->GetPosition(), 950.0);

    // Without Shift the other point stays.
    DragMarker(*loopStart, 250);
    EXPECT_DOUBLE_EQ(loopStart->GetPosition(), 250.0);
    EXPECT_DOUBLE_EQ(loopEnd->GetPosition(), 950.0);
}

TEST_F(MarkerViewTest, TheCrossfadeFollowsTheLoopEndAndIsReportedWhileMoving)
{
    Add(wave::kLoopStartMarker, 200);
    SampleMarkerItem* loopEnd = Add(wave::kLoopEndMarker, 600);
    auto* crossfade = new CrossfadeMarkerItem(&options);
    view.AddMarker(crossfade);
    // The crossfade marker is not centred on its line: its left edge is at 600 - 100 = 500 and it
    // extends to the right from there.
    EXPECT_EQ(crossfade->getBounds(), juce::Rectangle<int>(500, 0, 1000, 60));
    MarkerSignalLog log;
    log.Listen(view);
    DragMarker(*loopEnd, 700, {}, false);
    EXPECT_DOUBLE_EQ(loopEnd->GetPosition(), 700.0);
    // The position the loop end has been dragged to counts here, 700 less the crossfade of 100,
    // although the options still say 600.
    EXPECT_DOUBLE_EQ(crossfade->GetPosition(), 600.0);
    EXPECT_EQ(crossfade->getX(), 600);
    ASSERT_EQ(log.moving.size(), 2u);
    EXPECT_EQ(log.moving[0], loopEnd);
    EXPECT_EQ(log.moving[1], crossfade);
    EXPECT_EQ(view.GetDraggedMarker(), loopEnd);
    // The marker has moved with the drag, so its line is again at x = 10 in its own coordinates
    // and the release adds no movement.
    loopEnd->mouseUp(WaveMouseEvent(*loopEnd, 10.0f, 30.0f, kWaveLeft, 1, {10.0f, 30.0f}));
    EXPECT_EQ(view.GetDraggedMarker(), nullptr);
    EXPECT_FALSE(loopEnd->IsDragging());
    EXPECT_EQ(log.moved.size(), 2u);
}

TEST_F(MarkerViewTest, ADragStepWritesFractionalFrames)
{
    view.SetLength(3000.0); // three frames per pixel
    SampleMarkerItem* cursor = Add(wave::kPlayCursorMarker, 300);
    DragMarker(*cursor, 101);
    // Frame 300 is pixel 100, so the drag covers one pixel, which is three frames.
    EXPECT_DOUBLE_EQ(cursor->GetPosition(), 303.0);
    view.SetLength(1001.0);
    DragMarker(*cursor, 333);
    // 1,001 frames over 1,000 pixels make 1.001 per pixel, and 333 of those are 333.333. The drag
    // keeps the fraction and leaves rounding to whoever reads the position.
    EXPECT_NEAR(cursor->GetPosition(), 333.333, 1e-3);
    EXPECT_NE(cursor->GetPosition(), std::round(cursor->GetPosition()));
}

TEST_F(MarkerViewTest, ALockedMarkerOrAViewThatIsNotEditableDoesNotDrag)
{
    SampleMarkerItem* start = Add(wave::kStartMarker, 100);
    start->SetLocked(true, false);
    DragMarker(*start, 300);
    EXPECT_DOUBLE_EQ(start->GetPosition(), 100.0);
    start->SetLocked(false, false);
    view.editable = false;
    DragMarker(*start, 300);
    EXPECT_DOUBLE_EQ(start->GetPosition(), 100.0);
    // The handle strip takes clicks, the rest only near the line of a draggable marker.
    EXPECT_TRUE(start->hitTest(0, 5));
    EXPECT_FALSE(start->hitTest(10, 30));
    view.editable = true;
    // Five pixels from the line still count, six do not.
    EXPECT_TRUE(start->hitTest(start->GetLineX() + 5, 30));
    EXPECT_FALSE(start->hitTest(start->GetLineX() + 6, 30));
    EXPECT_TRUE(view.hitTest(500, 5));
    EXPECT_TRUE(view.hitTest(100, 30));
    EXPECT_FALSE(view.hitTest(300, 30)); // between markers: the waveform below gets it
}

TEST_F(MarkerViewTest, AListenerMayRemoveEveryMarkerWhenTheDragEnds)
{
    // The wave editor rebuilds the markers from the options it writes at markerMoved.
    SampleMarkerItem* loopStart = Add(wave::kLoopStartMarker, 200);
    Add(wave::kLoopEndMarker, 600);
    view.AddMarker(new CrossfadeMarkerItem(&options));
    // Empties the view from inside the signal, so the marker whose mouseUp is still running goes
    // as well. After the signal, neither that mouseUp nor the view may rely on any marker it knew
    // before.
    struct Rebuilder : Trackable
    {
        MarkerView* view = nullptr;
        int calls = 0;
        void OnMoved(MarkerItem*)
        {
            ++calls;
            view->removeAllMarkers();
        }
    } rebuilder;
    rebuilder.view = &view;
    view.markerMoved.Connect(&rebuilder, &Rebuilder::OnMoved);
    DragMarker(*loopStart, 300, juce::ModifierKeys::shiftModifier);
    // A Shift drag has the loop start, the loop end and the crossfade to report. Once the first
    // report has emptied the view, the rest have to be dropped.
    EXPECT_EQ(rebuilder.calls, 1);
    EXPECT_TRUE(view.GetMarkers().empty());
    EXPECT_EQ(view.GetDraggedMarker(), nullptr);
}

TEST_F(MarkerViewTest, RegionsRunBetweenVisibleMarkers)
{
    // Preset to 9 so that the zeros below have to come from the call.
    unsigned from = 9;
    unsigned to = 9;
    view.GetRegionAt(500, 0, from, to);
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 0u);

    // The fractions show that bounds are rounded to the nearest frame: 300.4 gives 300 and 599.6
    // gives 600.
    Add(wave::kStartMarker, 300.4);
    Add(wave::kEndMarker, 599.6);
    Add(wave::kPlayCursorMarker, 450);
    view.GetRegionAt(100, 0, from, to);
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 300u);
    view.GetRegionAt(400, 0, from, to);
    EXPECT_EQ(from, 300u);
    EXPECT_EQ(to, 600u); // the play cursor at 450 bounds nothing
    view.GetRegionAt(800, 0, from, to);
    EXPECT_EQ(from, 600u);
    EXPECT_EQ(to, 600u); // the caller reads this as "to the end"
}

TEST_F(MarkerViewTest, GridItemsDivideOneBar)
{
    MarkerSignalLog log;
    log.Listen(view);
    struct Case
    {
        int id;
        int slices;
    };
    // 4 / 2.6666667 and 4 / 3 give one part: nothing; single-precision thirds still give whole parts.
    for (const Case& c : {Case{1010, 0}, Case{1011, 0}, Case{1012, 0}, Case{1013, 1}, Case{1015, 2},
                          Case{1021, 11}, Case{1022, 15}, Case{1029, 95}})
    {
        // Grid slices are not locked, so this clears those of the round before. The log is emptied
        // after it, so that it counts the signals of one command only.
        view.ViewMenuFinished(MarkerView::kMenuRemoveAllMarkers);
        log.added.clear();
        view.ViewMenuFinished(c.id);
        std::vector<MarkerItem*> slices;
        view.GetMarkersOfKind(wave::kSliceMarker, slices);
        // Dividing into n parts takes n - 1 slices, as neither end of the view gets one: 16 parts
        // give 15 slices, the first at 62.5 frames, rounded to a whole frame.
        EXPECT_EQ(static_cast<int>(slices.size()), c.slices) << c.id;
        // One signal stands for the whole grid, and it carries the last slice. A listener that
        // needs all of them has to ask the view.
        EXPECT_EQ(log.added.size(), c.slices > 0 ? 1u : 0u) << c.id;
        if (c.id == 1022)
        {
            for (std::size_t j = 0; j < slices.size(); ++j)
                EXPECT_EQ(slices[j]->GetPosition(), juce::roundToInt((j + 1) * 1000.0 / 16.0));
            EXPECT_EQ(log.added.front(), slices.back());
        }
    }
    const juce::PopupMenu menu = view.BuildViewMenu();
    juce::PopupMenu::MenuItemIterator items(menu);
    ASSERT_TRUE(items.next());
    EXPECT_EQ(items.getItem().itemID, 1);
    EXPECT_EQ(items.getItem().text, "Remove all markers");
    ASSERT_TRUE(items.next());
    EXPECT_EQ(items.getItem().text, "Add markers with grid setting");
    ASSERT_NE(items.getItem().subMenu, nullptr);
    EXPECT_EQ(items.getItem().subMenu->getNumItems(), 20);
}

TEST_F(MarkerViewTest, ADeletedSliceStaysHiddenAndRemoveAllMarkersReportsIt)
{
    MarkerSignalLog log;
    log.Listen(view);
    SampleMarkerItem* start = Add(wave::kStartMarker, 100);
    // The second argument decides whether sliceAdded is sent, so only the third slice is reported.
    SliceMarkerItem* deleted = view.AddSlice(300, false);
    SliceMarkerItem* locked = view.AddSlice(500, false);
    SliceMarkerItem* kept = view.AddSlice(700, true);
    EXPECT_EQ(log.added, std::vector<SliceMarkerItem*>{kept});
    locked->SliceMenuFinished(SliceMarkerItem::kMenuToggleLock);
    EXPECT_TRUE(locked->IsLocked());
    kept->SliceMenuFinished(SliceMarkerItem::kMenuToggleMute);
    EXPECT_TRUE(kept->IsMuted());
    EXPECT_TRUE(kept->GetSlice().muted);

    deleted->SliceMenuFinished(SliceMarkerItem::kMenuDelete);
    EXPECT_TRUE(deleted->IsDeleted());
    EXPECT_FALSE(deleted->isVisible());
    // Deleting only hides the slice: the start marker and all three slices are still in the list.
    EXPECT_EQ(view.GetMarkers().size(), 4u);
    EXPECT_EQ(log.removed, std::vector<SliceMarkerItem*>{deleted});
    unsigned from = 0;
    unsigned to = 0;
    view.GetRegionAt(200, 0, from, to);
    EXPECT_EQ(to, 500u); // the hidden slice at 300 bounds nothing
    EXPECT_FALSE(view.hitTest(300, 30));

    log.removed.clear();
    view.ViewMenuFinished(MarkerView::kMenuRemoveAllMarkers);
    // The hidden slice is reported a second time, along with the visible one. The locked slice
    // stays, and so does the start marker, which is no slice.
    EXPECT_EQ(log.removed, (std::vector<SliceMarkerItem*>{deleted, kept}));
    std::vector<MarkerItem*> left;
    for (const auto& marker : view.GetMarkers())
        left.push_back(marker.get());
    EXPECT_EQ(left, (std::vector<MarkerItem*>{start, locked}));

    const juce::PopupMenu menu = locked->BuildSliceMenu();
    juce::PopupMenu::MenuItemIterator items(menu);
    std::vector<juce::String> texts;
    while (items.next())
        texts.push_back(items.getItem().text + "=" + juce::String(items.getItem().itemID));
    // The texts name what a click would do: the locked slice offers "unlock" and, as it is not
    // muted, "mute".
    EXPECT_EQ(texts, (std::vector<juce::String>{"unlock=1", "mute=2", "delete=3"}));
}

TEST_F(MarkerViewTest, DoubleClickAddsASliceWhenSliceEditingIsOn)
{
    MarkerSignalLog log;
    log.Listen(view);
    view.mouseDoubleClick(WaveMouseEvent(view, 250.0f, 30.0f, kWaveLeft, 2));
    // An editable view is not enough: without sliceEditing the double click adds nothing.
    EXPECT_TRUE(view.GetMarkers().empty());
    view.sliceEditing = true;
    view.mouseDoubleClick(WaveMouseEvent(view, 250.0f, 30.0f, kWaveLeft, 2));
    ASSERT_EQ(log.added.size(), 1u);
    EXPECT_EQ(log.added[0]->GetPosition(), 250.0);
    EXPECT_FALSE(log.added[0]->IsLocked());
}

TEST_F(MarkerViewTest, TheCrossfadeHandleEditsTheCurveAndRebuildsThroughTheOwnersHook)
{
    options.loop.SetCrossfadeLength(100, true);
    Add(wave::kLoopStartMarker, 200);
    Add(wave::kLoopEndMarker, 600);
    auto* crossfade = new CrossfadeMarkerItem(&options);
    view.AddMarker(crossfade);
    int hookCalls = 0;
    // The marker hands its table rebuild to the hook instead of running it itself, so the hook has
    // to call it or the tables stay stale. This one runs it at once and counts.
    crossfade->SetRebuildHook(
        [&hookCalls](const std::function<void()>& rebuild)
        {
            ++hookCalls;
            rebuild();
        });
    ASSERT_EQ(crossfade->GetCrossfadeWidth(), 100);
    juce::Point<int> handle;
    ASSERT_TRUE(crossfade->GetHandlePoint(handle));
    // The midpoint gives x and the gain gives y: 0.5 * 100 = 50, and 60 * (1 - 0.6666) = 20.004,
    // cut to 20. y grows downwards, hence the 1 - gain.
    EXPECT_EQ(handle, juce::Point<int>(50, static_cast<int>(60.0f * (1.0f - 0.6666f))));

    const auto at = handle.toFloat();
    crossfade->mouseDown(WaveMouseEvent(*crossfade, at.x, at.y, kWaveLeft));
    EXPECT_TRUE(crossfade->IsDraggingCurve());
    crossfade->mouseDrag(WaveMouseEvent(*crossfade, 25.0f, 15.0f, kWaveLeft, 1, at));
    // 25 of 100 pixels is a midpoint of 0.25, and 15 of 60 pixels from the top is a gain of 1 -
    // 0.25 = 0.75.
    EXPECT_FLOAT_EQ(options.loop.crossfadeMidpoint, 0.25f);
    EXPECT_FLOAT_EQ(options.loop.crossfadeMidpointGain, 0.75f);
    EXPECT_TRUE(options.loop.stale); // the tables wait for the end of the gesture
    EXPECT_EQ(hookCalls, 0);
    // Outside on both axes, to the left and below, so both values are held at the minimum instead
    // of going negative.
    crossfade->mouseDrag(WaveMouseEvent(*crossfade, -40.0f, 500.0f, kWaveLeft, 1, at));
    EXPECT_FLOAT_EQ(options.loop.crossfadeMidpoint, wave::kCrossfadeParameterMin);
    EXPECT_FLOAT_EQ(options.loop.crossfadeMidpointGain, wave::kCrossfadeParameterMin);
    crossfade->mouseDrag(WaveMouseEvent(*crossfade, 40.0f, 30.0f, kWaveLeft, 1, at));
    crossfade->mouseUp(WaveMouseEvent(*crossfade, 400.0f, -30.0f, kWaveLeft, 1, at));
    EXPECT_FALSE(crossfade->IsDraggingCurve());
    // One rebuild for the whole gesture, although it had three drag steps.
    EXPECT_EQ(hookCalls, 1);
    EXPECT_FALSE(options.loop.stale);
    EXPECT_FLOAT_EQ(options.loop.crossfadeMidpoint, 0.4f); // as last dragged, not the release point
    // The tables hold one entry for each frame of the crossfade.
    ASSERT_EQ(options.loop.fadeIn.size(), 100u);
    for (std::size_t i = 0; i < 100; ++i)
        ASSERT_TRUE(std::isfinite(options.loop.fadeIn[i]) && std::isfinite(options.loop.fadeOut[i])) << i;
}

TEST_F(MarkerViewTest, ACrossfadeWithoutWidthOrHeightNeverStoresANonFiniteValue)
{
    // A crossfade length of 0 puts the marker on the loop end: the handle's width is 0 pixels.
    options.loop.crossfadeLength = 0;
    Add(wave::kLoopEndMarker, 600);
    auto* crossfade = new CrossfadeMarkerItem(&options);
    view.AddMarker(crossfade);
    // A midpoint is the mouse x divided by this width, so at 0 the press has to be refused. A drag
    // without an accepted press then leaves the midpoint and gain at their defaults.
    ASSERT_EQ(crossfade->GetCrossfadeWidth(), 0);
    juce::Point<int> handle;
    EXPECT_FALSE(crossfade->GetHandlePoint(handle));
    EXPECT_FALSE(crossfade->hitTest(50, 40));
    crossfade->mouseDown(WaveMouseEvent(*crossfade, 0.0f, 20.0f, kWaveLeft));
    EXPECT_FALSE(crossfade->IsDraggingCurve());
    crossfade->mouseDrag(WaveMouseEvent(*crossfade, 3.0f, 20.0f, kWaveLeft));
    crossfade->mouseUp(WaveMouseEvent(*crossfade, 3.0f, 20.0f, kWaveLeft));
    EXPECT_FLOAT_EQ(options.loop.crossfadeMidpoint, 0.5f);
    EXPECT_FLOAT_EQ(options.loop.crossfadeMidpointGain, 0.6666f);
    test::PaintWaveComponent(view); // draws no curve

    // A view of no height: the same.
    options.loop.crossfadeLength = 100;
    // The gain is worked out from the height in the same way, so this covers the other axis.
    view.setBounds(0, 0, 1000, 0);
    auto* flat = new CrossfadeMarkerItem(&options);
    view.AddMarker(flat);
    EXPECT_FALSE(flat->GetHandlePoint(handle));
    flat->mouseDown(WaveMouseEvent(*flat, 50.0f, 0.0f, kWaveLeft));
    flat->mouseDrag(WaveMouseEvent(*flat, 50.0f, 0.0f, kWaveLeft));
    EXPECT_TRUE(std::isfinite(options.loop.crossfadeMidpoint));
    EXPECT_TRUE(std::isfinite(options.loop.crossfadeMidpointGain));
}

TEST_F(MarkerViewTest, WithoutALengthEveryMarkerStandsAtZero)
{
    // A pixel is the frame's share of the length, which has no usable value for a length of zero
    // or not-a-number, nor for an infinite frame. All three have to give pixel 0 and not reach the
    // conversion to int.
    view.SetLength(0.0);
    SampleMarkerItem* end = Add(wave::kEndMarker, 500);
    EXPECT_EQ(view.FrameToPixel(500), 0);
    EXPECT_EQ(end->getBounds().getCentreX(), 0);
    view.SetLength(std::nan(""));
    EXPECT_EQ(view.FrameToPixel(500), 0);
    view.SetLength(1000.0);
    EXPECT_EQ(view.FrameToPixel(std::numeric_limits<double>::infinity()), 0);
    MarkerView narrow(wave::kHandleStripHeight);
    EXPECT_EQ(narrow.PixelToFrame(40.0), 0.0); // no width yet
    test::PaintWaveComponent(view);
}

TEST(SampleMarkerTag, EachKindHasItsLetter)
{
    EXPECT_STREQ(SampleMarkerTag(wave::kStartMarker), "S");
    EXPECT_STREQ(SampleMarkerTag(wave::kEndMarker), "E");
    EXPECT_STREQ(SampleMarkerTag(wave::kLoopStartMarker), "L");
    EXPECT_STREQ(SampleMarkerTag(wave::kLoopEndMarker), "R");
    EXPECT_STREQ(SampleMarkerTag(wave::kCrossfadeMarker), "X");
    // Kinds without a letter, known or not, give a null pointer, so a caller has to check before
    // using the text.
    for (int kind : {int{wave::kPlayCursorMarker}, int{wave::kSliceMarker}, 7, 0})
        EXPECT_EQ(SampleMarkerTag(kind), nullptr) << kind;
}
} // namespace
} // namespace vyr
