// The auto-layout grid and the arpeggiator's step lanes on their own: cell bounds of nested boxes, step
// widths, beat shading, tie groups, and every edit of the lanes (drawing, Shift lengths, Alt, the wheel,
// typed text) limited to the lane's range.
#include "Editor/WidgetTestSupport.h"

#include "Tessorin/UI/Arp/ArpeggiatorMultiSlider.h"
#include "Tessorin/UI/Arp/AutoLayoutEditor.h"

#include <gtest/gtest.h>

#include <vector>

namespace tzr
{
namespace
{
using test::WidgetMouseEvent;

const juce::ModifierKeys kArpLayoutLeft(juce::ModifierKeys::leftButtonModifier);

// Records the step index of every signal in order, repeats included, so a test can check which
// steps were reported and also how often.
struct ArpLanesLog : vyr::Trackable
{
    void OnValue(ArpeggiatorMultiSlider*, unsigned int step) { values.push_back(step); }
    void OnLength(ArpeggiatorMultiSlider*, unsigned int step) { lengths.push_back(step); }
    std::vector<unsigned int> values;
    std::vector<unsigned int> lengths;
};

TEST(AutoLayoutBoxTest, SpansThreeAndOneShareA380PixelRootBox)
{
    vyr::Box root(juce::String(), vyr::Box::vertical, 5, 5);
    juce::Component upper, lower;
    root.Add(&upper, {-1, -1, 3, 1});
    root.Add(&lower, {-1, -1, 1, 1});
    root.setBounds(0, 0, 680, 380);
    // Four rows share 380 - 2 * 5 = 370 pixels less three gaps of 5, which makes 355 / 4 = 88.75
    // each. The upper child spans three rows and two gaps, 276.25, and the lower one starts at 5 +
    // 276.25 + 5 = 286.25. The edges are then rounded to whole pixels.
    EXPECT_EQ(upper.getBounds(), juce::Rectangle<int>(5, 5, 670, 276));
    EXPECT_EQ(lower.getBounds(), juce::Rectangle<int>(5, 286, 670, 89));
    EXPECT_EQ(root.GetRowCount(), 4u);
    EXPECT_EQ(root.GetColumnCount(), 1u);
}

TEST(AutoLayoutBoxTest, ATitledBoxInsetsFifteenAtTheTopAndFiveElsewhereWhateverItsMargin)
{
    vyr::Box titled("Title", vyr::Box::horizontal, 30, 0);
    juce::Component wide, narrow;
    titled.Add(&wide, {-1, -1, -1, 2});
    titled.Add(&narrow, {});
    EXPECT_EQ(titled.GetColumnCount(), 3u);
    EXPECT_EQ(titled.GetRowCount(), 1u);
    titled.setBounds(0, 0, 310, 120);
    // The margin of 30 passed above has no effect once there is a title. The width left is 310 -
    // 10 = 300 for three columns of 100, two of them for the wide child, and the height is 120 -
    // 15 - 5 = 100.
    EXPECT_EQ(wide.getBounds(), juce::Rectangle<int>(5, 15, 200, 100));
    EXPECT_EQ(narrow.getBounds(), juce::Rectangle<int>(205, 15, 100, 100));

    vyr::Box empty(juce::String(), vyr::Box::vertical, 5, 5);
    EXPECT_EQ(empty.GetRowCount(), 0u);
    // With no cells there is nothing to divide the area by, so the result is an empty rectangle.
    EXPECT_TRUE(empty.GetCellBounds(0).isEmpty());
}

TEST(AutoLayoutBoxTest, CellsTooSmallForTheSpacingKeepOnlyTheSpacing)
{
    vyr::Box box(juce::String(), vyr::Box::horizontal, 5, 5);
    juce::Component a, b;
    box.Add(&a, {-1, -1, 1, 2});
    box.Add(&b, {});
    box.setBounds(0, 0, 12, 8);
    // Margins leave 12 - 10 = 2 pixels, less than the two gaps of 5 between three columns, so the
    // cells shrink to 0 instead of going negative. The first child spans two cells and keeps the
    // gap between them. The height, 8 - 10, is limited to 0 in the same way.
    EXPECT_EQ(a.getWidth(), 5) << "one spacing between its two cells";
    EXPECT_EQ(b.getWidth(), 0);
    EXPECT_EQ(a.getHeight(), 0);
}

class ArpLanesTest : public ::testing::Test
{
  protected:
    // Starts from 16 untied steps of full length. The log is connected after this setup, so it
    // begins empty and holds what the test itself causes.
    ArpLanesTest()
    {
        lanes.SetNumValues(16);
        lanes.setSize(400, 200);
        for (unsigned int i = 0; i < 16; ++i)
        {
            lanes.SetState(i, 1);
            lanes.SetLength(i, false, 1.0f);
        }
        lanes.ValueChanged.Connect(&log, &ArpLanesLog::OnValue);
        lanes.LengthChanged.Connect(&log, &ArpLanesLog::OnLength);
    }

    ArpeggiatorMultiSlider lanes;
    ArpLanesLog log;
};

TEST_F(ArpLanesTest, SixteenStepsIn400PixelsAre25WideAndAFastDragDrawsALine)
{
    EXPECT_FLOAT_EQ(lanes.GetStepWidth(), 25.0f);
    lanes.mouseDown(WidgetMouseEvent(lanes, kArpLayoutLeft, 10.0f, 150.0f));
    lanes.mouseDrag(WidgetMouseEvent(lanes, kArpLayoutLeft, 90.0f, 0.0f));
    // The press at y = 150 of 200 gives 1 - 150 / 200 = 0.25 in step 0, and the drag ends at the
    // top of step 3 (90 / 25 = 3.6). Steps 1 and 2, which the mouse jumped over, get values on the
    // line between, and each step is reported once.
    EXPECT_FLOAT_EQ(lanes.GetValue(0), 0.25f);
    EXPECT_FLOAT_EQ(lanes.GetValue(1), 0.5f);
    EXPECT_FLOAT_EQ(lanes.GetValue(2), 0.75f);
    EXPECT_FLOAT_EQ(lanes.GetValue(3), 1.0f);
    EXPECT_EQ(log.values, (std::vector<unsigned int>{0, 1, 2, 3}));
    lanes.mouseUp(WidgetMouseEvent(lanes, {}, 90.0f, 0.0f));

    const juce::ModifierKeys alt(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    lanes.mouseDown(WidgetMouseEvent(lanes, alt, 30.0f, 10.0f));
    // From step 1 to step 3 with Alt held, the height is ignored: y = 10 would otherwise draw
    // 0.95.
    lanes.mouseDrag(WidgetMouseEvent(lanes, alt, 80.0f, 10.0f));
    EXPECT_EQ(lanes.GetValue(1), 0.0f);
    EXPECT_EQ(lanes.GetValue(2), 0.0f);
    EXPECT_EQ(lanes.GetValue(3), 0.0f);
    lanes.mouseUp(WidgetMouseEvent(lanes, {}, 80.0f, 10.0f));

    lanes.mouseDown(WidgetMouseEvent(lanes, kArpLayoutLeft, 300.0f, 900.0f));
    EXPECT_EQ(lanes.GetValue(12), 0.0f) << "below the bottom edge: limited";
    lanes.mouseUp(WidgetMouseEvent(lanes, {}, 300.0f, 900.0f));
    // Indices past the last step are dropped; they must not make the lanes grow.
    lanes.SetValue(16, true, 0.5f);
    lanes.SetLength(99, true, 0.5f);
    EXPECT_EQ(lanes.GetNumValues(), 16u);

    const std::vector<unsigned int> before = log.values;
    lanes.mouseDown(WidgetMouseEvent(lanes, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), 300.0f,
                                     10.0f));
    EXPECT_EQ(log.values, before) << "the right button is the owner's menu";
}

TEST_F(ArpLanesTest, AShiftDragSetsTheLengthOfTheTieGroupHeadWhereItBegan)
{
    // State 2 ties a step to the one before it, so steps 5, 6 and 7 form a group 75 pixels wide
    // that starts at x = 125.
    lanes.SetState(6, 2);
    lanes.SetState(7, 2);
    EXPECT_EQ(lanes.TieGroupLength(5), 3u);
    EXPECT_EQ(lanes.StepAt(160.0f), 5u) << "a tied step addresses its head";
    const juce::ModifierKeys shift(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    lanes.mouseDown(WidgetMouseEvent(lanes, shift, 185.0f, 50.0f));
    // The press is over step 7, yet the length belongs to the head and is measured over the whole
    // group: 60 / 75 = 0.8. The drag then reaches step 15, but the group chosen at the press stays
    // the target.
    EXPECT_FLOAT_EQ(lanes.GetLength(5), (185.0f - 125.0f) / 75.0f);
    lanes.mouseDrag(WidgetMouseEvent(lanes, shift, 390.0f, 50.0f));
    EXPECT_FLOAT_EQ(lanes.GetLength(5), 1.0f) << "limited; still step 5";
    EXPECT_EQ(log.lengths, (std::vector<unsigned int>{5, 5}));
    EXPECT_TRUE(log.values.empty());
}

TEST_F(ArpLanesTest, TheWheelAndTypedTextAreLimitedToTheLane)
{
    lanes.SetRange(-48.0, 48.0);
    lanes.SetValue(2, false, 40.0f);
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 1.0f;
    lanes.mouseWheelMove(WidgetMouseEvent(lanes, {}, 60.0f, 10.0f), wheel);
    EXPECT_FLOAT_EQ(lanes.GetValue(2), 48.0f);

    test::WidgetTestWindow window(500, 300);
    window.Add(lanes, {0, 0, 400, 200});
    struct Case
    {
        const char* text;
        float value;
    };
    // Text above the range is limited to its end, and text that is not a number counts as 0. The
    // last case therefore leaves 0 in the step, which the next text box shows as "0.00".
    for (const Case& c : {Case{"-12", -12.0f}, Case{"500", 48.0f}, Case{"abc", 0.0f}})
    {
        lanes.mouseDoubleClick(WidgetMouseEvent(lanes, kArpLayoutLeft, 60.0f, 10.0f));
        ASSERT_NE(lanes.GetTextBox(), nullptr);
        lanes.GetTextBox()->setText(c.text, false);
        // The listener method is called directly in place of a key press. The box is gone
        // afterwards, so the pointer has to be fetched again for each case.
        lanes.textEditorReturnKeyPressed(*lanes.GetTextBox());
        EXPECT_EQ(lanes.GetTextBox(), nullptr);
        EXPECT_FLOAT_EQ(lanes.GetValue(2), c.value) << c.text;
    }
    lanes.mouseDoubleClick(WidgetMouseEvent(lanes, kArpLayoutLeft, 60.0f, 10.0f));
    ASSERT_NE(lanes.GetTextBox(), nullptr);
    EXPECT_EQ(lanes.GetTextBox()->getText(), "0.00");
    lanes.GetTextBox()->setText("7", false);
    lanes.textEditorEscapeKeyPressed(*lanes.GetTextBox());
    EXPECT_FLOAT_EQ(lanes.GetValue(2), 0.0f) << "Escape changes nothing";
}

TEST_F(ArpLanesTest, TheResolutionShadesTheStepsThatStartABeatOrABar)
{
    struct Case
    {
        int resolution;
        std::vector<unsigned int> shaded;
    };
    // The resolution is an index and not a number of steps: 22 and 16 shade every fourth step, 13
    // and 19 every second one, and 10 and 0 shade none.
    const Case cases[] = {
        {22, {0, 4, 8, 12}},
        {16, {0, 4, 8, 12}},
        {13, {0, 2, 4, 6, 8, 10, 12, 14}},
        {19, {0, 2, 4, 6, 8, 10, 12, 14}},
        {10, {}},
        {0, {}},
    };
    for (const Case& c : cases)
    {
        lanes.SetResolution(c.resolution);
        std::vector<unsigned int> shaded;
        for (unsigned int i = 0; i < 16; ++i)
            if (lanes.IsShaded(i))
                shaded.push_back(i);
        EXPECT_EQ(shaded, c.shaded) << c.resolution;
    }
}

TEST_F(ArpLanesTest, APitchOfZeroDrawsALineAtHalfHeight)
{
    lanes.SetRange(-48.0, 48.0);
    lanes.SetValue(0, false, 0.0f);
    lanes.SetValue(1, false, 24.0f);
    const juce::Image image = lanes.createComponentSnapshot(lanes.getLocalBounds(), true, 1.0f);
    const juce::Colour bar(0xff69b5cd);
    // Step 0 is shaded (a bar start at "1/16"), so its line shows darkened.
    const juce::Colour line = image.getPixelAt(12, 100);
    // The line's exact colour depends on the shading, so it is compared with the background by a
    // clear difference in blue. Zero lies in the middle of -48 to 48, hence y = 100.
    EXPECT_GT(line.getBlue(), image.getPixelAt(12, 80).getBlue() + 40) << "the zero line";
    EXPECT_EQ(image.getPixelAt(12, 80), image.getPixelAt(12, 120)) << "nothing above or below it";
    // 24 lies at (24 + 48) / 96 = 0.75 of the range, so the bar in step 1 reaches from y = 100 up
    // to y = 50. y = 70 is inside it and y = 40 above it.
    EXPECT_EQ(image.getPixelAt(37, 70), bar) << "24 rises to a quarter of the height";
    EXPECT_NE(image.getPixelAt(37, 40), bar);
}
} // namespace
} // namespace tzr
