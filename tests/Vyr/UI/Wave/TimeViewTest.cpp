// The ruler of the wave views: steps, labels, bars and beats, the unit menu and undefined ranges.
#include "Vyr/UI/Wave/WaveTestSupport.h"

#include "Vyr/UI/Wave/TimeView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vyr
{
namespace
{
// Counts the emissions of formatChanged, so a test can tell a real change of unit from a call that
// leaves it alone.
struct TimeViewFormatLog : Trackable
{
    int changes = 0;
    void OnChanged() { ++changes; }
};

// Keeps the layout order but drops ticks without text, so an index into the result is not a tick
// index: a label on tick 5 can be entry 1.
std::vector<juce::String> TimeViewLabels(const std::vector<TimeView::Tick>& ticks)
{
    std::vector<juce::String> labels;
    for (const TimeView::Tick& tick : ticks)
        if (tick.label.isNotEmpty())
            labels.push_back(tick.label);
    return labels;
}

// The ruler under test is 200 by 20 pixels, in 4/4 at 120 beats per minute and 44100 Hz. SetRange
// supplies the visible span in a given unit, SetDisplayFormat picks the unit shown, and
// LayoutTicks turns both into ticks. Expected positions follow from the width of 200, expected
// tick lengths from the height of 20.
class TimeViewTest : public ::testing::Test
{
  protected:
    TimeViewTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        ruler.setSize(200, 20);
    }
    // The default is cleared before lookAndFeel is destroyed, since members are destroyed after
    // this body.
    ~TimeViewTest() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    /** Whether the ruler draws nothing but its background. */
    bool DrawsOnlyBackground()
    {
        const juce::Image image = test::PaintWaveComponent(ruler);
        const juce::Colour background = lookAndFeel.findColour(VyrLookAndFeel::timeRulerBackgroundColourId);
        // With tolerance 0 the count equals the image area only if every pixel is exactly the
        // background, so a single tick or blended text pixel makes this false.
        return test::CountWavePixels(image, background, 0) == image.getWidth() * image.getHeight();
    }

    VyrLookAndFeel lookAndFeel;
    TimeView ruler{TimeSignature{4, 4, 120.0}, 44100.0};
};

TEST_F(TimeViewTest, AFreshRulerDrawsOnlyItsBackground)
{
    // No range has been set yet, so there is nothing to place ticks on.
    EXPECT_TRUE(ruler.LayoutTicks(ruler.getLocalBounds()).empty());
    EXPECT_TRUE(DrawsOnlyBackground());
    ruler.SetRange(TimeView::kSamples, TimeRange{0.0, 44100.0});
    EXPECT_FALSE(ruler.LayoutTicks(ruler.getLocalBounds()).empty());
    EXPECT_FALSE(DrawsOnlyBackground());
}

TEST_F(TimeViewTest, ChoosingTheCurrentUnitEmitsNothing)
{
    TimeViewFormatLog log;
    ruler.formatChanged.Connect(&log, &TimeViewFormatLog::OnChanged);
    ruler.FormatMenuFinished(TimeView::kMenuSeconds);
    // JUCE reports 0 when a popup menu is dismissed without a choice, so it must leave the unit as
    // it is.
    ruler.FormatMenuFinished(0);
    EXPECT_EQ(log.changes, 0);
    ruler.FormatMenuFinished(TimeView::kMenuSamples);
    EXPECT_EQ(log.changes, 1);
    EXPECT_EQ(ruler.GetDisplayFormat(), TimeView::kSamples);
    ruler.SetDisplayFormat(TimeView::kSamples);
    // 7 is not a unit of the ruler; it must change neither the format nor the count.
    ruler.SetDisplayFormat(7);
    EXPECT_EQ(log.changes, 1);
    EXPECT_EQ(ruler.GetDisplayFormat(), TimeView::kSamples);

    const juce::PopupMenu menu = ruler.BuildFormatMenu();
    juce::PopupMenu::MenuItemIterator items(menu);
    std::vector<juce::String> texts;
    // The iterator starts before the first item, so next() has to run before getItem(). Each entry
    // is written as text=id with a star if ticked, which checks order, ids and the tick mark in
    // one comparison.
    while (items.next())
        texts.push_back(items.getItem().text + "=" + juce::String(items.getItem().itemID) +
                        (items.getItem().isTicked ? "*" : ""));
    EXPECT_EQ(texts, (std::vector<juce::String>{"Samples=3*", "Beats=2", "Seconds=1"}));
}

TEST_F(TimeViewTest, SampleStepsArePowersOfTenAtLeastTenPixelsApart)
{
    // The arguments are pixels per unit and the least gap in pixels. At 2 pixels per unit a step
    // of 1 spans only 2 pixels, so 10 is chosen, spanning 20. At 200 pixels per unit 0.1 is
    // enough, again 20 pixels.
    EXPECT_DOUBLE_EQ(TimeView::StepFor(2.0, 10), 10.0);
    EXPECT_DOUBLE_EQ(TimeView::StepFor(20.0, 10), 1.0);
    EXPECT_NEAR(TimeView::StepFor(200.0, 10), 0.1, 1e-12);

    // 2 pixels per sample: a tick every 10 samples (20 pixels), labels every 5 ticks.
    ruler.SetDisplayFormat(TimeView::kSamples);
    ruler.SetRange(TimeView::kSamples, TimeRange{0.0, 100.0});
    std::vector<TimeView::Tick> ticks = ruler.LayoutTicks(ruler.getLocalBounds());
    // Ticks stand at 0, 10 and so on up to 90; the one at 100 would fall on pixel 200, just
    // outside the width.
    ASSERT_EQ(ticks.size(), 10u);
    EXPECT_EQ(ticks[1].lineX, 20);
    // At height 20 integer division gives three lengths: 15 for tick 0, 6 for tick 5 and 5 for the
    // ticks between.
    EXPECT_EQ(ticks[0].length, 20 * 3 / 4);
    EXPECT_EQ(ticks[5].length, 20 / 3);
    EXPECT_EQ(ticks[1].length, 20 / 4);
    EXPECT_EQ(TimeViewLabels(ticks), (std::vector<juce::String>{"0", "50"}));

    // 200 pixels per sample: steps of 0.1, labels repeat the integer part.
    ruler.SetRange(TimeView::kSamples, TimeRange{0.0, 1.0});
    ticks = ruler.LayoutTicks(ruler.getLocalBounds());
    ASSERT_EQ(ticks.size(), 10u);
    EXPECT_EQ(ticks[1].lineX, 20);
    EXPECT_EQ(TimeViewLabels(ticks), (std::vector<juce::String>{"0", "0"}));

    // Only the ticks within the clip.
    ruler.SetRange(TimeView::kSamples, TimeRange{0.0, 100.0});
    // The clip spans x from 50 to 110 and ticks are 20 pixels apart. The layout starts at the last
    // tick before the left edge, 40, and ends at 100 because 120 lies beyond the right edge.
    ticks = ruler.LayoutTicks({50, 0, 60, 20});
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().lineX, 40);
    EXPECT_EQ(ticks.back().lineX, 100);
}

TEST_F(TimeViewTest, SecondsUseTheFewestDecimalsThatShowTheValue)
{
    EXPECT_EQ(TimeView::SecondsLabel(0.0), "0");
    EXPECT_EQ(TimeView::SecondsLabel(2.0), "2");
    EXPECT_EQ(TimeView::SecondsLabel(0.5), "0.5");
    EXPECT_EQ(TimeView::SecondsLabel(0.25), "0.25");
    EXPECT_EQ(TimeView::SecondsLabel(2.125), "2.125");
    EXPECT_EQ(TimeView::SecondsLabel(0.0005), "0.0005");
    // This is the double that 0.1 + 0.2 yields; such rounding noise must not add digits to a
    // label.
    EXPECT_EQ(TimeView::SecondsLabel(0.30000000000000004), "0.3");

    // One second of 44.1 kHz over 200 pixels: steps of 0.1 s, labels at 0 and 0.5.
    ruler.SetRange(TimeView::kSamples, TimeRange{0.0, 44100.0});
    EXPECT_EQ(TimeViewLabels(ruler.LayoutTicks(ruler.getLocalBounds())),
              (std::vector<juce::String>{"0", "0.5"}));
}

TEST_F(TimeViewTest, InSevenEightBeatsOneToFourAreLabelled)
{
    // The range counts quarter notes, so a 7/8 bar is 7 * 4 / 8 = 3.5 long and its fourth label
    // covers only half a beat.
    ruler.SetTimeSignature(TimeSignature{7, 8, 120.0});
    ruler.SetDisplayFormat(TimeView::kBeats);
    // 10 beats over 200 pixels: 20 pixels per beat, two ticks per beat.
    ruler.SetRange(TimeView::kBeats, TimeRange{0.0, 10.0});
    const std::vector<TimeView::Tick> ticks = ruler.LayoutTicks(ruler.getLocalBounds());
    const std::vector<juce::String> labels = TimeViewLabels(ticks);
    // Guards the begin() + 8 below, which would be undefined on a shorter list.
    ASSERT_GE(labels.size(), 8u);
    EXPECT_EQ(std::vector<juce::String>(labels.begin(), labels.begin() + 8),
              (std::vector<juce::String>{"1.1", "1.2", "1.3", "1.4", "2.1", "2.2", "2.3", "2.4"}));
    // The fourth beat's second tick lies at 3.5 beats, where the second bar starts.
    EXPECT_DOUBLE_EQ(ticks[7].x, 3.5 * 20.0);
    // With two ticks per beat, ticks 6 and 7 belong to the fourth beat and tick 8 opens the second
    // bar, so 7 and 8 share one position.
    EXPECT_DOUBLE_EQ(ticks[8].x, 3.5 * 20.0);
    EXPECT_EQ(ticks[8].label, "2.1");
    EXPECT_EQ(ticks[0].length, 20 / 4);
    EXPECT_EQ(ticks[1].length, 20 / 3);
}

TEST_F(TimeViewTest, BeatsGetOneTwoOrFourTicksAndCloseLabelsAreDropped)
{
    EXPECT_EQ(TimeView::SubdivisionsFor(8.0, 10), 1);
    EXPECT_EQ(TimeView::SubdivisionsFor(10.0, 10), 1);
    // Two ticks in 15 pixels are 7.5 apart, so the second argument is not a least gap between
    // subdivided ticks. The count stays at four even for a beat 400 pixels wide.
    EXPECT_EQ(TimeView::SubdivisionsFor(15.0, 10), 2);
    EXPECT_EQ(TimeView::SubdivisionsFor(20.0, 10), 2);
    EXPECT_EQ(TimeView::SubdivisionsFor(25.0, 10), 4);
    EXPECT_EQ(TimeView::SubdivisionsFor(400.0, 10), 4);

    // 6 pixels per beat: one tick per beat, a label on every other beat.
    ruler.SetDisplayFormat(TimeView::kBeats);
    ruler.SetRange(TimeView::kBeats, TimeRange{0.0, 200.0 / 6.0});
    const std::vector<TimeView::Tick> ticks = ruler.LayoutTicks(ruler.getLocalBounds());
    const std::vector<juce::String> labels = TimeViewLabels(ticks);
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(std::vector<juce::String>(labels.begin(), labels.begin() + 3),
              (std::vector<juce::String>{"1.1", "1.3", "2.1"}));
    // Beat 1.2 still has its tick at 6 pixels; only its label is dropped.
    EXPECT_DOUBLE_EQ(ticks[1].x, 6.0);
}

TEST_F(TimeViewTest, RangesConvertBetweenUnits)
{
    ruler.SetRange(TimeView::kSamples, TimeRange{0.0, 88200.0});
    double start = 0.0;
    double end = 0.0;
    // The results arrive through the reference arguments, and the assertion stops the test if no
    // range could be given.
    ASSERT_TRUE(ruler.GetDisplayRange(start, end));
    EXPECT_DOUBLE_EQ(end, 2.0);
    ruler.SetDisplayFormat(TimeView::kBeats);
    ASSERT_TRUE(ruler.GetDisplayRange(start, end));
    EXPECT_DOUBLE_EQ(end, 4.0); // two seconds at 120 beats per minute
    // Going back to samples must return the original end exactly, so switching units does not wear
    // down the range.
    ruler.SetDisplayFormat(TimeView::kSamples);
    ASSERT_TRUE(ruler.GetDisplayRange(start, end));
    EXPECT_DOUBLE_EQ(end, 88200.0);
}

TEST_F(TimeViewTest, AnUndefinedRangeDrawsOnlyTheBackground)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        int format;
        TimeSignature signature;
        double rate;
        TimeRange range;
    };
    // Each case spoils one input and keeps the others valid. The format is chosen so that the
    // spoiled value matters: the rate for seconds, the time signature for beats, and the range
    // itself for samples.
    const Case cases[] = {
        {"sample rate 0", TimeView::kSeconds, {4, 4, 120.0}, 0.0, {0.0, 1000.0}},
        {"tempo 0", TimeView::kBeats, {4, 4, 0.0}, 44100.0, {0.0, 1000.0}},
        {"denominator 0", TimeView::kBeats, {4, 0, 120.0}, 44100.0, {0.0, 1000.0}},
        {"numerator 0", TimeView::kBeats, {0, 4, 120.0}, 44100.0, {0.0, 1000.0}},
        {"rate not a number", TimeView::kSeconds, {4, 4, 120.0}, nan, {0.0, 1000.0}},
        {"end infinite", TimeView::kSamples, {4, 4, 120.0}, 44100.0, {0.0, inf}},
        {"empty sample", TimeView::kSamples, {4, 4, 120.0}, 44100.0, {0.0, 0.0}},
    };
    for (const Case& c : cases)
    {
        // A new view for each case keeps a range or format from carrying over into the next.
        TimeView view(c.signature, c.rate);
        view.setSize(200, 20);
        view.SetDisplayFormat(c.format);
        view.SetRange(TimeView::kSamples, c.range);
        EXPECT_TRUE(view.LayoutTicks(view.getLocalBounds()).empty()) << c.name;
        const juce::Image image = test::PaintWaveComponent(view);
        const juce::Colour background = lookAndFeel.findColour(VyrLookAndFeel::timeRulerBackgroundColourId);
        EXPECT_EQ(test::CountWavePixels(image, background, 0), 200 * 20) << c.name;
    }
}
} // namespace
} // namespace vyr
