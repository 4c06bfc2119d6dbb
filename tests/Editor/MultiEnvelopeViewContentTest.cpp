// The envelope editor's surface: where clicks add points and where they are refused, removal with and
// without merging, snapping and the grid settings, the fixed shapes' editable values, wheel zoom limits
// (a zero-length envelope and a view too narrow for its margins included), the value messages and grid
// labels, the edit gestures, the loop menu and Complexify.
#include "Editor/MultiEnvelopeEditorRig.h"

#include "Vyr/Engine/Elements/ElementProperty.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Modulation/AHD.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/MultiEnvelope.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeColours.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewSegment.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewText.h"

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

// Gives a test a fresh engine with one free envelope at "/Env" and drives the editor through its
// surface, as a user or the host would. Most checks read both sides, the editor's steps and the
// element's points, because an edit that changes one without the other leaves the display wrong.
class MultiEnvelopeViewContentTest : public ::testing::Test
{
  protected:
    /** Three steps of 0.1, 0.2 and 0.2 s at 506 pixels: one millisecond a pixel, the margin 3. */
    MultiEnvelopeViewContentTest() : envelope(rig.Add<vyr::MultiEnvelope>("Env"))
    {
        // SetSteps also clears the loop and the release, so the tests start from plain steps.
        // Durations add up: the points lie at 0.1, 0.3 and 0.5 s.
        MultiEnvelopeEditorRig::SetSteps(envelope, {{0.1f, 0.5f}, {0.2f, 1.0f}, {0.2f, 0.0f}});
    }

    // The returned reference belongs to a view that the rig keeps until its own destruction.
    // Calling this again adds a second editor on the same envelope and leaves the earlier one open
    // and valid.
    MultiEnvelopeViewContent& Open(int width = 506, int height = 120)
    {
        return *rig.Open("/Env", width, height).GetContent();
    }
    static std::string Text(const vyr::String& text) { return text.CStr(); }

    // Must stay declared before envelope: members are initialised in declaration order, and
    // envelope is bound to an element that rig.Add creates.
    MultiEnvelopeEditorRig rig;
    vyr::MultiEnvelope& envelope;
};

// The clicks build on each other, so the indices shift as steps are added: after the first
// insertion the original step 0 is step 1.
TEST_F(MultiEnvelopeViewContentTest, ClicksSplitOrAppendStepsExceptOnAPointOrBySeparateRules)
{
    MultiEnvelopeViewContent& content = Open();
    // 0.5 s over 506 - 2 * 3 = 500 pixels. The x positions below are worked out from this scale, x
    // = 3 + seconds / 0.001, so the test stops here if it differs.
    ASSERT_FLOAT_EQ(content.GetSecondsPerPixel(), 0.001f);

    // Left of the margin: a zero-length step at the start.
    content.mouseDoubleClick(EnvelopeMouse(content, {}, {1.0f, 60.0f}));
    // The new step takes index 0 and no time, so the total stays 0.5 s and the scale, with the
    // pixel positions that follow, still holds.
    ASSERT_EQ(content.GetNumSteps(), 4);
    EXPECT_FLOAT_EQ(content.GetDuration(0), 0.0f);
    EXPECT_FLOAT_EQ(content.GetDuration(1), 0.1f);
    EXPECT_EQ(MultiEnvelopeEditorRig::ElementDurations(envelope), MultiEnvelopeEditorRig::Durations(content));

    // Exactly on point 1 (at 0.1 s, x 103): the offset equals the step's duration, nothing is inserted.
    content.mouseDoubleClick(EnvelopeMouse(content, {}, {103.0f, 60.0f}));
    EXPECT_EQ(content.GetNumSteps(), 4);

    // Inside step 2: split at the click, level from y.
    content.mouseDown(EnvelopeMouse(content, juce::ModifierKeys::shiftModifier, {153.0f, 3.0f}));
    // x 153 is 0.15 s, which is 0.05 s into the 0.2 s step that starts at 0.1 s. The split gives
    // 0.05 and 0.15 s and leaves later points where they were.
    ASSERT_EQ(content.GetNumSteps(), 5);
    EXPECT_NEAR(content.GetDuration(2), 0.05f, 1e-5f);
    EXPECT_NEAR(content.GetDuration(3), 0.15f, 1e-5f);
    // y 3 is the top margin, which stands for level 1; y 117, 3 pixels above the bottom of the
    // 120, stands for level 0 in the append below.
    EXPECT_FLOAT_EQ(content.GetLevel(2), 1.0f);

    // Right of the last point: appended.
    content.mouseDoubleClick(EnvelopeMouse(content, {}, {504.0f, 117.0f}));
    // x 504 is 0.501 s, 0.001 s beyond the last point at 0.5 s, and that excess becomes the
    // duration of the new step.
    ASSERT_EQ(content.GetNumSteps(), 6);
    EXPECT_NEAR(content.GetDuration(5), 0.001f, 1e-5f);
    EXPECT_FLOAT_EQ(content.GetLevel(5), 0.0f);
    // Shift with a plain press inserted a point above, so the right button is what makes the
    // difference here.
    content.mouseDown(
        EnvelopeMouse(content, juce::ModifierKeys::shiftModifier | juce::ModifierKeys::rightButtonModifier,
                      {300.0f, 60.0f}));
    EXPECT_EQ(content.GetNumSteps(), 6) << "a pop-up click adds nothing";
    EXPECT_EQ(MultiEnvelopeEditorRig::ElementDurations(envelope), MultiEnvelopeEditorRig::Durations(content));
}

// An Alt-drag draws the line; the points it passes over are replaced when the mouse is released.
TEST_F(MultiEnvelopeViewContentTest, APolyLineReplacesThePointsItSpansAndKeepsTheOthers)
{
    MultiEnvelopeViewContent& content = Open();
    const juce::ModifierKeys alt =
        juce::ModifierKeys(juce::ModifierKeys::altModifier).withFlags(juce::ModifierKeys::leftButtonModifier);
    // The line starts at x 153, 0.15 s, and ends at x 353, 0.35 s, both at level 1. The drags
    // between them arrive 10 pixels apart, like the moves of a real mouse.
    content.mouseDown(EnvelopeMouse(content, alt, {153.0f, 3.0f}));
    for (float x = 160.0f; x < 353.0f; x += 10.0f)
        content.mouseDrag(EnvelopeMouse(content, alt, {x, 3.0f}, {153.0f, 3.0f}));
    content.mouseUp(EnvelopeMouse(content, juce::ModifierKeys(juce::ModifierKeys::altModifier),
                                  {353.0f, 3.0f}, {153.0f, 3.0f}));
    // Points at 0.1 and 0.5 s stay; the one at 0.3 s inside the line goes; the straight line keeps its ends.
    ASSERT_EQ(envelope.GetNumPoints(), 4);
    // Points at 0.1, 0.15, 0.35 and 0.5 s, written as the differences between neighbours. They
    // still add up to 0.5 s, so the last point has not moved.
    const std::vector<float> expected{0.1f, 0.05f, 0.2f, 0.15f};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(envelope.GetPoints()[static_cast<std::uint32_t>(i)].time, expected[i], 1e-5f) << i;
    EXPECT_FLOAT_EQ(envelope.GetPoints()[1].level, 1.0f);
    EXPECT_FLOAT_EQ(envelope.GetPoints()[2].level, 1.0f);
    EXPECT_FLOAT_EQ(envelope.GetPoints()[3].level, 0.0f);
    EXPECT_EQ(content.GetNumSteps(), 4);
}

// Tries the different ways of adding a point on a full envelope, since a limit kept in the mouse
// handlers alone would let the direct calls through.
TEST_F(MultiEnvelopeViewContentTest, AtOneHundredTwentySevenStepsNothingAddsAPoint)
{
    std::vector<test::EnvelopeStepValues> steps(127, {0.01f, 0.5f});
    MultiEnvelopeEditorRig::SetSteps(envelope, steps);
    MultiEnvelopeViewContent& content = Open();
    ASSERT_EQ(content.GetNumSteps(), 127);
    // The 127 steps last 1.27 s, so a pixel is 0.00254 s and x 50 is about 0.119 s, inside the
    // step from 0.11 to 0.12 s. The click misses the points, so a refusal comes from the limit and
    // not from hitting a point.
    content.mouseDoubleClick(EnvelopeMouse(content, {}, {50.0f, 60.0f}));
    content.mouseDown(EnvelopeMouse(content, juce::ModifierKeys::shiftModifier, {50.0f, 60.0f}));
    // Called directly, without a click. 0.005 lies strictly inside the 0.01 s duration, so the
    // offset gives no reason of its own to refuse.
    content.InsertPoint(3, 0.005f, 0.2f);
    content.Complexify();
    // Appending right of the last point, by a click and directly, and a double-click inside a segment.
    content.mouseDoubleClick(EnvelopeMouse(content, {}, {static_cast<float>(content.getWidth() - 1), 60.0f}));
    content.AppendPoint(0.01f, 0.2f);
    // A segment is a component with its own double-click handler, and the event's position is in
    // the segment's coordinates, hence half of its own width.
    vyr::MultiEnvelopeViewSegment& segment = *content.GetSegment(5);
    segment.mouseDoubleClick(
        EnvelopeMouse(segment, juce::ModifierKeys::leftButtonModifier, {segment.getWidth() / 2.0f, 60.0f}));
    EXPECT_EQ(content.GetNumSteps(), 127);
    EXPECT_EQ(envelope.GetNumPoints(), 127);

    // An import may fill the element's 128 steps: the editor adds none and still shows the element's.
    steps.push_back({0.01f, 0.5f});
    MultiEnvelopeEditorRig::SetSteps(envelope, steps);
    // The editor opened earlier shows the new count without being reopened and without the message
    // loop running in between.
    ASSERT_EQ(content.GetNumSteps(), 128);
    content.AppendPoint(0.01f, 0.2f);
    EXPECT_EQ(content.GetNumSteps(), 128);
    EXPECT_EQ(MultiEnvelopeEditorRig::Durations(content), MultiEnvelopeEditorRig::ElementDurations(envelope));
}

TEST_F(MultiEnvelopeViewContentTest, RemovingWithMergeKeepsLaterPointsInPlace)
{
    MultiEnvelopeViewContent& content = Open();
    // Merging adds the removed step's 0.1 s to the next step, 0.1 + 0.2 = 0.3, so the points at
    // 0.3 and 0.5 s stay. The exact comparison holds because 0.1f + 0.2f rounds to 0.3f in float.
    content.RemovePoint(0, true);
    EXPECT_EQ(MultiEnvelopeEditorRig::Durations(content), (std::vector<float>{0.3f, 0.2f}));
    EXPECT_EQ(MultiEnvelopeEditorRig::ElementDurations(envelope), (std::vector<float>{0.3f, 0.2f}));
    // Without merging the 0.3 s go with the step, and the remaining point moves from 0.5 to 0.2 s.
    content.RemovePoint(0, false);
    EXPECT_EQ(MultiEnvelopeEditorRig::ElementDurations(envelope), (std::vector<float>{0.2f}));
    content.RemovePoint(0, true);
    EXPECT_EQ(envelope.GetNumPoints(), 1) << "the last step stays";
}

// In time mode the grid spacing depends on the view's scale, in beat mode on the GridResolution
// property. SnapToGrid switches snapping on and off for both.
TEST_F(MultiEnvelopeViewContentTest, SnapFollowsTheZoomInTimeModeAndTheDivisionInBeatMode)
{
    // 0.6 s in total makes the scales come out even: 0.6 / (756 - 6) = 0.0008 and 0.6 / (406 - 6)
    // = 0.0015 seconds a pixel.
    MultiEnvelopeEditorRig::SetSteps(envelope, {{0.2f, 0.5f}, {0.2f, 1.0f}, {0.2f, 0.0f}});
    envelope.SetProperty(vyr::String("SnapToGrid"), vyr::ElementProperty(vyr::String("1")));
    struct Case
    {
        int width;
        float seconds;
        float snapped;
    };
    // 0.0008 s a pixel: a 0.01 s grid; 0.0015: 0.05 s.
    for (const Case& c : {Case{756, 0.013f, 0.01f}, Case{406, 0.03f, 0.05f}})
    {
        MultiEnvelopeViewContent& content = Open(c.width);
        // Snapping goes to the nearest line, up as well as down: 0.013 is 1.3 spacings of 0.01 and
        // becomes 0.01, while 0.03 is 0.6 of a 0.05 spacing and becomes 0.05.
        EXPECT_NEAR(content.Snap(c.seconds), c.snapped, 1e-6f) << c.width;
    }
    envelope.SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    MultiEnvelopeViewContent& content = Open();
    ASSERT_TRUE(content.IsBeatMode());
    // With the host sync on, the value counts in beats: 0.3 is 1.2 sixteenths of 0.25 beat and
    // goes to the first.
    EXPECT_FLOAT_EQ(content.Snap(0.3f), 0.25f) << "a sixteenth without a resolution";
    envelope.SetProperty(vyr::String("GridResolution"), vyr::ElementProperty(vyr::String("16")));
    EXPECT_FLOAT_EQ(content.Snap(1.3f), 1.0f) << "quarters";
    envelope.SetProperty(vyr::String("SnapToGrid"), vyr::ElementProperty(vyr::String("0")));
    // With snapping off the value comes back unchanged, although a resolution is still set.
    EXPECT_FLOAT_EQ(content.Snap(1.3f), 1.3f);
}

TEST_F(MultiEnvelopeViewContentTest, GridSettingsOutOfRangeStayUnsetAndTheGridMenuNeedsBeats)
{
    MultiEnvelopeViewContent& content = Open();
    // One value above the range, one below it and a property without a value.
    for (const vyr::ElementProperty& outside :
         {vyr::ElementProperty(vyr::String("30")), vyr::ElementProperty(vyr::String("-1")),
          vyr::ElementProperty()})
    {
        // A valid value goes in first, so an empty result below shows that the bad value cleared
        // the setting and not that it had been unset from the start.
        envelope.SetProperty(vyr::String("GridResolution"), vyr::ElementProperty(vyr::String("12")));
        ASSERT_EQ(content.GetGridResolution(), 12);
        envelope.SetProperty(vyr::String("GridResolution"), outside);
        EXPECT_FALSE(content.GetGridResolution().has_value())
            << outside.GetString(vyr::String("unset")).CStr();
    }
    // Builds the menu anew on each call, because the enabled state is fixed when the menu is
    // built. A missing item also gives false; the later check for true is what shows that the item
    // exists.
    const auto gridEnabled = [&content]
    {
        juce::PopupMenu menu = content.BuildContextMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().text == "Grid")
                return it.getItem().isEnabled;
        return false;
    };
    EXPECT_FALSE(gridEnabled());
    envelope.SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    EXPECT_TRUE(gridEnabled());

    // The menu result is an item id, not a resolution: the item 6 places after the first stores
    // 16.
    content.HandleMenuResult(MultiEnvelopeViewContent::kFirstGridItem + 6);
    content.HandleMenuResult(MultiEnvelopeViewContent::kSnapToGrid);
    // The fallbacks, -1 here and false below, differ from the expected values, so a property that
    // was not written fails the check.
    EXPECT_EQ(envelope.GetProperty(vyr::String("GridResolution")).GetInt(-1), 16);
    EXPECT_TRUE(envelope.GetProperty(vyr::String("SnapToGrid")).GetBool(false));
    EXPECT_TRUE(envelope.GetProperty(vyr::String("SnapToGrid")).IsPersistent());
}

TEST_F(MultiEnvelopeViewContentTest, FixedShapesOfferOnlyTheirEditableValues)
{
    rig.Add<vyr::AHD>("Ahd");
    rig.Add<vyr::DAHDSR>("Dahdsr");
    struct Case
    {
        const char* path;
        std::vector<bool> level;
        std::vector<bool> curve;
    };
    // The flags are listed by step index. In "/Dahdsr", for example, step 3 is the one whose level
    // can be edited, while steps 1, 3 and 4 offer a curve.
    for (const Case& c :
         {Case{"/Ahd", {false, false, false}, {true, false, true}},
          Case{"/Dahdsr", {false, false, false, true, false}, {false, true, false, true, true}}})
    {
        MultiEnvelopeViewContent& content = *rig.Open(c.path).GetContent();
        // Stops the test on a mismatch, because the loop below uses the step index to read both
        // vectors.
        ASSERT_EQ(content.GetNumSteps(), static_cast<int>(c.level.size())) << c.path;
        EXPECT_FALSE(content.IsFreeMode());
        for (int i = 0; i < content.GetNumSteps(); ++i)
        {
            EXPECT_EQ(content.GetStep(i).levelEditable, c.level[static_cast<std::size_t>(i)]) << c.path << i;
            EXPECT_EQ(content.GetStep(i).curveEditable, c.curve[static_cast<std::size_t>(i)]) << c.path << i;
        }
        const int before = content.GetNumSteps();
        content.mouseDoubleClick(EnvelopeMouse(content, {}, {50.0f, 60.0f}));
        EXPECT_EQ(content.GetNumSteps(), before) << "no points are added to a fixed shape";
    }
}

// The zoom is measured as total / seconds per pixel, the width in pixels that the whole envelope
// would take, and compared with multiples of the viewport's 506 pixels.
TEST_F(MultiEnvelopeViewContentTest, WheelZoomStaysWithinItsLimitsAndNeverDividesByZero)
{
    vyr::MultiEnvelopeView& view = rig.Open("/Env", 506, 120);
    MultiEnvelopeViewContent& content = *view.GetContent();
    const float total = 0.5f;
    for (int i = 0; i < 20; ++i)
        content.mouseWheelMove(EnvelopeMouse(content, {}, {100.0f, 60.0f}),
                               juce::MouseWheelDetails{0.0f, 1.0f});
    // Twenty turns are more than enough to reach the upper limit of 200 viewport widths, 101200
    // pixels, and the surplus ones must not go past it.
    EXPECT_NEAR(total / content.GetSecondsPerPixel(), 200.0f * 506.0f, 1.0f);
    EXPECT_GT(content.getWidth(), 506);
    // From 200 down to 0.05 is a factor of 4000, against 200 on the way up, so more turns are
    // needed to reach the lower limit.
    for (int i = 0; i < 40; ++i)
        content.mouseWheelMove(EnvelopeMouse(content, {}, {100.0f, 60.0f}),
                               juce::MouseWheelDetails{0.0f, -1.0f});
    // The envelope then takes 0.05 * 506 = 25.3 pixels, while the component itself keeps the
    // viewport's width.
    EXPECT_NEAR(total / content.GetSecondsPerPixel(), 0.05f * 506.0f, 0.01f);
    EXPECT_EQ(content.getWidth(), 506) << "never narrower than the viewport";
    EXPECT_EQ(content.getX(), 0);

    // Every duration 0: the zoom stays positive and finite, also after the wheel.
    MultiEnvelopeEditorRig::SetSteps(envelope, {{0.0f, 0.5f}, {0.0f, 1.0f}});
    // The resize forces a new layout with a total of 0 s, where a scale taken straight from total
    // / width would be 0 and zooming would then divide by it.
    view.setSize(400, 120);
    EXPECT_TRUE(std::isfinite(content.GetSecondsPerPixel()) && content.GetSecondsPerPixel() > 0.0f);
    content.mouseWheelMove(EnvelopeMouse(content, {}, {10.0f, 60.0f}), juce::MouseWheelDetails{0.0f, 3.0f});
    EXPECT_TRUE(std::isfinite(content.GetSecondsPerPixel()) && content.GetSecondsPerPixel() > 0.0f);
    content.Complexify();
    for (int i = 0; i < content.GetNumSteps(); ++i)
        EXPECT_TRUE(std::isfinite(content.GetLevel(i)) && std::isfinite(content.GetDuration(i)));

    // Narrower than twice the margin: nothing is laid out, nothing divides by a width of 0 or less.
    vyr::MultiEnvelopeView& narrow = rig.Open("/Env", 5, 120);
    // 5 pixels are less than the two margins of 3, so the scale keeps the value 0. The wheel and
    // the painting below have to cope with that; they pass by returning without a crash.
    EXPECT_EQ(narrow.GetContent()->GetSecondsPerPixel(), 0.0f);
    narrow.GetContent()->mouseWheelMove(EnvelopeMouse(*narrow.GetContent(), {}, {2.0f, 2.0f}),
                                        juce::MouseWheelDetails{0.0f, 1.0f});
    juce::Image image(juce::Image::ARGB, 5, 120, true);
    juce::Graphics g(image);
    narrow.paintEntireComponent(g, false);
}

TEST_F(MultiEnvelopeViewContentTest, ValueMessagesAndGridLabelsInBothModes)
{
    using vyr::MultiEnvelopeViewText::FormatBeatLabel;
    using vyr::MultiEnvelopeViewText::FormatDuration;
    using vyr::MultiEnvelopeViewText::FormatTimeLabel;
    struct DurationCase
    {
        float duration;
        bool beats;
        const char* text;
    };
    // Times show three significant digits and change unit at factors of 1000. Beat lengths round
    // down to a note value: 0.999 beat becomes a dotted eighth (0.75), although a quarter is
    // closer. 0.01 beat is below a 1/64 triplet (about 0.042) and still gets that name.
    for (const DurationCase& c : {DurationCase{0.0f, false, "0 s"},
                                  {0.000005f, false, "5.00 us"},
                                  {0.00005f, false, "50.0 us"},
                                  {0.0005f, false, "500 us"},
                                  {0.005f, false, "5.00 ms"},
                                  {0.05f, false, "50.0 ms"},
                                  {0.5f, false, "500 ms"},
                                  {2.0f, false, "2.00 s"},
                                  {1.0f, true, "1/4"},
                                  {0.999f, true, "1/8 dot"},
                                  {200.0f, true, "32x"},
                                  {0.01f, true, "1/64 tri"}})
        EXPECT_EQ(Text(FormatDuration(c.duration, c.beats)), c.text) << c.duration;

    EXPECT_EQ(Text(FormatTimeLabel(0.0, 0.001, 0.01)), "0 s");
    EXPECT_EQ(Text(FormatTimeLabel(0.5, 0.001, 0.01)), "500 ms");
    EXPECT_EQ(Text(FormatTimeLabel(1.25, 0.001, 0.01)), "1.25 s");
    EXPECT_EQ(Text(FormatTimeLabel(0.15, 0.01, 0.05)), "150 ms");
    EXPECT_EQ(Text(FormatTimeLabel(0.0000025, 0.0000001, 0.000001)), "2.5 us");
    EXPECT_EQ(Text(FormatTimeLabel(0.0000005, 0.0000001, 0.000001)), "");
    EXPECT_EQ(Text(FormatBeatLabel(0.0)), "1.1.1");
    // Bar, beat and sixteenth count from 1. 4.5 beats are one full bar of 4, no further full beat
    // and half a beat, which is two sixteenths: 2.1.3.
    EXPECT_EQ(Text(FormatBeatLabel(4.5)), "2.1.3");

    vyr::MultiEnvelopeView& view = rig.Open("/Env", 506, 120);
    MultiEnvelopeViewContent& content = *view.GetContent();
    content.SetDuration(1, true, true, 0.25f);
    EXPECT_EQ(Text(view.GetMessageText()), "250 ms");
    content.SetLevel(1, true, 0.5f);
    EXPECT_EQ(Text(view.GetMessageText()), "50.00%");
    EXPECT_TRUE(view.IsMessageVisible());
    content.HideMessage();
    EXPECT_FALSE(view.IsMessageVisible());
    // The open editor changes its unit with the parameter, so the duration set next is read as one
    // beat and its message names a quarter.
    envelope.SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    content.SetDuration(1, true, true, 1.0f);
    EXPECT_EQ(Text(view.GetMessageText()), "1/4");
}

// An edit passes through three stages: the gesture begins at the first change of a parameter, the
// value waits until the element applies its pending parameters, and the gesture ends when the
// message is hidden.
TEST_F(MultiEnvelopeViewContentTest, EditsAnnounceOneGesturePerParameterAndApplyAtTheNextBlock)
{
    MultiEnvelopeViewContent& content = Open();
    content.SetLevel(1, true, 0.25f);
    content.SetLevel(1, true, 0.3f);
    content.SetCurve(1, true, 0.5f);
    // Three edits but two parameters: the second level change belongs to the gesture already open
    // for that level, and the curve opens its own.
    EXPECT_EQ(rig.gestures.begun, 2);
    EXPECT_EQ(rig.gestures.ended, 0);
    EXPECT_FLOAT_EQ(envelope.GetPoints()[1].level, 1.0f) << "deferred to the next block";
    envelope.ApplyPendingParameters();
    // Of the two levels written before the block, 0.25 and 0.3, the later one applies.
    EXPECT_FLOAT_EQ(envelope.GetPoints()[1].level, 0.3f);
    EXPECT_FLOAT_EQ(envelope.GetPoints()[1].curve, 0.5f);
    EXPECT_FLOAT_EQ(content.GetLevel(1), 0.3f) << "the editor's own write is not read back before it applies";
    // Hiding the message closes the open gestures and empties the list of touched parameters, so
    // the begin and end counts match.
    content.HideMessage();
    EXPECT_EQ(rig.gestures.ended, 2);
    EXPECT_TRUE(content.GetTouchedParameters().empty());

    // Loop start and end share their level.
    vyr::MultiEnvelope& looped = rig.Add<vyr::MultiEnvelope>("Looped");
    MultiEnvelopeViewContent& loopContent = *rig.Open("/Looped").GetContent();
    // SetSteps is not called on this element, so it keeps the loop it was made with, from point 0
    // to point 2. Setting the level at one end has to move the other.
    loopContent.SetLevel(0, true, 0.4f);
    looped.ApplyPendingParameters();
    EXPECT_FLOAT_EQ(looped.GetPoints()[2].level, 0.4f);
    EXPECT_FLOAT_EQ(loopContent.GetLevel(2), 0.4f);
}

TEST_F(MultiEnvelopeViewContentTest, TheLoopMenuAddsAndRemovesTheLoopAndItsRelease)
{
    MultiEnvelopeViewContent& content = Open();
    ASSERT_FALSE(content.HasLoop());
    // The same menu item adds the loop and later removes it. With three steps the loop covers
    // points 1 and 2, and the release follows at step 3.
    content.HandleMenuResult(MultiEnvelopeViewContent::kLoop);
    EXPECT_EQ(envelope.GetLoopStart(), 1);
    EXPECT_EQ(envelope.GetLoopEnd(), 2);
    EXPECT_EQ(envelope.GetReleaseStep(), 3);
    EXPECT_EQ(content.GetLoopStart(), 1u);
    content.HandleMenuResult(MultiEnvelopeViewContent::kReleaseLooped);
    EXPECT_FALSE(envelope.GetReleaseStep().has_value());
    // Turning off the release left the loop in place; otherwise this call would add a loop instead
    // of removing it.
    content.HandleMenuResult(MultiEnvelopeViewContent::kLoop);
    EXPECT_FALSE(envelope.HasLoop());
    EXPECT_FALSE(content.GetLoopEnd().has_value());
}

TEST_F(MultiEnvelopeViewContentTest, TheGridLabelsShowBesideTheirLinesInTheGridColour)
{
    // At a millisecond a pixel the lines are 10 pixels apart and every fifth has a label: "0 s" starts 3
    // pixels right of the first line, at x 3.
    MultiEnvelopeViewContent& content = Open();
    // Returns the most opaque pixel in columns 6 to 12. The neighbouring grid lines are at x 3 and
    // 13, so the scan stays between them and finds the label's glyphs, not a line.
    const auto labelColour = [&content]
    {
        juce::Image image(juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
        juce::Graphics g(image);
        content.paint(g);
        // A default colour is fully transparent, so the first painted pixel replaces it.
        juce::Colour strongest;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 6; x < 13; ++x)
                if (image.getPixelAt(x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt(x, y);
        return strongest;
    };
    const juce::Colour white = labelColour();
    EXPECT_GT(white.getAlpha(), 0x80) << "the label is drawn";
    // Equal red and blue mean the label has no tint yet, which makes the change to red below
    // visible.
    EXPECT_EQ(white.getRed(), white.getBlue());
    // A new colour reaches labels already drawn once.
    content.setColour(vyr::multiEnvelopeGridColourId, juce::Colour(0xffff0000));
    const juce::Colour red = labelColour();
    EXPECT_GT(red.getAlpha(), 0x80);
    EXPECT_EQ(red.getBlue(), 0);
    EXPECT_GT(red.getRed(), 0x80);
}

TEST_F(MultiEnvelopeViewContentTest, ALoopOnOnePointIsABandTwoMarginsWide)
{
    vyr::MultiEnvelopeView& view = rig.Open("/Env", 506, 120);
    MultiEnvelopeViewContent& content = *view.GetContent();
    const auto snapshot = [&content]
    {
        juce::Image image(juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
        juce::Graphics g(image);
        content.paint(g);
        return image;
    };
    const juce::Image without = snapshot();
    {
        // One lock around both setters keeps other users of the lock from seeing a loop with a new
        // start and an old end.
        const vyr::ScopedRecursiveLock lock(envelope.GetLock());
        envelope.SetLoopStart(1);
        envelope.SetLoopEnd(1);
    }
    const juce::Image with = snapshot();
    int first = -1;
    int columns = 0;
    // Compares one row near the top, before and after the loop is set. A column that differs
    // belongs to the loop's band, since nothing else changed between the two pictures.
    for (int x = 0; x < with.getWidth(); ++x)
        if (with.getPixelAt(x, 1) != without.getPixelAt(x, 1))
        {
            first = first < 0 ? x : first;
            ++columns;
        }
    EXPECT_EQ(columns, 2 * content.GetMargin());
    // Point 1 is at x 3 + 300 = 303. A margin on either side makes a band that starts at 300 and
    // is 6 pixels wide, where the loop's own length would give a width of 0.
    EXPECT_EQ(first, 303 - content.GetMargin()) << "centred on point 1 at 0.3 s";
}

TEST_F(MultiEnvelopeViewContentTest, ComplexifyVisitsEveryStepFromTheSecondAndKeepsTheTimes)
{
    MultiEnvelopeViewContent& content = Open();
    content.SeedRandom(7);
    content.Complexify();
    // Step 0 stays whole and steps 1 and 2 are split in two: 1 + 2 + 2 = 5.
    ASSERT_EQ(content.GetNumSteps(), 5);
    // Point 3 ends step 3, so only the last step's duration separates it from the end, which must
    // still be 0.5 s.
    EXPECT_NEAR(content.GetPointTime(3), 0.5f - content.GetDuration(4), 1e-6f);
    EXPECT_NEAR(content.GetDuration(1) + content.GetDuration(2), 0.2f, 1e-6f);
    EXPECT_NEAR(content.GetDuration(3) + content.GetDuration(4), 0.2f, 1e-6f);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(content.GetLevel(i) >= 0.0f && content.GetLevel(i) <= 1.0f);
    const std::vector<float> first = MultiEnvelopeEditorRig::Durations(content);
    EXPECT_EQ(MultiEnvelopeEditorRig::ElementDurations(envelope), first);

    // The second run needs the same steps as well as the same seed, because the first run has
    // already changed the envelope.
    MultiEnvelopeEditorRig::SetSteps(envelope, {{0.1f, 0.5f}, {0.2f, 1.0f}, {0.2f, 0.0f}});
    content.SeedRandom(7);
    content.Complexify();
    EXPECT_EQ(MultiEnvelopeEditorRig::Durations(content), first) << "a seeded generator repeats itself";
}
} // namespace
} // namespace tzr
