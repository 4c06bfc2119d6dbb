// The wave view: samples by path and in memory, selection by mouse, zoom, drawing paths, bounded reads.
#include "Vyr/UI/Wave/WaveTestSupport.h"

#include "Vyr/Samples/SampleRef.h"
#include "Vyr/UI/Wave/MarkerView.h"
#include "Vyr/UI/Wave/SampleMarkerItem.h"
#include "Vyr/UI/Wave/TimeView.h"
#include "Vyr/UI/Wave/WaveView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace vyr
{
namespace
{
using test::kWaveLeft;
using test::WaveMouseEvent;

struct WaveViewSignalLog : Trackable
{
    int selections = 0;
    int dragOuts = 0;
    void OnSelection() { ++selections; }
    void OnDragOut() { ++dragOuts; }
};

/** Everything the view's own paint leaves in an image of its size, clipped to clip (children not drawn). */
juce::Image WaveViewOwnPaint(WaveView& view, juce::Rectangle<int> clip)
{
    juce::Image image(juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    juce::Graphics g(image);
    g.reduceClipRegion(clip);
    view.paint(g);
    return image;
}

bool WaveImageIsEmpty(const juce::Image& image)
{
    return test::CountWavePixels(image, juce::Colours::transparentBlack, 0) ==
           image.getWidth() * image.getHeight();
}

/** A 10,000-frame stereo sine (period 100) shown at 10 frames per pixel over 1,000 pixels. */
class WaveViewTest : public ::testing::Test
{
  protected:
    WaveViewTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        view = std::make_unique<WaveView>(&preferences.config);
        view->SetMemorySample(sample.get());
        view->setBounds(0, 0, 1000, 120);
        view->SetScale(10.0f, 1.0f);
        log.selections = 0;
        view->selectionChanged.Connect(&log, &WaveViewSignalLog::OnSelection);
        view->dragOut.Connect(&log, &WaveViewSignalLog::OnDragOut);
    }
    ~WaveViewTest() override
    {
        view.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    void Press(float x, juce::ModifierKeys mods = kWaveLeft)
    {
        view->mouseDown(WaveMouseEvent(*view, x, 60.0f, mods));
    }
    void DragTo(float x, juce::ModifierKeys mods = kWaveLeft)
    {
        view->mouseDrag(WaveMouseEvent(*view, x, 60.0f, mods));
    }
    void Release(float x, juce::ModifierKeys mods = kWaveLeft)
    {
        view->mouseUp(WaveMouseEvent(*view, x, 60.0f, mods));
    }
    std::pair<unsigned, unsigned> Selection() const
    {
        unsigned start = 99;
        unsigned end = 99;
        view->GetSelection(start, end, false);
        return {start, end};
    }

    VyrLookAndFeel lookAndFeel;
    test::WavePreferences preferences;
    std::unique_ptr<MemorySampleImpl<float>> sample = test::MakeWaveSine(2, 10000, 100.0);
    std::unique_ptr<WaveView> view;
    WaveViewSignalLog log;
};

TEST_F(WaveViewTest, TheDisplayFormatIsReadAtConstructionAndWrittenAtDestruction)
{
    const String key(wave::kDisplayFormatKey);
    preferences.config.SetInt(key, TimeView::kSamples);
    {
        WaveView other(&preferences.config);
        EXPECT_EQ(other.GetTimeView().GetDisplayFormat(), TimeView::kSamples);
        other.GetTimeView().FormatMenuFinished(TimeView::kMenuBeats);
        EXPECT_EQ(preferences.config.GetInt(key, -1), TimeView::kSamples);
    }
    EXPECT_EQ(preferences.config.GetInt(key, -1), TimeView::kBeats);

    preferences.config.SetInt(key, 9);
    WaveView corrupt(&preferences.config);
    EXPECT_EQ(corrupt.GetTimeView().GetDisplayFormat(), TimeView::kSeconds);
    WaveView without(nullptr);
    EXPECT_EQ(without.GetTimeView().GetDisplayFormat(), TimeView::kSeconds);
}

TEST_F(WaveViewTest, ShowingASampleSetsTheRulerMarkersAndScale)
{
    EXPECT_TRUE(view->HasSample());
    EXPECT_EQ(view->GetTimeView().GetSampleRate(), 44100.0);
    EXPECT_EQ(view->GetTimeView().GetRange().end, 10000.0);
    EXPECT_EQ(view->GetTimeView().GetRangeUnit(), TimeView::kSamples);
    EXPECT_EQ(view->GetMarkerView().GetLength(), 10000.0);
    ASSERT_EQ(view->GetMarkerView().GetMarkers().size(), 2u); // start and stop; the loop is off
    EXPECT_TRUE(view->GetMarkerView().GetMarkers()[0]->IsLocked());
    EXPECT_EQ(view->GetMarkerView().GetMarkers()[1]->GetPosition(), 10000.0);

    view->SetTimeZoom(0.5f);
    view->SetSelection(10, 20);
    view->SetMemorySample(nullptr);
    EXPECT_FALSE(view->HasSample());
    EXPECT_EQ(view->GetFramesPerPixel(), wave::kDefaultFramesPerPixel);
    EXPECT_EQ(view->GetTimeZoom(), 1.0);
    EXPECT_FALSE(view->HasSelection());
    EXPECT_TRUE(view->GetMarkerView().GetMarkers().empty());
}

TEST_F(WaveViewTest, SelectionsStayWithinTheFrames)
{
    view->SetSelection(20000, 30000);
    EXPECT_EQ(Selection(), std::make_pair(10000u, 10000u));
    EXPECT_FALSE(view->HasSelection());
    unsigned start = 99;
    unsigned end = 99;
    view->GetSelection(start, end, true);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 10000u);
    view->SetSelection(300, 100);
    EXPECT_EQ(Selection(), std::make_pair(100u, 300u));
    view->GetSelection(start, end, true);
    EXPECT_EQ(start, 100u);
    EXPECT_EQ(log.selections, 2);

    WaveView empty(nullptr);
    empty.SetSelection(1, 2);
    start = 7;
    end = 8;
    empty.GetSelection(start, end, true);
    EXPECT_EQ(start, 7u);
    EXPECT_EQ(end, 8u);
}

TEST_F(WaveViewTest, APressNearAnEdgeMovesThatEdge)
{
    Press(100.0f);
    EXPECT_EQ(Selection(), std::make_pair(1000u, 1000u));
    EXPECT_TRUE(view->IsDraggingSelection());
    DragTo(300.0f);
    Release(300.0f);
    EXPECT_EQ(Selection(), std::make_pair(1000u, 3000u));
    EXPECT_FALSE(view->IsDraggingSelection());

    Press(305.0f); // near the end: the start is the anchor
    EXPECT_EQ(Selection(), std::make_pair(1000u, 3050u));
    Release(305.0f);
    Press(95.0f); // near the start: the end is the anchor
    EXPECT_EQ(Selection(), std::make_pair(950u, 3050u));
    DragTo(50.0f);
    Release(50.0f);
    EXPECT_EQ(Selection(), std::make_pair(500u, 3050u));

    Press(600.0f); // elsewhere: a new, empty selection
    EXPECT_EQ(Selection(), std::make_pair(6000u, 6000u));
    EXPECT_EQ(view->GetCursor(), 6000u);
    Release(600.0f);

    const int before = log.selections;
    Press(200.0f, juce::ModifierKeys::rightButtonModifier);
    Press(200.0f, kWaveLeft.withFlags(juce::ModifierKeys::ctrlModifier));
    Press(200.0f, kWaveLeft.withFlags(juce::ModifierKeys::altModifier));
    EXPECT_EQ(log.selections, before);
    view->selectable = false;
    Press(200.0f);
    EXPECT_EQ(log.selections, before);
}

TEST_F(WaveViewTest, ShiftAltDragsOutOnlyWellInsideTheSelection)
{
    const auto outMods =
        kWaveLeft.withFlags(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier);
    view->SetSelection(1000, 1200);
    DragTo(110.0f, outMods);
    EXPECT_EQ(log.dragOuts, 1);
    EXPECT_EQ(Selection(), std::make_pair(1000u, 1200u));

    view->SetScale(1.0f, 1.0f);
    struct Case
    {
        unsigned start;
        unsigned end;
        float x;
    };
    // 20 frames or fewer never drag out; neither does a selection whose end lies below the margin.
    for (const Case& c : {Case{1000, 1020, 1010.0f}, Case{1000, 1021, 1010.5f}, Case{0, 5, 15.0f},
                          Case{0, 5, 3.0f}, Case{2, 9, 100.0f}})
    {
        view->SetSelection(c.start, c.end);
        DragTo(c.x, outMods);
        EXPECT_EQ(log.dragOuts, 1) << c.start << " " << c.end << " at " << c.x;
    }
    view->SetSelection(1000, 1022);
    DragTo(1011.0f, outMods);
    EXPECT_EQ(log.dragOuts, 2);
}

TEST_F(WaveViewTest, DoubleClicksSelectBetweenMarkers)
{
    SamplePlaybackOptions options(2000, 8000);
    auto marked = test::MakeWaveSine(1, 10000, 100.0);
    marked->GetInfo().playbackOptions = options;
    view->SetMemorySample(marked.get());
    view->SetScale(10.0f, 1.0f);
    struct Case
    {
        float x;
        unsigned start;
        unsigned end;
    };
    for (const Case& c : {Case{100.0f, 0, 2000}, Case{500.0f, 2000, 8000}, Case{900.0f, 8000, 10000}})
    {
        view->mouseDoubleClick(WaveMouseEvent(*view, c.x, 60.0f, kWaveLeft, 2));
        EXPECT_EQ(Selection(), std::make_pair(c.start, c.end)) << c.x;
    }
    view->showSampleMarkers = false;
    view->SetMemorySample(marked.get());
    view->SetScale(10.0f, 1.0f);
    view->mouseDoubleClick(WaveMouseEvent(*view, 500.0f, 60.0f, kWaveLeft, 2));
    EXPECT_EQ(Selection(), std::make_pair(0u, 10000u));
    view->SetMemorySample(nullptr);
}

TEST_F(WaveViewTest, ZoomStopsAtItsLimits)
{
    view->SetMemorySample(sample.get()); // 1,000 frames per pixel, zooms at 1
    view->SetTimeZoom(1e-6f);
    EXPECT_FLOAT_EQ(static_cast<float>(view->GetFramesPerPixel()), 0.025f);
    EXPECT_FLOAT_EQ(static_cast<float>(view->GetTimeZoom()), 0.025f / 1000.0f);
    view->StepTimeZoom(true, 1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(view->GetFramesPerPixel()), 0.05f);
    view->StepTimeZoom(false, 1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(view->GetFramesPerPixel()), 0.025f);

    view->SetAmplitudeZoom(0.5f);
    EXPECT_EQ(view->GetAmplitude(), 1.0);
    view->SetAmplitudeZoom(4.0f); // the reference was 1 / 0.5
    EXPECT_EQ(view->GetAmplitude(), 8.0);
    view->StepAmplitudeZoom(false, 1.0f);
    EXPECT_EQ(view->GetAmplitudeZoom(), 2.0);
    EXPECT_EQ(view->GetAmplitude(), 4.0);
    // Factors that are not positive and finite would poison every later reference.
    for (float bad :
         {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        view->SetAmplitudeZoom(bad);
        view->SetTimeZoom(bad);
        view->SetScale(bad, 1.0f);
        EXPECT_EQ(view->GetAmplitude(), 4.0);
        EXPECT_FLOAT_EQ(static_cast<float>(view->GetFramesPerPixel()), 0.025f);
    }
}

TEST_F(WaveViewTest, ArrowKeysZoom)
{
    view->SetMemorySample(sample.get());
    EXPECT_TRUE(view->HandleZoomKey(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_FLOAT_EQ(static_cast<float>(view->GetTimeZoom()), 0.9090909f);
    EXPECT_FLOAT_EQ(static_cast<float>(view->GetFramesPerPixel()), 909.0909f);
    EXPECT_TRUE(view->HandleZoomKey(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_FLOAT_EQ(static_cast<float>(view->GetTimeZoom()), 0.9090909f * 1.1f);
    EXPECT_TRUE(
        view->HandleZoomKey(juce::KeyPress(juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FLOAT_EQ(static_cast<float>(view->GetAmplitudeZoom()), 1.1f);
    EXPECT_FLOAT_EQ(static_cast<float>(view->GetAmplitude()), 1.1f);
    EXPECT_FALSE(view->HandleZoomKey(juce::KeyPress('a')));
    EXPECT_FALSE(view->HandleZoomKey(juce::KeyPress(juce::KeyPress::leftKey)));
}

TEST_F(WaveViewTest, ThresholdsSwitchTheDrawingPaths)
{
    using Path = WaveView::DrawingPath;
    struct Case
    {
        float framesPerPixel;
        Path path;
    };
    for (const Case& c :
         {Case{1000.0f, Path::PeakSummary}, Case{64.0f, Path::PeakSummary}, Case{63.9f, Path::PeakScan},
          Case{2.0f, Path::PeakScan}, Case{1.999f, Path::FrameLine}, Case{0.2f, Path::FrameLine},
          Case{0.19f, Path::FrameBars}, Case{0.025f, Path::FrameBars}})
    {
        view->SetScale(c.framesPerPixel, 1.0f);
        EXPECT_EQ(view->GetDrawingPath(), c.path) << c.framesPerPixel;
    }
}

TEST_F(WaveViewTest, TheSummaryCostsOneLookUpPerColumnAndScansReadEveryFrame)
{
    auto longSample = test::MakeWaveSine(2, 2000000, 1000.0);
    test::WaveReadProbe probe(*longSample);
    view->SetMemorySample(&probe);
    struct Case
    {
        float framesPerPixel;
        int64_t lookUps;
        int64_t frameReads;
    };
    for (const Case& c :
         {Case{1000.0f, 1001, 0}, Case{10000.0f, 200, 0}, Case{16.0f, 0, 1001 * 16}, Case{1.0f, 0, 1001}})
    {
        view->SetScale(c.framesPerPixel, 1.0f);
        probe.Reset();
        WaveViewOwnPaint(*view, view->getLocalBounds());
        EXPECT_EQ(probe.peakLookUps, c.lookUps) << c.framesPerPixel;
        EXPECT_EQ(probe.frameReads, c.frameReads) << c.framesPerPixel;
        // Unchanged clip and data: the next paint reads nothing.
        probe.Reset();
        WaveViewOwnPaint(*view, view->getLocalBounds());
        EXPECT_EQ(probe.peakLookUps + probe.frameReads, 0) << c.framesPerPixel;
    }
    view->SetMemorySample(nullptr);
}

TEST_F(WaveViewTest, ReadsStopAtTheLastFrameWhateverTheClip)
{
    auto shortSample = test::MakeWaveSine(2, 37, 10.0);
    test::WaveReadProbe probe(*shortSample);
    view->SetMemorySample(&probe);
    view->setBounds(0, 0, 2000, 120);
    for (float scale :
         {0.025f, 0.3f, 0.5f, 0.7f, 1.0f, 1.5f, 1.99f, 2.0f, 3.7f, 16.0f, 63.0f, 64.0f, 100.0f, 1000.0f})
        for (int x : {0, 5, 17, 36, 60, 1500})
        {
            view->SetScale(scale, 1.0f);
            probe.Reset();
            WaveViewOwnPaint(*view, {x, 0, 500, 120});
            EXPECT_LE(probe.highestFrameRead, 36) << scale << " from " << x;
        }
    view->SetMemorySample(nullptr);
}

TEST_F(WaveViewTest, TheDragLabelShowsTheRangeAndItsLength)
{
    view->SetSelection(10, 250);
    EXPECT_EQ(view->GetSelectionLabelText(), "[10 - 250] length: 240");
}

TEST_F(WaveViewTest, SnappingMovesToTheNextRisingZeroCrossing)
{
    view->SetSelection(3, 150);
    const int before = log.selections;
    view->SnapSelectionToZeroCrossings();
    EXPECT_EQ(Selection(), std::make_pair(100u, 200u));
    EXPECT_EQ(log.selections, before);
    view->SetSelection(9950, 9999); // no crossing left: both stay
    view->SnapSelectionToZeroCrossings();
    EXPECT_EQ(Selection(), std::make_pair(9950u, 9999u));
}

TEST_F(WaveViewTest, EditsOfTheShownSampleRepaintAndUpdateTheMarkerLength)
{
    const juce::Image before = WaveViewOwnPaint(*view, view->getLocalBounds());
    sample->InsertSilence(0, 5000);
    EXPECT_EQ(view->GetMarkerView().GetLength(), 15000.0);
    EXPECT_EQ(view->GetTimeView().GetRange().end, 15000.0);
    const juce::Image after = WaveViewOwnPaint(*view, view->getLocalBounds());
    // The first 500 columns are silence now: nothing is drawn above the first lane's centre line (45).
    const juce::Rectangle<int> aboveCentre(10, 25, 390, 15); // right of the cursor line at 0
    const int area = aboveCentre.getWidth() * aboveCentre.getHeight();
    EXPECT_LT(test::CountWavePixels(before, juce::Colours::transparentBlack, 0, aboveCentre), area / 2);
    EXPECT_EQ(test::CountWavePixels(after, juce::Colours::transparentBlack, 0, aboveCentre), area);

    view->SetSelection(9000, 12000);
    sample->Remove(0, 10000);
    EXPECT_EQ(view->GetMarkerView().GetLength(), 5000.0);
    EXPECT_EQ(Selection(), std::make_pair(5000u, 5000u));
}

TEST_F(WaveViewTest, BadInputLeavesAnEmptyView)
{
    auto empty = test::MakeWaveSample(2, 0, 44100.0f, [](uint32_t, uint32_t) { return 0.0f; });
    view->SetMemorySample(empty.get());
    EXPECT_TRUE(WaveImageIsEmpty(WaveViewOwnPaint(*view, view->getLocalBounds())));
    test::PaintWaveComponent(*view);

    auto noRate = test::MakeWaveSine(1, 1000, 50.0, 0.0f);
    view->SetMemorySample(noRate.get());
    EXPECT_TRUE(view->GetTimeView().LayoutTicks(view->GetTimeView().getLocalBounds()).empty());
    test::PaintWaveComponent(*view);

    SamplePlaybackOptions pastEnd(0, 90000);
    pastEnd.loopEnabled = true;
    pastEnd.loop = SampleLoop(SampleLoop::Forward, 5000, 90000);
    auto looped = test::MakeWaveSine(1, 1000, 50.0);
    looped->GetInfo().playbackOptions = pastEnd;
    view->SetMemorySample(looped.get());
    EXPECT_EQ(view->GetMarkerView().GetMarkers().size(), 4u);
    test::PaintWaveComponent(*view);

    auto noChannels = test::MakeWaveSample(0, 100, 44100.0f, [](uint32_t, uint32_t) { return 0.0f; });
    view->SetMemorySample(noChannels.get());
    test::PaintWaveComponent(*view);
    view->SetSelection(10, 20);
    view->SnapSelectionToZeroCrossings();
    view->SetMemorySample(nullptr);
}

TEST_F(WaveViewTest, SetSampleKeepsTheShownSampleUntilTheNewOneIsShown)
{
    test::WaveSampleFiles files;
    const Path first = files.Write("first.wav", 2, 5000);
    const Path second = files.Write("second.wav", 1, 3000);
    view->SetSample(first);
    ASSERT_TRUE(view->HasSample());
    SampleRef* reference = SampleRef::FindPooled(first);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetMemoryUsers(), 1);
    EXPECT_EQ(view->GetMemorySample(), reference->GetMemorySample());
    test::PaintWaveComponent(*view);

    // Again the same path: the pool hands back the same reference, whose sample must stay alive.
    view->SetSample(first);
    ASSERT_EQ(SampleRef::FindPooled(first), reference);
    EXPECT_EQ(reference->GetMemoryUsers(), 1);
    ASSERT_EQ(view->GetMemorySample(), reference->GetMemorySample());
    view->SetSelection(0, 4999);
    view->SnapSelectionToZeroCrossings();
    test::PaintWaveComponent(*view);

    view->SetSample(second);
    EXPECT_EQ(SampleRef::FindPooled(first), nullptr);
    ASSERT_NE(SampleRef::FindPooled(second), nullptr);
    EXPECT_EQ(view->GetMemorySample()->GetInfo().frames, 3000u);
    test::PaintWaveComponent(*view);

    const Path missing = files.Missing("missing.wav");
    view->SetSample(missing);
    EXPECT_FALSE(view->HasSample());
    EXPECT_EQ(SampleRef::FindPooled(second), nullptr);
    EXPECT_NE(SampleRef::FindPooled(missing), nullptr); // held, not loaded, until the next sample
    EXPECT_TRUE(WaveImageIsEmpty(WaveViewOwnPaint(*view, view->getLocalBounds())));
    view->SetSample(Path());
    EXPECT_EQ(SampleRef::FindPooled(missing), nullptr);

    {
        WaveView scoped(nullptr);
        scoped.SetSample(second);
        EXPECT_NE(SampleRef::FindPooled(second), nullptr);
    }
    EXPECT_EQ(SampleRef::FindPooled(second), nullptr);
}
} // namespace
} // namespace vyr
