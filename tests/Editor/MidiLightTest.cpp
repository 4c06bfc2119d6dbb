// The MIDI activity light and the port-and-channel label of a part: the light follows what the part's MIDI
// state processes (counted on the audio thread, lit by the timer), and the label's text and channel
// menu write the part's input and channel inside host gestures.
#include "Editor/HeldElementLock.h"
#include "Editor/WidgetTestSupport.h"

#include "Vyr/UI/Widgets/MidiLight.h"
#include "Vyr/UI/Widgets/MidiPortAndChannelDisplay.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tzr
{
namespace
{
// Names the part by index; the first test asserts that it is the same part that part() returns.
constexpr const char* kMidiLightPartPath = "/vyr/Part 0";

class MidiLightTest : public ::testing::Test
{
  protected:
    // Listening starts with the fixture, so the log covers every gesture a test causes.
    MidiLightTest() { gestures.Listen(proxy()); }

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    vyr::Part& part() { return test::EditorFirstPart(product); }
    // Only a note-on is sent, so key 60 stays held after the block. The light must therefore go
    // out by time since the last event, not by the key's release.
    void PlayNote(int channel = 1)
    {
        test::RenderEditorBlock(product, test::EditorMidi(juce::MidiMessage::noteOn(channel, 60, 0.8f)));
    }
    // Both values count from 0, and -1 stands for any input or channel. The deferred changes are
    // given 50 ms of message loop to be applied and to reach the label.
    void SetInputAndChannel(int input, int channel)
    {
        part().SetParameterDeferred(vyr::Part::GetMidiInputId(), static_cast<std::int32_t>(input), false);
        part().SetParameterDeferred(vyr::Part::GetMidiChannelId(), static_cast<std::int32_t>(channel), false);
        test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    Tessorin product;
    test::WidgetGestureLog gestures;
};

TEST_F(MidiLightTest, ANoteLightsTheLightWhichGoesOutFiftyMillisecondsLater)
{
    product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    vyr::MidiLight light(proxy(), vyr::String(kMidiLightPartPath));
    ASSERT_EQ(light.GetPart(), &part());
    EXPECT_FALSE(light.getToggleState());
    PlayNote();
    // Polling by hand replaces waiting for the light's timer, so the test decides when the light
    // looks.
    light.Poll();
    EXPECT_TRUE(light.getToggleState());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    light.Poll();
    EXPECT_TRUE(light.getToggleState()) << "still within 50 ms";
    // The two sleeps add up to at least 60 ms, which is past the 50 ms limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    light.Poll();
    EXPECT_FALSE(light.getToggleState()) << "out 50 ms after the last event";
}

TEST_F(MidiLightTest, NotesEveryTwentyMillisecondsHoldTheLightOn)
{
    product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    vyr::MidiLight light(proxy(), vyr::String(kMidiLightPartPath));
    // Five rounds span at least 100 ms, twice the hold time, so the light would go out if its time
    // ran from the first note instead of the latest.
    for (int note = 0; note < 5; ++note)
    {
        PlayNote();
        light.Poll();
        EXPECT_TRUE(light.getToggleState()) << note;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        light.Poll();
        EXPECT_TRUE(light.getToggleState()) << note;
    }
}

TEST_F(MidiLightTest, TheAudioThreadOnlyRaisesAFlagAndAllocatesNothingForTheLight)
{
    product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    vyr::MidiLight light(proxy(), vyr::String(kMidiLightPartPath));
    juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), test::kEditorBlock);
    juce::MidiBuffer notes = test::EditorMidi(juce::MidiMessage::noteOn(1, 60, 0.8f));
    // processBlock takes the MIDI buffer by non-const reference and may change it, so the warm-up
    // uses a copy. It lets first-time allocations happen before the measured block.
    juce::MidiBuffer warmUp = notes;
    product.processBlock(buffer, warmUp);
    light.Poll();
    // Waits out the 50 ms hold, so that the light is dark again and the measured block alone can
    // light it.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    light.Poll();
    ASSERT_FALSE(light.getToggleState());
    {
        // The scope holds nothing but processBlock, keeping allocations by Poll and by the test's
        // own checks out of the count.
        vyr::test::ScopedAllocationCheck check;
        product.processBlock(buffer, notes);
    }
    EXPECT_FALSE(light.getToggleState()) << "nothing reaches the light until its timer looks";
    light.Poll();
    EXPECT_TRUE(light.getToggleState());
}

TEST_F(MidiLightTest, ALightMadeOrDroppedNeverTakesThePartsLockTheAudioThreadTries)
{
    // Another thread holds the part's lock until the light has come and gone, or two seconds passed.
    product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    {
        test::HeldElementLock held(part().GetLock());
        {
            // The inner scope makes the light's construction, polling and destruction all happen
            // while the other thread has the lock; Release is asked only afterwards.
            vyr::MidiLight light(proxy(), vyr::String(kMidiLightPartPath));
            EXPECT_EQ(light.GetPart(), &part());
            light.Poll();
        }
        EXPECT_TRUE(held.Release()) << "the light waited for the part's lock";
    }

    vyr::MidiLight light(proxy(), vyr::String(kMidiLightPartPath));
    PlayNote();
    light.Poll();
    EXPECT_TRUE(light.getToggleState()) << "it still follows the part";
}

TEST_F(MidiLightTest, AMidiMutedOrFilteringPartStaysDarkAndClicksChangeNothing)
{
    product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    test::WidgetTestWindow window;
    vyr::MidiLight light(proxy(), vyr::String(kMidiLightPartPath));
    window.Add(light, {10, 10, 21, 20});
    window.Click(light, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE(light.getToggleState()) << "a click does not toggle it";

    part().SetParameterDeferred(vyr::BasicSynthElement::GetMidiMuteId(), true, false);
    PlayNote();
    light.Poll();
    EXPECT_FALSE(light.getToggleState()) << "MIDI-muted";

    part().SetParameterDeferred(vyr::BasicSynthElement::GetMidiMuteId(), false, false);
    // The parameter counts from 0 while JUCE's messages count from 1, so 3 admits channel 4 and
    // refuses channel 1.
    SetInputAndChannel(-1, 3);
    PlayNote(1);
    light.Poll();
    EXPECT_FALSE(light.getToggleState()) << "another channel";
    PlayNote(4);
    light.Poll();
    EXPECT_TRUE(light.getToggleState()) << "its own channel";
}

TEST_F(MidiLightTest, TheLabelShowsInputAndChannel)
{
    vyr::MidiPortAndChannelDisplay display(proxy(), vyr::String(kMidiLightPartPath));
    EXPECT_TRUE(display.isEnabled());
    EXPECT_EQ(display.getTooltip(), "MIDI Port and Channel");
    // Inputs 0 and 1 show as A and B, and the channel is shown plus one: input 1 with channel 2
    // reads B3. An input of -1 adds no letter, and a channel of -1 shows as an asterisk.
    const struct
    {
        int input, channel;
        const char* text;
    } cases[] = {{-1, -1, "*"}, {0, 9, "A10"}, {0, 0, "A1"}, {0, 15, "A16"}, {1, 2, "B3"}, {0, -1, "A*"},
                 {-1, 0, "1"}};
    for (const auto& c : cases)
    {
        SetInputAndChannel(c.input, c.channel);
        EXPECT_EQ(display.getText(), c.text) << c.input << " " << c.channel;
    }
    // A path that leads to no part leaves the label disabled instead of failing.
    vyr::MidiPortAndChannelDisplay nowhere(proxy(), vyr::String("/vyr/No Such Part"));
    EXPECT_FALSE(nowhere.isEnabled());
}

TEST_F(MidiLightTest, TheChannelMenuSetsPortAAndTheChannelInsideGesturesAndADismissalChangesNothing)
{
    vyr::MidiPortAndChannelDisplay display(proxy(), vyr::String(kMidiLightPartPath));
    const juce::PopupMenu menu = vyr::MidiPortAndChannelDisplay::BuildChannelMenu();
    std::vector<std::pair<int, juce::String>> items;
    // Item IDs start at 1 because JUCE returns 0 for a dismissed menu. ID 1 is Omni, channel -1,
    // and any other ID stands for channel ID minus 2 as stored: 2 gives 0 and 17 gives 15.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.emplace_back(it.getItem().itemID, it.getItem().text);
    ASSERT_EQ(items.size(), 17u);
    EXPECT_EQ(items.front(), std::make_pair(1, juce::String("Omni")));
    EXPECT_EQ(items[1], std::make_pair(2, juce::String("1")));
    EXPECT_EQ(items.back(), std::make_pair(17, juce::String("16")));

    // Starts from values that differ from the outcome in both parameters, so choosing Omni visibly
    // changes the input from -1 to 0 and the channel from 4 to -1.
    SetInputAndChannel(-1, 4);
    display.ApplyChannelMenuResult(0);
    EXPECT_TRUE(gestures.entries.empty());
    EXPECT_EQ(part().GetParameter<std::int32_t>(vyr::Part::GetMidiChannelId()), 4);

    display.ApplyChannelMenuResult(1);
    EXPECT_EQ(part().GetParameter<std::int32_t>(vyr::Part::GetMidiInputId()), 0);
    EXPECT_EQ(part().GetParameter<std::int32_t>(vyr::Part::GetMidiChannelId()), -1);
    EXPECT_EQ(gestures.entries.size(), 4u) << "begin and end for the input and the channel";
    // The parameters can be read back at once, but the label's text follows through the message
    // loop and has to be waited for.
    EXPECT_TRUE(test::PumpEditorMessagesUntil([&] { return display.getText() == "A*"; }));

    display.ApplyChannelMenuResult(17);
    EXPECT_EQ(part().GetParameter<std::int32_t>(vyr::Part::GetMidiChannelId()), 15);
    EXPECT_TRUE(test::PumpEditorMessagesUntil([&] { return display.getText() == "A16"; }));
}
} // namespace
} // namespace tzr
