// The multi slider: every way of changing a bar (drawing, fine adjustment, the wheel, typed text, the
// reset menu) ends in SetValue, which limits to the range and ignores bars that do not exist.
#include "Editor/WidgetTestSupport.h"

#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/MultiSlider.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <vector>

namespace tzr
{
namespace
{
using test::WidgetMouseEvent;
using vyr::MultiSlider;

const juce::ModifierKeys kMultiSliderLeft(juce::ModifierKeys::leftButtonModifier);

/** Records every ValueChanged as the bar index. */
struct MultiSliderChanges : vyr::Trackable
{
    void OnChanged(MultiSlider*, unsigned int index) { indices.push_back(index); }
    std::vector<unsigned int> indices;
};

class MultiSliderTest : public ::testing::Test
{
  protected:
    MultiSliderTest()
    {
        slider.SetNumValues(8);
        // Eight bars on 160 pixels are 20 pixels wide each, so x = 25 lies in bar 1 and x = 105 in
        // bar 5. With 120 pixels of height and a range of 0 to 1, y = 30 stands for 1 - 30/120 =
        // 0.75.
        slider.setSize(160, 120);
        // Connected last, so that nothing signalled by the set-up lands in the recorded indices.
        slider.ValueChanged.Connect(&changes, &MultiSliderChanges::OnChanged);
    }
    std::vector<double> Values() const
    {
        std::vector<double> values;
        for (unsigned int i = 0; i < slider.GetNumValues(); ++i)
            values.push_back(slider.GetValue(i));
        return values;
    }

    MultiSlider slider;
    MultiSliderChanges changes;
};

TEST_F(MultiSliderTest, SetValueLimitsToTheRangeRoundsIntegersAndIgnoresMissingBars)
{
    slider.SetValue(0, true, 2.0);
    slider.SetValue(1, true, -3.0);
    // Index 8 is the first one past the end. Neither it nor 1000 adds a bar or sends a signal, and
    // reading a missing bar gives 0.0.
    slider.SetValue(8, true, 0.5);
    slider.SetValue(1000, true, 0.5);
    EXPECT_EQ(slider.GetValue(0), 1.0);
    EXPECT_EQ(slider.GetValue(1), 0.0);
    EXPECT_EQ(slider.GetValue(8), 0.0);
    EXPECT_EQ(slider.GetNumValues(), 8u);
    EXPECT_EQ(changes.indices, (std::vector<unsigned int>{0})) << "bar 1 stayed 0: no signal";

    // The flag turns on rounding to whole numbers: 63.5 becomes 64 and 63.49 becomes 63. The last
    // argument is the default value, which Alt drawing and the reset menu write.
    slider.SetRange({0.0, 127.0}, true, 64.0);
    slider.SetValue(2, true, 63.5);
    slider.SetValue(3, true, 63.49);
    EXPECT_EQ(slider.GetValue(2), 64.0);
    EXPECT_EQ(slider.GetValue(3), 63.0);
    changes.indices.clear();
    // 64.2 is rounded to 64 before it is compared with the stored value, so this counts as no
    // change.
    slider.SetValue(2, true, 64.2);
    EXPECT_TRUE(changes.indices.empty()) << "the stored value again: nothing";
    slider.SetValue(4, false, 10.0);
    EXPECT_EQ(slider.GetValue(4), 10.0);
    EXPECT_TRUE(changes.indices.empty()) << "silent set";
}

TEST_F(MultiSliderTest, DrawingFillsSkippedBarsOnALineAndAltDrawsTheDefault)
{
    slider.mouseDown(WidgetMouseEvent(slider, kMultiSliderLeft, 25.0f, 30.0f));
    EXPECT_DOUBLE_EQ(slider.GetValue(1), 0.75);
    // The drag jumps from bar 1 at 0.75 to bar 5 at 1 - 90/120 = 0.25. The three skipped bars are
    // filled in equal steps of (0.25 - 0.75) / 4 = -0.125, which gives 0.625, 0.5 and 0.375.
    slider.mouseDrag(WidgetMouseEvent(slider, kMultiSliderLeft, 105.0f, 90.0f));
    EXPECT_EQ(Values(), (std::vector<double>{0.0, 0.75, 0.625, 0.5, 0.375, 0.25, 0.0, 0.0}));
    slider.mouseUp(WidgetMouseEvent(slider, {}, 105.0f, 90.0f));

    slider.SetRange({0.0, 1.0}, false, 0.2);
    const juce::ModifierKeys alt(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    slider.mouseDown(WidgetMouseEvent(slider, alt, 25.0f, 30.0f));
    // The same path as before, but the height is ignored and each touched bar gets 0.2. Bars 0, 6
    // and 7 remain at 0.0, which also shows that SetRange does not write the new default into
    // existing bars.
    slider.mouseDrag(WidgetMouseEvent(slider, alt, 105.0f, 90.0f));
    EXPECT_EQ(Values(), (std::vector<double>{0.0, 0.2, 0.2, 0.2, 0.2, 0.2, 0.0, 0.0}));

    slider.mouseUp(WidgetMouseEvent(slider, {}, 0.0f, 0.0f));
    slider.mouseDown(WidgetMouseEvent(slider, kMultiSliderLeft, 5.0f, -500.0f));
    EXPECT_EQ(slider.GetValue(0), 1.0) << "above the top: limited to the range";
}

TEST_F(MultiSliderTest, CtrlFineAdjustsOneBarAndTheRightButtonDrawsNothing)
{
    slider.SetValue(2, false, 0.5);
    const juce::ModifierKeys fine(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    slider.mouseDown(WidgetMouseEvent(slider, fine, 45.0f, 60.0f));
    EXPECT_EQ(slider.GetValue(2), 0.5) << "the first fine event only anchors";
    // Drawing at y = 44 would set about 0.633. Fine adjustment moves the bar only by the distance
    // from the anchor, 16 * 0.1 / 160 = 0.01, so the two modes cannot be confused.
    slider.mouseDrag(WidgetMouseEvent(slider, fine, 45.0f, 44.0f));
    EXPECT_NEAR(slider.GetValue(2), 0.5 + 16 * 0.1 / 160.0, 1e-12) << "up 16 pixels of a 160-pixel width";
    slider.mouseUp(WidgetMouseEvent(slider, {}, 45.0f, 44.0f));

    const std::vector<double> before = Values();
    // The point lies in bar 3, near the top. Had the press drawn, the bar would have jumped from 0
    // to about 0.917.
    slider.mouseDown(WidgetMouseEvent(slider, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), 65.0f,
                                      10.0f));
    EXPECT_EQ(Values(), before);
    // Closes a menu the right press may have opened, so that none stays up for the tests that
    // follow.
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F(MultiSliderTest, TheResetMenuSetsEveryBarAndADismissedMenuChangesNothing)
{
    slider.SetRange({0.0, 1.0}, false, 0.25);
    // Bar 3 is put at the default beforehand, and silently, so the reset has one bar it need not
    // change and the recorded list is still empty.
    slider.SetValue(3, false, 0.25);
    slider.SetValue(5, false, 0.9);
    const juce::PopupMenu menu = slider.CreateContextMenu();
    juce::PopupMenu::MenuItemIterator items(menu);
    ASSERT_TRUE(items.next());
    EXPECT_EQ(items.getItem().itemID, MultiSlider::kResetAllValuesItem);
    EXPECT_EQ(items.getItem().text, "Reset all values");
    EXPECT_FALSE(items.next());

    // JUCE reports 0 for a menu that was dismissed without a choice, which is why item numbers
    // must not be 0.
    slider.HandleContextMenuResult(0);
    EXPECT_EQ(slider.GetValue(5), 0.9);
    EXPECT_TRUE(changes.indices.empty());
    slider.HandleContextMenuResult(MultiSlider::kResetAllValuesItem);
    EXPECT_EQ(Values(), std::vector<double>(8, 0.25));
    EXPECT_EQ(changes.indices, (std::vector<unsigned int>{0, 1, 2, 4, 5, 6, 7})) << "bar 3 already was";
}

TEST_F(MultiSliderTest, TheWheelGoesThroughSetValueAndPassesOnWhenItCannotEdit)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 1.0f;
    slider.SetValue(0, false, 0.9);
    // A full wheel step adds 0.15 to the bar under the pointer: 0.9 + 0.15 = 1.05, cut to 1.0. The
    // step down on bar 1 starts from 0.0 and is cut at the lower end in the same way.
    slider.mouseWheelMove(WidgetMouseEvent(slider, {}, 5.0f, 5.0f), wheel);
    EXPECT_EQ(slider.GetValue(0), 1.0) << "0.9 + 0.15 is limited";
    wheel.deltaY = -1.0f;
    slider.mouseWheelMove(WidgetMouseEvent(slider, {}, 25.0f, 5.0f), wheel);
    EXPECT_EQ(slider.GetValue(1), 0.0);
    // Starting from the middle leaves room below, so an edit that slipped through would show as
    // 0.35 in the two checks that follow.
    slider.SetValue(1, false, 0.5);
    slider.mouseWheelMove(WidgetMouseEvent(slider, kMultiSliderLeft, 25.0f, 5.0f), wheel);
    EXPECT_EQ(slider.GetValue(1), 0.5) << "a held button: the parent scrolls instead";
    slider.setEnabled(false);
    slider.mouseWheelMove(WidgetMouseEvent(slider, {}, 25.0f, 5.0f), wheel);
    EXPECT_EQ(slider.GetValue(1), 0.5);
}

TEST_F(MultiSliderTest, TypedTextIsLimitedAndTextThatIsNoNumberGivesTheLowerEnd)
{
    test::WidgetTestWindow window(300, 200);
    window.Add(slider, {10, 10, 160, 120});
    // The lower end is deliberately not 0, so that "abc" giving 0.5 can be told from a plain 0.
    slider.SetRange({0.5, 10.0}, false, 1.0);
    struct Case
    {
        const char* text;
        double value;
    };
    // The cases build on one another in bar 3. Before "abc" it holds 10.0 from "99", so reading
    // 0.5 afterwards proves that a value was written.
    for (const Case& c : {Case{"4.5", 4.5}, Case{"99", 10.0}, Case{"abc", 0.5}})
    {
        slider.mouseDoubleClick(WidgetMouseEvent(slider, kMultiSliderLeft, 65.0f, 60.0f));
        juce::TextEditor* editor = slider.GetInPlaceEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 40) << "20-pixel bars: the field keeps its minimum width";
        editor->setText(c.text, false);
        // Return closes the field, and the slider lets go of it, so `editor` must not be used
        // after this call.
        slider.textEditorReturnKeyPressed(*editor);
        EXPECT_EQ(slider.GetInPlaceEditor(), nullptr);
        EXPECT_DOUBLE_EQ(slider.GetValue(3), c.value) << c.text;
    }
    slider.mouseDoubleClick(WidgetMouseEvent(slider, kMultiSliderLeft, 65.0f, 60.0f));
    ASSERT_NE(slider.GetInPlaceEditor(), nullptr);
    // 7 lies within the range and would be stored if Escape took the text over. The bar must still
    // hold the 0.5 of the last case.
    slider.GetInPlaceEditor()->setText("7", false);
    slider.textEditorEscapeKeyPressed(*slider.GetInPlaceEditor());
    EXPECT_EQ(slider.GetInPlaceEditor(), nullptr);
    EXPECT_DOUBLE_EQ(slider.GetValue(3), 0.5) << "Escape keeps the value";
}

TEST_F(MultiSliderTest, TheLookDrawsBarsFromTheZeroLine)
{
    vyr::VyrLookAndFeel look;
    slider.setLookAndFeel(&look);
    // With a range of -1 to 1 the zero line is at y = 60. Bar 0 at 1.0 fills the half above it and
    // bar 1 at -1.0 the half below, while bar 2 at 0.0 leaves its column without bar colour at y =
    // 30.
    slider.SetRange({-1.0, 1.0}, false, 0.0);
    slider.SetValue(0, false, 1.0);
    slider.SetValue(1, false, -1.0);
    const juce::Image image = slider.createComponentSnapshot(slider.getLocalBounds(), true, 1.0f);
    vyr::test::KeepTestScreenshot(image, "multi-slider");
    const juce::Colour bar(0xffeeeeee); // the scheme's bar colour
    EXPECT_EQ(image.getPixelAt(10, 30), bar) << "bar 0 rises from the middle";
    EXPECT_NE(image.getPixelAt(10, 90), bar);
    EXPECT_EQ(image.getPixelAt(30, 90), bar) << "bar 1 falls from the middle";
    EXPECT_NE(image.getPixelAt(50, 30), bar);
    // The look is a local variable and JUCE components do not own theirs, so it must be detached
    // before `look` is destroyed.
    slider.setLookAndFeel(nullptr);
}
} // namespace
} // namespace tzr
