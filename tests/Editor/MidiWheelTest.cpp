// The pitch and modulation wheels bound to the product's selected part: what they send at their extremes,
// host values that move them without sending, Alt-click and the pitch wheel's spring, and a wheel of another
// status that never sends.
#include "Editor/EditorTestSupport.h"

#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/Widgets/MidiWheel.h"
#include "Vyr/Utils/MidiState.h"
#include "Vyr/Utils/Trackable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace tzr
{
namespace
{
using test::EditorFirstPart;
using test::EditorMidi;
using test::RenderEditorBlock;

struct StateChanges : vyr::Trackable
{
    void OnChanged(const vyr::MidiState&) { ++count; }
    int count = 0;
};

class MidiWheelTest : public ::testing::Test
{
  protected:
    MidiWheelTest() { product.prepareToPlay(test::kEditorRate, test::kEditorBlock); }

    std::unique_ptr<vyr::MidiWheel> Make(int status, int controller = 1)
    {
        auto wheel = std::make_unique<vyr::MidiWheel>(*product.GetEngineProxy(), vyr::String("/vyr/Selected Part"),
                                                      status, controller);
        wheel->setBounds(0, 0, 16, 60);
        return wheel;
    }
    const vyr::MidiState& State() { return EditorFirstPart(product).GetMidiState(); }
    /** Moves the wheel as a user does (the notification sent at once) and lets the part take the event. */
    void Move(vyr::MidiWheel& wheel, double value)
    {
        wheel.GetSlider().setValue(value, juce::sendNotificationSync);
        RenderEditorBlock(product);
    }
    /** An Alt-click on the wheel's slider, pressed and released. */
    static void AltClick(vyr::MidiWheel& wheel)
    {
        juce::Slider& slider = wheel.GetSlider();
        const juce::Point<float> at(8.0f, 10.0f);
        const juce::Time now = juce::Time::getCurrentTime();
        const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), at,
                                     juce::ModifierKeys(juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier),
                                     0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, now, at, now, 1, false);
        wheel.mouseDown(event);
        wheel.mouseUp(event);
        test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    Tessorin product;
};

TEST_F(MidiWheelTest, TheExtremesSendTheWholeRangeOfEachMessage)
{
    auto pitch = Make(vyr::MidiWheel::kPitchBendStatus);
    Move(*pitch, 1.0);
    EXPECT_EQ(State().pitchBend, 8191) << "16383: data 127, 127";
    Move(*pitch, 0.0);
    EXPECT_EQ(State().pitchBend, -8192) << "0: data 0, 0";
    Move(*pitch, 0.5);
    EXPECT_EQ(State().pitchBend, 0) << "the step nearest the middle (64/127) sends no bend, not +64";

    auto modulation = Make(vyr::MidiWheel::kControllerStatus, 1);
    Move(*modulation, 1.0);
    EXPECT_EQ(State().controllers[1], 127);
    Move(*modulation, 0.0);
    EXPECT_EQ(State().controllers[1], 0);
    EXPECT_DOUBLE_EQ(modulation->GetSlider().getInterval(), 1.0 / 127.0) << "128 steps";
}

TEST_F(MidiWheelTest, HostValuesMoveTheWheelsWithoutSending)
{
    auto pitch = Make(vyr::MidiWheel::kPitchBendStatus);
    auto modulation = Make(vyr::MidiWheel::kControllerStatus, 1);
    StateChanges changes;
    EditorFirstPart(product).GetMidiState().ChangedSignal.Connect(&changes, &StateChanges::OnChanged);
    juce::MidiBuffer host;
    host.addEvent(juce::MidiMessage::pitchWheel(1, 0), 0);
    host.addEvent(juce::MidiMessage::controllerEvent(1, 1, 127), 0);
    RenderEditorBlock(product, host);
    EXPECT_EQ(changes.count, 2);
    ASSERT_TRUE(test::PumpEditorMessagesUntil([&] { return pitch->GetSlider().getValue() == 0.0; }));
    ASSERT_TRUE(test::PumpEditorMessagesUntil([&] { return modulation->GetSlider().getValue() == 1.0; }));
    RenderEditorBlock(product);
    EXPECT_EQ(changes.count, 2) << "following the host sent nothing back";

    RenderEditorBlock(product, EditorMidi(juce::MidiMessage::pitchWheel(1, 16383)));
    pitch->ShowPartValue();
    EXPECT_DOUBLE_EQ(pitch->GetSlider().getValue(), 1.0);
}

TEST_F(MidiWheelTest, AltClickResetsAndThePitchWheelSpringsBack)
{
    auto modulation = Make(vyr::MidiWheel::kControllerStatus, 1);
    Move(*modulation, 0.5);
    AltClick(*modulation);
    RenderEditorBlock(product);
    EXPECT_EQ(State().controllers[1], 0) << "Alt-click sends 0";

    auto pitch = Make(vyr::MidiWheel::kPitchBendStatus);
    Move(*pitch, 0.9);
    ASSERT_GT(State().pitchBend, 6000);
    AltClick(*pitch);
    RenderEditorBlock(product);
    EXPECT_EQ(State().pitchBend, 0) << "back to the step nearest the middle";
}

TEST_F(MidiWheelTest, AResetIsSentEvenWhenTheWheelsTimerLooksBeforeItsNotification)
{
    // The part took the wheel's last move, and the message loop was away long enough for JUCE's timer
    // thread to queue its callback ahead of the reset's notification: the wheel's timer must not put the
    // part's older value back on the slider, which the notification would then send.
    auto modulation = Make(vyr::MidiWheel::kControllerStatus, 1);
    auto pitch = Make(vyr::MidiWheel::kPitchBendStatus);
    test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    Move(*modulation, 0.5);
    Move(*pitch, 0.9);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    AltClick(*modulation);
    RenderEditorBlock(product);
    EXPECT_EQ(State().controllers[1], 0) << "Alt-click sends 0";

    Move(*pitch, 0.2);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    AltClick(*pitch);
    RenderEditorBlock(product);
    EXPECT_EQ(State().pitchBend, 0) << "released, the pitch wheel springs back";
}

TEST_F(MidiWheelTest, AWheelOfAnotherStatusNeverSendsAndRestsAtZero)
{
    auto other = Make(0xD0);
    StateChanges changes;
    EditorFirstPart(product).GetMidiState().ChangedSignal.Connect(&changes, &StateChanges::OnChanged);
    Move(*other, 0.75);
    AltClick(*other);
    RenderEditorBlock(product);
    EXPECT_EQ(changes.count, 0);
    RenderEditorBlock(product, EditorMidi(juce::MidiMessage::pitchWheel(1, 16383)));
    other->ShowPartValue();
    EXPECT_DOUBLE_EQ(other->GetSlider().getValue(), 0.0);
}
} // namespace
} // namespace tzr
