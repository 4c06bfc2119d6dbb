// The envelope editor's handles and segments: handle drags with Shift, Command, Alt and Shift + Command in
// absolute and relative editing with their limits, levels kept in range by drag and by typing (NaN and
// infinity refused), the handle menu's loop items, removal by Shift + right click; segment bending with
// its limits, Option-click, flat steps, and double-clicks at both edges.
#include "Editor/MultiEnvelopeEditorRig.h"

#include "Vyr/Modulation/AHD.h"
#include "Vyr/Modulation/MultiEnvelope.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewHandle.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewSegment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tzr
{
namespace
{
using test::EnvelopeMouse;
using test::MultiEnvelopeEditorRig;
using vyr::MultiEnvelopeViewContent;
using Mods = juce::ModifierKeys;

// Fixture for the handle and segment tests. It opens a MultiEnvelope of known scale and sends
// mouse events straight to the view's components, then reads durations, levels and curves back
// through content. DragHandle runs one whole press, drag and release, so a gesture opened on the
// press also gets its end.
class MultiEnvelopeViewHandleTest : public ::testing::Test
{
  protected:
    /** Three steps of 0.2 s to 0.2, 0.5 and 0.8 at 606 x 120 pixels: a millisecond a pixel, margin 3, so a
        level's full travel is 114 pixels. */
    MultiEnvelopeViewHandleTest() : envelope(rig.Add<vyr::MultiEnvelope>("Env"))
    {
        // The steps are set before the view opens, so the opening fit is made for 0.6 s. The width
        // less a margin on both sides is 600 pixels, giving 0.001 s a pixel.
        MultiEnvelopeEditorRig::SetSteps(envelope, {{0.2f, 0.2f}, {0.2f, 0.5f}, {0.2f, 0.8f}});
        content = rig.Open("/Env", 606, 120).GetContent();
    }

    /** Presses handle 1 with mods, drags it by (dx, dy) and releases it. */
    void DragHandle(Mods mods, float dx, float dy, int index = 1)
    {
        // The handle is looked up by index for every drag, so no reference is kept across a
        // SetSteps call.
        vyr::MultiEnvelopeViewHandle& handle = *content->GetHandle(index);
        const juce::Point<float> down(6.0f, 60.0f);
        const Mods pressed = mods.withFlags(Mods::leftButtonModifier);
        handle.mouseDown(EnvelopeMouse(handle, pressed, down));
        handle.mouseDrag(EnvelopeMouse(handle, pressed, down + juce::Point<float>(dx, dy), down));
        // The release carries the modifiers without the left button flag. The press point is
        // passed once more, so the event still tells where the drag began.
        handle.mouseUp(EnvelopeMouse(handle, mods, down + juce::Point<float>(dx, dy), down));
    }

    // Members are initialised in this order: envelope refers to an element that rig creates, so
    // rig must stay declared first.
    MultiEnvelopeEditorRig rig;
    vyr::MultiEnvelope& envelope;
    MultiEnvelopeViewContent* content = nullptr;
};

// Runs a table of drags on handle 1, with Shift + Command standing for the other editing mode
// during one drag.
TEST_F(MultiEnvelopeViewHandleTest, DragsFollowTheModifiersAndTheEditingMode)
{
    struct Case
    {
        // The first half of a row is the input: modifiers, the mode set beforehand and the drag in
        // pixels. The last three values are the results: the step's own duration, the following
        // step's duration and the level.
        const char* name;
        int mods;
        bool relative;
        float dx, dy;
        float duration, next, level;
    };
    const int shift = Mods::shiftModifier;
    const int command = Mods::commandModifier;
    const int alt = Mods::altModifier;
    // In the plain row 50 pixels are 0.05 s, so step 1 grows to 0.25 and step 2 shrinks to 0.15,
    // while 57 of 114 pixels upwards add 0.5 to the level. Shift takes a tenth: 0.005 s and 0.05.
    // Absolute editing keeps the sum of both steps at 0.4, which is therefore the longest step 1
    // can be. Relative editing leaves step 2 at 0.2.
    const Case cases[] = {
        {"plain", 0, false, 50.0f, -57.0f, 0.25f, 0.15f, 1.0f},
        {"fine", shift, false, 50.0f, -57.0f, 0.205f, 0.195f, 0.55f},
        {"level only", command, false, 50.0f, -57.0f, 0.2f, 0.2f, 1.0f},
        {"time only", alt, false, 50.0f, -57.0f, 0.25f, 0.15f, 0.5f},
        {"swapped to relative", shift | command, false, 50.0f, 0.0f, 0.25f, 0.2f, 0.5f},
        {"absolute, up to the next point", 0, false, 500.0f, 0.0f, 0.4f, 0.0f, 0.5f},
        {"absolute, down to the previous point", 0, false, -500.0f, 0.0f, 0.0f, 0.4f, 0.5f},
        {"relative", 0, true, 100.0f, 0.0f, 0.3f, 0.2f, 0.5f},
        {"relative, not below 0", 0, true, -500.0f, 0.0f, 0.0f, 0.2f, 0.5f},
        {"swapped to absolute", shift | command, true, 500.0f, 0.0f, 0.4f, 0.0f, 0.5f},
        {"level held at 0", 0, false, 0.0f, 500.0f, 0.2f, 0.2f, 0.0f},
        {"level held at 1", 0, false, 0.0f, -500.0f, 0.2f, 0.2f, 1.0f},
    };
    for (const Case& c : cases)
    {
        // Every row starts from the same steps, as the drag before it has changed durations and
        // levels.
        MultiEnvelopeEditorRig::SetSteps(envelope, {{0.2f, 0.2f}, {0.2f, 0.5f}, {0.2f, 0.8f}});
        // The menu item flips the mode, so it is chosen only when the current mode differs from
        // the row's. Choosing it for each row would undo the mode on consecutive relative rows.
        if (content->IsRelativeSegmentMode() != c.relative)
            content->HandleMenuResult(MultiEnvelopeViewContent::kRelativeSegmentMode);
        DragHandle(Mods(c.mods), c.dx, c.dy);
        EXPECT_NEAR(content->GetDuration(1), c.duration, 1e-5f) << c.name;
        EXPECT_NEAR(content->GetDuration(2), c.next, 1e-5f) << c.name;
        EXPECT_NEAR(content->GetLevel(1), c.level, 1e-5f) << c.name;
        // The counts run on over the whole table, so a gesture left open shows at the first row
        // that leaves it.
        EXPECT_EQ(rig.gestures.begun, rig.gestures.ended) << c.name << ": mouse-up ends every gesture";
    }
}

// Uses an AHD, whose level at handle 1 is fixed. With Command held as well neither axis may move,
// although the drag goes 40 pixels both ways.
TEST_F(MultiEnvelopeViewHandleTest, ALevelThatIsNotEditableDoesNotMove)
{
    rig.Add<vyr::AHD>("Ahd");
    MultiEnvelopeViewContent& fixed = *rig.Open("/Ahd", 606, 120).GetContent();
    vyr::MultiEnvelopeViewHandle& handle = *fixed.GetHandle(1);
    const float level = fixed.GetLevel(1);
    const float duration = fixed.GetDuration(1);
    const juce::Point<float> down(6.0f, 60.0f);
    const Mods pressed = Mods(Mods::commandModifier | Mods::leftButtonModifier);
    handle.mouseDown(EnvelopeMouse(handle, pressed, down));
    // The cursor is read between press and release, as the press chooses it. A fixed level must
    // not show the up-down cursor.
    EXPECT_NE(handle.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::UpDownResizeCursor));
    handle.mouseDrag(EnvelopeMouse(handle, pressed, down + juce::Point<float>(40.0f, -40.0f), down));
    handle.mouseUp(EnvelopeMouse(handle, Mods(Mods::commandModifier), down));
    // Compared exactly rather than within a tolerance: the values must be untouched, not merely
    // close.
    EXPECT_EQ(fixed.GetLevel(1), level);
    EXPECT_EQ(fixed.GetDuration(1), duration) << "Command holds the time";
}

// Checks the cursor over a press and release with Shift, then the lower level limit once the
// envelope is bipolar.
TEST_F(MultiEnvelopeViewHandleTest, ShiftHidesTheCursorAndBipolarLevelsReachMinusOne)
{
    vyr::MultiEnvelopeViewHandle& handle = *content->GetHandle(1);
    handle.mouseDown(
        EnvelopeMouse(handle, Mods(Mods::shiftModifier | Mods::leftButtonModifier), {6.0f, 60.0f}));
    EXPECT_EQ(handle.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NoCursor));
    handle.mouseUp(EnvelopeMouse(handle, Mods(Mods::shiftModifier), {6.0f, 60.0f}));
    EXPECT_EQ(handle.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));

    envelope.SetParameter(vyr::MultiPointEnvelope::GetParameterIds().bipolar, true);
    // Called directly instead of waiting for the message loop, so the content knows of the bipolar
    // setting before the drag.
    content->handleAsyncUpdate();
    ASSERT_TRUE(content->IsBipolar());
    // 1000 pixels are far more than the full travel, so the level must stop at the limit, now -1
    // instead of 0.
    DragHandle(Mods(), 0.0f, 1000.0f);
    EXPECT_FLOAT_EQ(content->GetLevel(1), -1.0f);
}

// Checks ParseLevel by itself, then the text box opened by a double-click and closed with Return
// or Escape.
TEST_F(MultiEnvelopeViewHandleTest, TypedLevelsAreClampedAndNonNumbersAreRefused)
{
    vyr::MultiEnvelopeViewHandle& handle = *content->GetHandle(1);
    struct Case
    {
        const char* text;
        // An empty optional means the text is refused, which is different from a level of 0.
        std::optional<float> level;
    };
    // The envelope is not bipolar here, so numbers are clamped to 0 to 1. Text without a number
    // reads as 0 and is accepted. 1e999 is too large for a floating point number and counts as
    // infinity, so it is refused where 2 is clamped.
    for (const Case& c : {Case{"0.7", 0.7f},
                          {"2", 1.0f},
                          {"-3", 0.0f},
                          {"abc", 0.0f},
                          {"nan", std::nullopt},
                          {"inf", std::nullopt},
                          {"-inf", std::nullopt},
                          {"1e999", std::nullopt}})
        EXPECT_EQ(handle.ParseLevel(c.text), c.level) << c.text;

    handle.mouseDoubleClick(EnvelopeMouse(handle, Mods(Mods::leftButtonModifier), {6.0f, 60.0f}));
    juce::TextEditor* editor = handle.GetLevelEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getName(), "EditTextBox");
    EXPECT_GE(editor->getWidth(), 80);
    editor->setText("0.65");
    // Return closes the box, so the editor pointer must not be used after this call.
    handle.textEditorReturnKeyPressed(*editor);
    EXPECT_EQ(handle.GetLevelEditor(), nullptr);
    EXPECT_FLOAT_EQ(content->GetLevel(1), 0.65f);
    // The view's level is checked first. The pending parameters are then applied so that the
    // envelope's own point can be checked too.
    envelope.ApplyPendingParameters();
    EXPECT_FLOAT_EQ(envelope.GetPoints()[1].level, 0.65f);
    EXPECT_EQ(rig.gestures.begun, rig.gestures.ended);

    handle.mouseDoubleClick(EnvelopeMouse(handle, Mods(Mods::leftButtonModifier), {6.0f, 60.0f}));
    ASSERT_NE(handle.GetLevelEditor(), nullptr);
    handle.GetLevelEditor()->setText("nan");
    handle.textEditorReturnKeyPressed(*handle.GetLevelEditor());
    EXPECT_FLOAT_EQ(content->GetLevel(1), 0.65f) << "NaN changes nothing";

    handle.mouseDoubleClick(EnvelopeMouse(handle, Mods(Mods::leftButtonModifier), {6.0f, 60.0f}));
    handle.GetLevelEditor()->setText("0.1");
    handle.textEditorEscapeKeyPressed(*handle.GetLevelEditor());
    EXPECT_EQ(handle.GetLevelEditor(), nullptr);
    EXPECT_FLOAT_EQ(content->GetLevel(1), 0.65f) << "Escape applies nothing";
}

// Reads the menus as lists of item ids, with and without a loop, then applies items by calling
// HandleMenuResult without showing a menu.
TEST_F(MultiEnvelopeViewHandleTest, TheMenuOffersLoopItemsOnlyOnTheirSideOfTheLoop)
{
    MultiEnvelopeEditorRig::SetSteps(envelope, {{0.1f, 0.2f}, {0.1f, 0.5f}, {0.1f, 0.8f}, {0.1f, 0.1f}});
    const auto items = [this](int index)
    {
        std::vector<int> ids;
        // The menu is kept in a local because the iterator refers to it. Entries without a
        // positive id, such as separators, are left out.
        juce::PopupMenu menu = content->GetHandle(index)->BuildMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().itemID > 0)
                ids.push_back(it.getItem().itemID);
        return ids;
    };
    EXPECT_EQ(items(0), (std::vector<int>{1})) << "no loop";
    {
        // Both ends of the loop change under one hold of the lock, so nobody else taking it sees
        // the new start with the old end.
        const vyr::ScopedRecursiveLock lock(envelope.GetLock());
        envelope.SetLoopStart(1);
        envelope.SetLoopEnd(2);
    }
    // With the loop on 1 to 2, handle 0 lies before it and handle 3 behind it, so each gets one
    // loop item. Handle 1, on the loop's start, gets both.
    EXPECT_EQ(items(0), (std::vector<int>{1, 2}));
    EXPECT_EQ(items(1), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(items(3), (std::vector<int>{1, 3}));
    content->GetHandle(3)->HandleMenuResult(vyr::MultiEnvelopeViewHandle::kSetLoopEnd);
    EXPECT_EQ(envelope.GetLoopEnd(), 3);
    content->GetHandle(0)->HandleMenuResult(vyr::MultiEnvelopeViewHandle::kSetLoopStart);
    EXPECT_EQ(envelope.GetLoopStart(), 0);

    // Shift + right click removes the point, its duration going to the next.
    vyr::MultiEnvelopeViewHandle& handle = *content->GetHandle(1);
    // The press alone removes the point, so no release follows and the handle is not used again.
    // Step 1's 0.1 s joins step 2's, giving 0.2.
    handle.mouseDown(
        EnvelopeMouse(handle, Mods(Mods::shiftModifier | Mods::rightButtonModifier), {6.0f, 60.0f}));
    EXPECT_EQ(MultiEnvelopeEditorRig::ElementDurations(envelope), (std::vector<float>{0.1f, 0.2f, 0.1f}));

    rig.Add<vyr::AHD>("Ahd");
    MultiEnvelopeViewContent& fixed = *rig.Open("/Ahd").GetContent();
    EXPECT_EQ(fixed.GetHandle(1)->BuildMenu().getNumItems(), 0) << "a fixed shape has no handle menu";
}

// Follows one segment's curve through a series of drags, each starting from the curve the last one
// left, so their order matters.
TEST_F(MultiEnvelopeViewHandleTest, SegmentsBendWithinTheLimitsAndResetWithOption)
{
    vyr::MultiEnvelopeViewSegment& rising = *content->GetSegment(1);
    const auto drag = [](vyr::MultiEnvelopeViewSegment& segment, Mods mods, float dy)
    {
        const juce::Point<float> down(50.0f, 60.0f);
        const Mods pressed = mods.withFlags(Mods::leftButtonModifier);
        segment.mouseDown(EnvelopeMouse(segment, pressed, down));
        segment.mouseDrag(EnvelopeMouse(segment, pressed, down + juce::Point<float>(0.0f, dy), down));
        segment.mouseUp(EnvelopeMouse(segment, mods, down + juce::Point<float>(0.0f, dy), down));
    };
    // The drag moves the curve's atanh by 1/120 a pixel: 60 pixels from 0 give tanh(0.5), about
    // 0.46. With Shift the same way adds 0.05, so -0.5 becomes -0.45 and the curve about -0.42.
    drag(rising, Mods(), 60.0f);
    EXPECT_NEAR(content->GetCurve(1), std::tanh(0.5f), 1e-5f) << "a rising step bends up by dragging down";
    drag(rising, Mods(), 100000.0f);
    // The limit stays short of 1, where atanh has no finite value.
    EXPECT_FLOAT_EQ(content->GetCurve(1), 0.9999f);
    drag(rising, Mods(Mods::altModifier), 0.0f);
    EXPECT_FLOAT_EQ(content->GetCurve(1), 0.0f) << "Option-click makes it linear";
    drag(rising, Mods(Mods::altModifier), -60.0f);
    EXPECT_NEAR(content->GetCurve(1), std::tanh(-0.5f), 1e-5f) << "and the drag starts from linear";
    drag(rising, Mods(Mods::shiftModifier), 60.0f);
    EXPECT_NEAR(content->GetCurve(1), std::tanh(std::atanh(std::tanh(-0.5f)) + 0.05f), 1e-5f) << "fine";

    // Step 1 now starts and ends at 0.5. The segment is fetched again after SetSteps rather than
    // used through the earlier reference.
    MultiEnvelopeEditorRig::SetSteps(envelope, {{0.2f, 0.5f}, {0.2f, 0.5f}, {0.2f, 0.8f}});
    drag(*content->GetSegment(1), Mods(), 60.0f);
    EXPECT_FLOAT_EQ(content->GetCurve(1), 0.0f) << "a flat step does not bend";
    content->GetSegment(1)->BuildPath(0, content->GetSegment(1)->getWidth());
    const juce::Rectangle<float> flat = content->GetSegment(1)->GetCurvePath().getBounds();
    EXPECT_EQ(flat.getHeight(), 0.0f) << "and is drawn straight";
}

// Checks both edges and the middle of a segment. An insertion puts the new step before the one
// clicked, which moves the later indices up by one.
TEST_F(MultiEnvelopeViewHandleTest, DoubleClicksOnASegmentInsertAtItsLeftEdgeButNotOnItsPoint)
{
    vyr::MultiEnvelopeViewSegment& segment = *content->GetSegment(1);
    segment.mouseDoubleClick(EnvelopeMouse(segment, Mods(Mods::leftButtonModifier), {0.0f, 60.0f}));
    ASSERT_EQ(content->GetNumSteps(), 4);
    EXPECT_FLOAT_EQ(content->GetDuration(1), 0.0f);
    EXPECT_FLOAT_EQ(content->GetLevel(1), 0.2f) << "the previous point's level";

    // The step to 0.8 was number 2 and is number 3 since the insertion, so it is looked up afresh.
    vyr::MultiEnvelopeViewSegment& last = *content->GetSegment(3);
    last.mouseDoubleClick(
        EnvelopeMouse(last, Mods(Mods::leftButtonModifier), {static_cast<float>(last.getWidth()), 60.0f}));
    EXPECT_EQ(content->GetNumSteps(), 4) << "the far edge is the step's own point";
    last.mouseDoubleClick(EnvelopeMouse(last, Mods(Mods::leftButtonModifier),
                                        {static_cast<float>(last.getWidth()) / 2.0f, 60.0f}));
    ASSERT_EQ(content->GetNumSteps(), 5);
    // Halfway from 0.5 to 0.8 is 0.65. The tolerance leaves room for a click that falls on a pixel
    // beside the exact middle.
    EXPECT_NEAR(content->GetLevel(3), 0.65f, 0.01f) << "on the straight line";
}
} // namespace
} // namespace tzr
