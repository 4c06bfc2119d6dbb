// What a layer does with each event: its filter, the velocity curve, note-ons and note-offs through the key
// map with release triggers, the sustain pedal, all notes and all sound off, activation, transport stop and
// the events meant for single voices.
#include "Vyr/Engine/Layers/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vyr::Event;
using vyr::EventType;
using vyr::Layer;
using vyr::MidiState;
using vyr::String;
using vyr::VoiceContext;
using vyr::test::layer::Controller;
using vyr::test::layer::FakeKeygroup;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOff;
using vyr::test::layer::NoteOn;
using State = VoiceContext::State;

TEST(LayerEventsTest, TheVelocityCurveGivesItsTableOfValues)
{
    struct Case
    {
        float curve;
        int in;
        int out;
    };
    // A curve of 0 leaves velocities as they are, a positive one below 1 lowers the middle ones
    // (0.5 turns 64 into 33) and a negative one raises them (-0.5 turns 64 into 96). From 100 up
    // the curve is itself the velocity, without its fraction, so 100.7 gives 100. Results stay
    // within 127, even for 200 in.
    const Case cases[] = {
        {0.0f, 64, 64},
        {0.0f, 0, 0},
        {0.5f, 127, 127},
        {0.5f, 64, 33},
        {0.5f, 32, 9},
        {0.5f, 1, 1},
        {0.9f, 100, 45},
        {-0.5f, 64, 96},
        {-1.0f, 1, 127},
        {-1.0f, 64, 127},
        {1.0f, 64, 1},
        {1.0f, 127, 127},
        {100.0f, 10, 100},
        {100.7f, 64, 100},
        {127.0f, 1, 127},
        {0.5f, 200, 127},
        {-0.5f, 127, 127},
        // Velocities of 0 or less pass unchanged: the power of a negative number would be taken otherwise.
        {0.5f, 0, 0},
        {-0.5f, 0, 0},
        {0.5f, -3, -3},
        {100.0f, 0, 0},
        // Curves outside the range a document can hold stay within the velocities.
        {-3.0f, 1, 127},
        {1e9f, 64, 127},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Layer::ApplyVelocityCurve(c.in, c.curve), c.out)
            << "curve " << c.curve << ", velocity " << c.in;
}

TEST(LayerEventsTest, AFixedVelocityIsWhatTheKeygroupsRangesAreTestedWith)
{
    LayerRig rig;
    FakeKeygroup& soft = rig.Add(0, 127, 1, 50);
    FakeKeygroup& loud = rig.Add(0, 127, 90, 110);
    // A curve of 100 turns the velocity 10 below into 100. The raw 10 would pick the 1 to 50
    // keygroup; 100 picks the one from 90 to 110.
    rig.layer->SetVelocityCurve(100.0f);
    rig.Render({NoteOn(0, 60, 10)});
    EXPECT_TRUE(soft.handled.empty());
    ASSERT_EQ(loud.handled.size(), 1u);
    EXPECT_EQ(loud.handled[0].event.data2, 100) << "the keygroup is handed the curved velocity";
}

TEST(LayerEventsTest, AVelocityRangeStoredHighBelowLowTakesTheVelocitiesBetween)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add(0, 127, 100, 20);
    // Both ends count as inside once the bounds are put in order: 20 and 100 play, 19 and 101 do
    // not. Each note has its own key, so the recorded keys tell which velocities got in.
    rig.Render({NoteOn(0, 60, 19), NoteOn(0, 61, 20), NoteOn(0, 62, 100), NoteOn(0, 63, 101)});
    std::vector<int> keys;
    for (const auto& call : keygroup.handled)
        keys.push_back(call.key);
    EXPECT_EQ(keys, (std::vector<int>{61, 62}));
}

TEST(LayerEventsTest, ANoteOnOfVelocityZeroReleasesTheNoteInsteadOfSticking)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    rig.Render({NoteOn(0, 60)});
    Event silent = NoteOn(10, 60);
    silent.data2 = 0;
    rig.Render({silent});
    ASSERT_EQ(keygroup.released.size(), 1u);
    EXPECT_EQ(rig.Voices()[0]->GetState(), State::Released);

    // The same for an event handed to the layer directly.
    rig.Render({NoteOn(0, 62)});
    silent.data1 = 62;
    // Queued events can reach the layer without its intake, so velocity 0 has to mean a release
    // here as well.
    rig.layer->ProcessQueuedEvent(rig.context, silent);
    EXPECT_EQ(keygroup.released.size(), 2u);
}

TEST(LayerEventsTest, TheFilterTakesInternalEventsTheLayersOwnIndexAndItsKeys)
{
    LayerRig rig;
    rig.layer->SetLayerIndex(1);
    rig.layer->SetLowKey(36);
    rig.layer->SetHighKey(72);
    struct Case
    {
        Event event;
        bool taken;
    };
    // Key 20 lies outside 36 to 72 but is taken because the event names this layer's index: a
    // named layer sets the key range aside. The next event is the reverse, a fitting key aimed at
    // layer 0.
    Event aimedHere = NoteOn(0, 20);
    aimedHere.layer = 1;
    Event aimedElsewhere = NoteOn(0, 60);
    aimedElsewhere.layer = 0;
    Event aimedControllerElsewhere = Controller(0, 7, 100);
    aimedControllerElsewhere.layer = 2;
    const Case cases[] = {
        {NoteOn(0, 36), true},
        {NoteOn(0, 72), true},
        {NoteOn(0, 35), false},
        {NoteOff(0, 73), false},
        {NoteOn(0, -1), false},
        {aimedHere, true},
        {aimedElsewhere, false},
        {aimedControllerElsewhere, false},
        {Controller(0, 7, 100), true},
        {Event::Make(EventType::TransportStop, 0), true},
        {Event::MakeLayerActivation(0, nullptr, true), true},
    };
    for (const Case& c : cases)
    {
        Event event = c.event;
        EXPECT_EQ(rig.layer->FilterEvent(rig.context, event), c.taken)
            << "type " << static_cast<int>(c.event.type) << " key " << c.event.data1 << " layer "
            << c.event.layer;
    }
    Event silent = NoteOn(0, 60);
    silent.data2 = 0;
    EXPECT_TRUE(rig.layer->FilterEvent(rig.context, silent));
    EXPECT_EQ(silent.type, EventType::NoteOff);

    // The filter runs at the layer's intake.
    FakeKeygroup& keygroup = rig.Add();
    // Key 30 is below the range and aimedElsewhere names another layer, so two of the four events
    // arrive, in the order they were sent.
    rig.Render({NoteOn(0, 30), NoteOn(0, 40), aimedElsewhere, aimedHere});
    std::vector<int> keys;
    for (const auto& call : keygroup.handled)
        keys.push_back(call.key);
    EXPECT_EQ(keys, (std::vector<int>{40, 20}));
}

TEST(LayerEventsTest, ThePedalHoldsTheVoiceAndReleasesItAtThePedalsSample)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    // The last argument makes this keygroup answer note-offs instead of note-ons, so the note at
    // sample 10 leaves it silent. While the pedal is down it has to wait like the held voice.
    FakeKeygroup& releaseTrigger = rig.Add(0, 127, 1, 127, 1);
    rig.Render({Controller(0, 64, 127), NoteOn(10, 60)});
    rig.Render({NoteOff(50, 60)});
    EXPECT_TRUE(keygroup.released.empty()) << "the pedal holds the voice";
    EXPECT_TRUE(releaseTrigger.handled.empty());
    EXPECT_EQ(rig.Voices()[0]->GetSustainMark(), 2);

    // The note-off came at sample 50 of the block before, but both the release and the trigger
    // carry sample 300, where the pedal lifts.
    rig.Render({Controller(300, 64, 0)});
    ASSERT_EQ(keygroup.released.size(), 1u);
    EXPECT_EQ(keygroup.released[0].offset, 300u);
    ASSERT_EQ(releaseTrigger.handled.size(), 1u) << "the release trigger of the key fires with it";
    EXPECT_EQ(releaseTrigger.handled[0].offset, 300u);
    EXPECT_EQ(releaseTrigger.handled[0].event.type, EventType::NoteOff);
    EXPECT_EQ(releaseTrigger.handled[0].event.note.noteKind, 1);
    EXPECT_EQ(keygroup.handled.size(), 1u)
        << "a keygroup that triggers on note-ons skips the pedal's note-off";
}

TEST(LayerEventsTest, AKeyStruckAgainUnderThePedalIsReleasedWithTheFirstWhenThePedalLifts)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    // The second strike starts its own voice instead of taking over the first, so one key has two
    // voices waiting. A single pedal lift must find both.
    rig.Render({Controller(0, 64, 127), NoteOn(10, 60), NoteOff(20, 60), NoteOn(30, 60), NoteOff(40, 60)});
    EXPECT_TRUE(keygroup.released.empty());
    ASSERT_EQ(rig.Voices().size(), 2u);

    rig.Render({Controller(100, 64, 0)});
    EXPECT_EQ(keygroup.released.size(), 2u);
    for (const VoiceContext* voice : rig.Voices())
        EXPECT_EQ(voice->GetState(), State::Released);
}

TEST(LayerEventsTest, AllNotesOffUnderThePedalWaitsForThePedal)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    // The pedal goes down after the notes have started and still holds them; it is its state when
    // controller 123 arrives that counts.
    rig.Render({NoteOn(0, 60), NoteOn(0, 64), Controller(10, 64, 127)});
    rig.Render({Controller(0, 123, 0)});
    EXPECT_TRUE(keygroup.released.empty());
    rig.Render({Controller(0, 64, 0)});
    EXPECT_EQ(keygroup.released.size(), 2u);

    // Without the pedal, all notes off releases at once.
    rig.Render({NoteOn(0, 67)});
    rig.Render({Controller(0, 123, 0)});
    EXPECT_EQ(keygroup.released.size(), 3u);
}

TEST(LayerEventsTest, AllSoundOffFadesEveryVoice)
{
    LayerRig rig;
    rig.Add();
    rig.Render({NoteOn(0, 60), NoteOn(0, 64)});
    // The short block of 64 samples ends while the voices are still fading, so they can be seen
    // marked as stolen; the next block lets them finish.
    rig.Render({Controller(0, 120, 0)}, 64);
    for (const VoiceContext* voice : rig.Voices())
        EXPECT_TRUE(voice->IsStolen());
    rig.Render();
    EXPECT_EQ(rig.layer->GetVoiceCount(), 0u);
}

TEST(LayerEventsTest, AReleaseTriggerWithoutANoteRecordPlaysAtVelocityOneHundred)
{
    LayerRig rig;
    FakeKeygroup& atHundred = rig.Add(0, 127, 100, 100, 1);
    FakeKeygroup& releaseVelocity = rig.Add(0, 127, 0, 0, 3);
    // No note-on for key 60 came before, so there is no velocity to look up, and the two trigger
    // kinds part ways: kind 1 falls back to 100, kind 3 takes the note-off's own 0.
    rig.Render({NoteOff(0, 60, 0)});
    ASSERT_EQ(atHundred.handled.size(), 1u);
    EXPECT_EQ(atHundred.handled[0].event.data2, 100);
    ASSERT_EQ(releaseVelocity.handled.size(), 1u) << "the release velocity, 0, unchanged";
    EXPECT_EQ(atHundred.begun.size(), 1u) << "the release trigger started a voice";
    EXPECT_EQ(rig.Voices()[0]->GetState(), State::Released)
        << "a voice started by a note-off is released at once";

    // With a note record, the note-on's velocity through the curve.
    FakeKeygroup& curved = rig.Add(0, 127, 33, 33, 2);
    rig.layer->SetVelocityCurve(0.5f);
    rig.Render({NoteOn(0, 62, 64)});
    // The note-off's velocity 5 is not used: the note-on's 64 goes through the curve of 0.5 and
    // becomes 33, the one value this keygroup takes.
    rig.Render({NoteOff(0, 62, 5)});
    ASSERT_EQ(curved.handled.size(), 1u);
    EXPECT_EQ(curved.handled[0].event.data2, 33);
}

TEST(LayerEventsTest, NotesOutsideTheKeyboardChangeNothing)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    Event high = NoteOff(0, 128);
    // Naming the layer sets its key range aside, so that range is not the reason why key 128, the
    // first one beyond 0 to 127, has no effect.
    high.layer = 0;
    rig.Render({high});
    rig.layer->ProcessQueuedEvent(rig.context, NoteOn(0, 130));
    EXPECT_TRUE(keygroup.handled.empty());
    EXPECT_EQ(rig.layer->GetMidiState().GetLastNote(true), -1);
    EXPECT_EQ(rig.layer->GetPreviousMidiState().GetLastNote(true), -1);
}

TEST(LayerEventsTest, AnInactiveLayerIgnoresNoteOnsButReleasesTheNotesItHolds)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    rig.Render({NoteOn(0, 60)});
    // The switch-off at 0 comes before the note at 10 in the same block, so that note is already
    // refused, while the voice of key 60 goes on.
    rig.Render({Event::MakeLayerActivation(0, rig.layer.get(), false), NoteOn(10, 64)});
    EXPECT_FALSE(rig.layer->IsActivated());
    EXPECT_EQ(rig.layer->GetVoiceCount(), 1u);
    rig.Render({NoteOff(0, 60), NoteOff(0, 64)});
    ASSERT_EQ(keygroup.released.size(), 1u);
    EXPECT_EQ(keygroup.released[0].key, 60);
    EXPECT_EQ(rig.layer->GetMidiState().notes[64].onTime, std::nullopt)
        << "the dropped note-on changed no state";

    rig.Render({Event::MakeLayerActivation(0, nullptr, true)});
    EXPECT_FALSE(rig.layer->IsActivated()) << "an activation for another element";
    rig.Render({Event::MakeLayerActivation(0, rig.layer.get(), true), NoteOn(10, 64)});
    // Two voices: key 60's, released but not yet ended, and the new one of key 64.
    EXPECT_EQ(rig.layer->GetVoiceCount(), 2u);
}

TEST(LayerEventsTest, ChannelMessagesOtherThanNotesReachEveryKeygroup)
{
    LayerRig rig;
    FakeKeygroup& low = rig.Add(0, 10);
    FakeKeygroup& high = rig.Add(100, 127);
    Event pressure(0, static_cast<int>(EventType::ChannelPressure), 0, 0, 50, 0);
    Event bend(0, static_cast<int>(EventType::PitchBend), 0, 0, 0, 80);
    Event program(0, static_cast<int>(EventType::ProgramChange), 0, 0, 3, 0);
    rig.Render({pressure, bend, program, Controller(0, 7, 90)});
    for (FakeKeygroup* keygroup : {&low, &high})
    {
        ASSERT_EQ(keygroup->handled.size(), 3u) << "controllers other than 64, 120 and 123 reach no keygroup";
        EXPECT_EQ(keygroup->handled[0].event.type, EventType::ChannelPressure);
        EXPECT_EQ(keygroup->handled[1].event.type, EventType::PitchBend);
        EXPECT_EQ(keygroup->handled[2].event.type, EventType::ProgramChange);
    }
}

TEST(LayerEventsTest, TransportStopReleasesEveryVoiceAndReachesTheKeygroups)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    rig.Render({NoteOn(0, 60), NoteOn(0, 64)});
    rig.Render({Event::Make(EventType::TransportStop, 20)});
    EXPECT_EQ(keygroup.released.size(), 2u);
    // The two note-ons are recorded first, so the stop is the third call; releases are kept in a
    // separate list.
    ASSERT_EQ(keygroup.handled.size(), 3u);
    EXPECT_EQ(keygroup.handled[2].event.type, EventType::TransportStop);
}

TEST(LayerEventsTest, VoiceEventsWaitInTheirVoiceUntilItsNextSlice)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    Event first = NoteOn(0, 60);
    // The note ids 7 and 8 become the addresses by which later events pick one voice.
    first.note.noteId.Set(7);
    Event second = NoteOn(0, 64);
    second.note.noteId.Set(8);
    rig.Render({first, second});

    Event fade = Event::Make(EventType::VoiceFade, 10);
    fade.voiceFade.voiceId = 7;
    fade.voiceFade.killVoice = true;
    Event gain = Event::Make(EventType::SetFloatParameter, 20);
    // This mark in data2 sends the parameter to the voice named by voiceId. The event layerOwn
    // names voice 8 as well but lacks the mark, so it is missing from what the keygroup applies.
    gain.data2 = Event::kParameterOfVoice;
    gain.parameter.voiceId = 8;
    Event layerOwn = Event::Make(EventType::SetFloatParameter, 30);
    layerOwn.parameter.voiceId = 8;
    rig.Render({fade, gain, layerOwn});

    ASSERT_EQ(keygroup.applied.size(), 2u);
    EXPECT_EQ(keygroup.applied[0].event.type, EventType::VoiceFade);
    EXPECT_EQ(keygroup.applied[0].offset, 10u) << "applied as the voice renders the slice after the event";
    EXPECT_EQ(keygroup.applied[1].event.type, EventType::SetFloatParameter);
    EXPECT_EQ(keygroup.applied[1].offset, 20u);
    // No note-off was sent for key 60: killing voice 7 takes its key out of the MIDI state, while
    // key 64, whose voice plays on, still counts 1.
    EXPECT_EQ(rig.layer->GetMidiState().notes[60].count, 0) << "ending the voice ends its key";
    EXPECT_EQ(rig.layer->GetMidiState().notes[64].count, 1);
}
} // namespace
