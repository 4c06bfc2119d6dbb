// Script XY pads and audio meters in their views, over the parameters of a loaded script: the pad writes an
// int and a bool parameter at their rounding edges, resets both on an Alt-click, holds its point while the
// user drags, and keeps the parameters it was made with; the meter follows the element it was given, its
// scale, mono and strip settings, and works without an element.
#include "Editor/ScriptWidgetViewRig.h"
#include "Editor/WidgetTestSupport.h"

#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/AudioMeterScript.h"
#include "Vyr/Script/ScriptUI/Knob.h"
#include "Vyr/Script/ScriptUI/OnOffButton.h"
#include "Vyr/Script/ScriptUI/XY.h"
#include "Vyr/UI/Widgets/AudioMeter.h"
#include "Vyr/UI/Widgets/ParamXY.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace
{
using vyr::String;
using vyr::ScriptUI::AudioMeterScript;
using vyr::ScriptUI::Knob;
using vyr::ScriptUI::OnOffButton;
using vyr::ScriptUI::XY;

/** A page with an int knob "Cut" (0 .. 10, starting at 5), an on-off button "Mute" and a pad over both. */
struct PadRig : tzr::test::ScriptWidgetViewRig
{
    // The order matters: the knob and the button must exist before Show, because the pad finds its
    // parameters by name when its view is made. The final update pass brings waiting widget
    // changes, such as the size, to the components.
    PadRig()
    {
        cut = Add<Knob<std::int32_t>>(String("Cut"), 5, 0, 10);
        mute = Add<OnOffButton>(String("Mute"), false);
        xy = Add<XY>(String("pad"), String("Cut"), String("Mute"));
        xy->SetSize(100, 100);
        Show();
        content->ProcessWidgetUpdates();
    }
    // Answers null when T is not the type the pad was built for, which the first test uses to show
    // that an int X parameter gives no float pad. Needs Show to have run, as it looks inside the
    // wrapper.
    template <typename T> vyr::ParamXY<T>* Pad()
    {
        return dynamic_cast<vyr::ParamXY<T>*>(View<vyr::ScriptUI::WidgetWrapper>(xy).GetContent());
    }
    /** One block, so the engine takes the deferred values, then the message thread's turn. */
    void Settle()
    {
        // The block must come first, since the values that the message loop then passes on are
        // those the engine has taken. The condition stays false, so the loop runs for the full 60
        // ms.
        script.Block();
        tzr::test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(60));
    }
    // Reads the script's parameter and not the knob's own value, so a test can compare the two.
    std::int32_t Cut() const { return script.script->GetParameter<std::int32_t>(cut->GetParamId()); }
    bool Muted() const { return script.script->GetParameter<bool>(mute->GetParamId()); }

    Knob<std::int32_t>* cut = nullptr;
    OnOffButton* mute = nullptr;
    XY* xy = nullptr;
};

TEST(ScriptXYMeterTest, APadOverAnIntParameterRoundsToTheNearestStepAndABoolTurnsOnlyAboveHalf)
{
    PadRig rig;
    ASSERT_EQ(rig.Pad<float>(), nullptr) << "the X parameter's type picks the pad";
    auto* pad = rig.Pad<std::int32_t>();
    ASSERT_NE(pad, nullptr);
    EXPECT_FALSE(rig.View<vyr::ScriptUI::WidgetWrapper>(rig.xy).IsLabelVisible());
    EXPECT_FLOAT_EQ(pad->GetPad().GetValue().x, 0.5f) << "the point starts at the parameters";
    EXPECT_FLOAT_EQ(pad->GetPad().GetValue().y, 0.0f);
    // X covers 0 to 10: 0.34 gives 3.4 and rounds to 3, while 0.35 gives 3.5 and goes up to 4. For
    // the bool, exactly 0.5 is still off and 0.51 is on.
    const struct
    {
        float x, y;
        std::int32_t cut;
        bool mute;
    } cases[] = {
        {0.34f, 0.5f, 3, false}, {0.35f, 0.51f, 4, true}, {1.0f, 0.5f, 10, false}, {0.0f, 1.0f, 0, true}};
    // Starting from 5, the cases set Cut to 3, 4, 10 and 0, so each one needs a real change to
    // pass, and Mute swaps between off and on from one case to the next.
    for (const auto& c : cases)
    {
        pad->GetPad().SetValue({c.x, c.y}, true);
        rig.Settle();
        EXPECT_EQ(rig.Cut(), c.cut) << c.x;
        EXPECT_EQ(rig.Muted(), c.mute) << c.y;
        EXPECT_EQ(rig.cut->GetValue(), c.cut) << "the knob hears the engine";
    }
}

TEST(ScriptXYMeterTest, AnAltClickResetsBothParametersAndAPlainClickMovesThem)
{
    PadRig rig;
    auto* pad = rig.Pad<std::int32_t>();
    ASSERT_NE(pad, nullptr);
    // Declared after the rig, so the window goes away before the content component it shows, which
    // the rig owns.
    tzr::test::WidgetTestWindow window(200, 200);
    window.Add(*rig.content, {0, 0, 200, 200});
    tzr::test::WidgetGestureLog gestures;
    gestures.Listen(rig.proxy);
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    // Top right: the pad's y grows upwards.
    window.Click(pad->GetPad(), left, {pad->getWidth() - 1, 0});
    rig.Settle();
    EXPECT_EQ(rig.Cut(), 10);
    EXPECT_TRUE(rig.Muted());
    // Four entries for two parameters means two entries for each.
    EXPECT_EQ(gestures.entries.size(), 4u) << "one gesture on each parameter";
    EXPECT_FALSE(pad->IsTouching());
    // Without the Alt key a click here, near the top left, would put Cut at 0 and turn Mute on.
    // The expected 5 and off can therefore only come from the reset.
    window.Click(pad->GetPad(), juce::ModifierKeys(left.getRawFlags() | juce::ModifierKeys::altModifier),
                 {2, 2});
    rig.Settle();
    EXPECT_EQ(rig.Cut(), 5) << "the default";
    EXPECT_FALSE(rig.Muted());
    EXPECT_FLOAT_EQ(pad->GetPad().GetValue().x, 0.5f) << "the point moves to the defaults";
    EXPECT_FLOAT_EQ(pad->GetPad().GetValue().y, 0.0f);
}

TEST(ScriptXYMeterTest, ThePointDoesNotJumpBackWhileDraggedAndFollowsTheScriptOnceReleased)
{
    PadRig rig;
    auto* pad = rig.Pad<std::int32_t>();
    ASSERT_NE(pad, nullptr);
    tzr::test::WidgetTestWindow window(200, 200);
    window.Add(*rig.content, {0, 0, 200, 200});
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    // Pressed and not released, so the pad counts as touched through the next steps.
    window.Press(pad->GetPad(), left, {pad->getWidth() - 1, pad->getHeight() / 2});
    rig.Settle();
    ASSERT_TRUE(pad->IsTouching());
    // Taken after the engine has answered the press, so a later difference could only come from
    // the script's change.
    const juce::Point<float> held = pad->GetPad().GetValue();
    // The parameter does change to 1, which would put the point at x = 0.1, but the shown point
    // must stay at the right edge while the button is down.
    rig.cut->SetValue(1);
    rig.Settle();
    EXPECT_EQ(rig.Cut(), 1);
    EXPECT_EQ(pad->GetPad().GetValue(), held) << "the drag owns the point";
    // Released where it was pressed, so letting go moves nothing by itself.
    window.Release(pad->GetPad(), {}, {pad->getWidth() - 1, pad->getHeight() / 2});
    // A value other than 1 makes a fresh change after the release: 2 of 10 puts the point at 0.2.
    rig.cut->SetValue(2);
    rig.Settle();
    EXPECT_FLOAT_EQ(pad->GetPad().GetValue().x, 0.2f) << "released, the pad follows the script";
}

TEST(ScriptXYMeterTest, RenamingAParameterLeavesTheShownPadBoundAndTheImageAndHitTestApply)
{
    PadRig rig;
    auto* pad = rig.Pad<std::int32_t>();
    ASSERT_NE(pad, nullptr);
    // Kept from before the rename, to compare with the id the shown pad holds afterwards.
    const unsigned muteId = pad->GetYLink().GetResolvedId();
    rig.xy->SetParamY(String("Cut"));
    EXPECT_TRUE(rig.xy->IsUpdatePending());
    // Clears the pending update from the first rename; without this pass the check after the
    // second call could not tell a new request from the old one.
    rig.content->ProcessWidgetUpdates();
    rig.xy->SetParamY(String("Cut"));
    EXPECT_FALSE(rig.xy->IsUpdatePending()) << "the same name queues nothing";
    EXPECT_EQ(rig.xy->GetParamX().View(), "Cut");
    EXPECT_EQ(pad->GetYLink().GetResolvedId(), muteId) << "names bind when the view is made";

    rig.xy->SetHandleImage(rig.WritePng("handle.png", 12, 10));
    rig.xy->SetCanOnlyDragHandle(true);
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(pad->GetPad().GetHandleImageSize(), juce::Point<int>(12, 10));
    // The point rests at x = 0.5, y = 0, the middle of the bottom edge. The 12 x 10 handle is
    // drawn there, so 95, 5 near the top right corner lies well outside it.
    EXPECT_FALSE(pad->hitTest(95, 5)) << "only the handle takes clicks";
    rig.xy->SetHandleImage(String("missing.png"));
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(pad->GetPad().GetHandleImageSize(), juce::Point<int>(0, 0)) << "a missing image leaves none";
}

TEST(ScriptXYMeterTest, APadOverUnknownOrFloatParametersWritesWhatItCan)
{
    tzr::test::ScriptWidgetViewRig rig;
    auto* level = rig.Add<Knob<float>>(String("Level"), 0.0f, 0.0f, 1.0f);
    // No widget makes a parameter called "Nothing", so only the X side of this pad has something
    // to write to.
    auto* xy = rig.Add<XY>(String("pad"), String("Level"), String("Nothing"));
    xy->SetSize(100, 100);
    rig.Show();
    rig.content->ProcessWidgetUpdates();
    auto* pad = dynamic_cast<vyr::ParamXY<float>*>(rig.View<vyr::ScriptUI::WidgetWrapper>(xy).GetContent());
    ASSERT_NE(pad, nullptr);
    pad->GetPad().SetValue({0.25f, 0.75f}, true);
    // One block is enough, with no message loop turn, because the value is read back from the
    // script's parameter and not from a view.
    rig.script.Block();
    EXPECT_FLOAT_EQ(rig.script.script->GetParameter<float>(level->GetParamId()), 0.25f);
    EXPECT_EQ(pad->GetYLink().GetResolvedId(), 0u) << "an unknown name gives id 0";
    // Still 0 although the pad was just set to 0.75 on this axis, so a link without a parameter
    // keeps no value of its own.
    EXPECT_EQ(pad->GetYLink().GetPosition(), 0.0f) << "and reads 0";
}

TEST(ScriptXYMeterTest, AMeterFollowsItsElementAndAppliesScaleMonoAndStrip)
{
    tzr::test::ScriptWidgetViewRig rig;
    auto* meter = rig.Add<AudioMeterScript>(String("Level"), rig.script.program, true, 0u, true);
    // This second meter has a null element, which leaves its path empty. It is wide and low where
    // the first is tall, and the views are expected to be horizontal and vertical to match.
    auto* lost = rig.Add<AudioMeterScript>(String("None"), nullptr, false, 0u, true);
    meter->SetSize(40, 120);
    lost->SetSize(120, 20);
    EXPECT_EQ(meter->GetElementPath().View(), rig.script.program->GetPath().View());
    EXPECT_TRUE(lost->GetElementPath().IsEmpty());
    // These settings are made before Show, so the checks on the views also prove that a new view
    // takes over what the widget already holds.
    meter->SetDisplayAsMono(true);
    meter->SetStripImage(rig.WritePng("strip.png", 10, 40), 4);
    lost->SetStripImage(String("missing.png"), -3);
    // A negative frame count is stored as 0.
    EXPECT_EQ(lost->GetStripFrames(), 0);
    rig.Show();
    rig.content->ProcessWidgetUpdates();
    auto* view = dynamic_cast<vyr::AudioMeter*>(rig.View<vyr::ScriptUI::WidgetWrapper>(meter).GetContent());
    auto* empty = dynamic_cast<vyr::AudioMeter*>(rig.View<vyr::ScriptUI::WidgetWrapper>(lost).GetContent());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(view->IsHorizontal());
    EXPECT_TRUE(empty->IsHorizontal());
    EXPECT_EQ(view->GetElement(), rig.script.program);
    EXPECT_EQ(view->GetBars().size(), 1u) << "mono: one bar";
    // A scale that was never made and one that is hidden both count as no scale.
    EXPECT_TRUE(view->GetScale() == nullptr || !view->GetScale()->isVisible()) << "no scale unless asked";
    EXPECT_EQ(empty->GetElement(), nullptr);
    // Changed while the view is on show: the update pass must alter the existing view, since the
    // pointer fetched earlier is used again below.
    meter->SetDisplayScale(true);
    rig.content->ProcessWidgetUpdates();
    ASSERT_NE(view->GetScale(), nullptr);
    EXPECT_TRUE(view->GetScale()->isVisible());
    // Both meters paint and tick, with and without an element.
    for (int i = 0; i < 3; ++i)
    {
        // The timer callbacks are called by hand after each block, so the meters tick without
        // waiting for real time or running the message loop.
        rig.script.Block();
        view->timerCallback();
        empty->timerCallback();
    }
    EXPECT_TRUE(rig.content->createComponentSnapshot(rig.content->getLocalBounds()).isValid());
}
} // namespace
