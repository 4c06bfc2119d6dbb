/*
 * Feeds hand-made MIDI events into vyr::MidiState and checks what it records, answers and signals.
 * Small builders make the events, ProcessEvent or ProcessEvents applies them, and a Listener
 * connected beforehand turns the signals into text whose order can be compared. The tests read the
 * public members directly, and also the query and Get functions that answer from the same data. A
 * state built with true keeps what it receives; one built with false sends the same signals but
 * leaves those members at their defaults.
 */
#include "Vyr/Utils/MidiState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using vyr::Event;
using vyr::EventType;
using vyr::MidiState;

// 144 is the MIDI note-on status, and the last two arguments are its data bytes. The time is
// relative: ProcessEvent adds its first argument, so time 6 in a call with 1000 is recorded as
// 1006.
Event NoteOn(int key, int velocity, std::int64_t time = 0)
{
    return Event(time, 144, 0, 0, key, velocity);
}
Event NoteOff(int key, int velocity = 0, std::int64_t time = 0)
{
    return Event(time, 128, 0, 0, key, velocity);
}
Event Controller(int controller, int value)
{
    return Event(0, 176, 0, 0, controller, value);
}

/** Records every signal of a state as text, in order. */
class Listener : public vyr::Trackable
{
  public:
    // Signals raised before this point are missed, so a listener has to be built before the first
    // event. ChangedSignal is only counted, so its order relative to the other signals is not
    // recorded.
    explicit Listener(MidiState& state)
    {
        state.NoteOnSignal.Connect(this, &Listener::OnNoteOn);
        state.NoteOffSignal.Connect(this, &Listener::OnNoteOff);
        state.ControllerSignal.Connect(this, &Listener::OnController);
        state.ChangedSignal.Connect(this, &Listener::OnChanged);
    }

    std::vector<std::string> calls;
    int changes = 0;

  private:
    void OnNoteOn(const MidiState&, unsigned key, unsigned velocity)
    {
        calls.push_back("on " + std::to_string(key) + " " + std::to_string(velocity));
    }
    void OnNoteOff(const MidiState&, unsigned key, unsigned velocity)
    {
        calls.push_back("off " + std::to_string(key) + " " + std::to_string(velocity));
    }
    void OnController(const MidiState&, unsigned controller, unsigned value)
    {
        calls.push_back("cc " + std::to_string(controller) + " " + std::to_string(value));
    }
    void OnChanged(const MidiState&) { ++changes; }
};

using Calls = std::vector<std::string>;

TEST(MidiState, StartsWithDefaults)
{
    const MidiState state(true);
    EXPECT_EQ(state.pitchBend, 0);
    EXPECT_EQ(state.channelPressure, 0);
    EXPECT_EQ(state.program, 0);
    EXPECT_FALSE(state.sustainPedal);
    EXPECT_TRUE(state.tracking);
    // Controllers 11 and 43 are the coarse and fine halves of expression (43 = 11 + 32).
    // Expression scales the level, so a start at 0 would mute whatever follows it.
    for (unsigned c = 0; c < 128; ++c)
        EXPECT_EQ(state.controllers[c], (c == 11 || c == 43) ? 127 : 0) << c;
    EXPECT_FALSE(state.HasHeldNotes());
    EXPECT_EQ(state.GetLastNote(false), -1);
    EXPECT_EQ(state.GetLastNote(true), -1);
}

// A key has a count, not a flag: two note-ons need two note-offs. The count goes 1, 2, 1, 0, and
// the surplus note-off leaves it at 0 but is still signalled, hence five calls and five changes.
TEST(MidiState, CountsRepeatedNotesAndNeverGoesBelowZero)
{
    MidiState state(true);
    Listener listener(state);
    state.ProcessEvent(1000, NoteOn(60, 100, 5));
    state.ProcessEvent(1000, NoteOn(60, 90, 6));
    state.ProcessEvent(1000, NoteOff(60, 30, 7));
    EXPECT_EQ(state.notes[60].count, 1);
    EXPECT_TRUE(state.HasHeldNotes());
    // The record keeps the latest of each: velocity 90 and time 1000 + 6 from the second note-on,
    // release velocity 30 and time 1000 + 7 from the note-off, although the key is still held.
    EXPECT_EQ(state.notes[60].velocity, 90);
    EXPECT_EQ(state.notes[60].releaseVelocity, 30);
    EXPECT_EQ(state.notes[60].onTime, 1006);
    EXPECT_EQ(state.notes[60].offTime, 1007);

    state.ProcessEvent(0, NoteOff(60));
    EXPECT_EQ(state.notes[60].count, 0);
    state.ProcessEvent(0, NoteOff(60));
    EXPECT_EQ(state.notes[60].count, 0);
    EXPECT_FALSE(state.HasHeldNotes());

    EXPECT_EQ(listener.calls, (Calls{"on 60 100", "on 60 90", "off 60 30", "off 60 0", "off 60 0"}));
    EXPECT_EQ(listener.changes, 5);
}

// Keys run from 0 to 127, so 128 and -1 try both edges. Such an event is dropped whole: not even
// ChangedSignal is raised, unlike for a surplus note-off on a valid key.
TEST(MidiState, KeysOutsideTheKeyboardAreNotEvents)
{
    MidiState state(true);
    Listener listener(state);
    for (const Event& e : {NoteOn(200, 100), NoteOn(128, 100), NoteOn(-1, 100), NoteOff(300)})
        state.ProcessEvent(0, e);
    Event fade = Event::Make(EventType::VoiceFade, 0);
    fade.voiceFade.killVoice = true;
    fade.voiceFade.key.Set(140);
    state.ProcessEvent(0, fade);

    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(listener.changes, 0);
    EXPECT_FALSE(state.HasHeldNotes());
    EXPECT_EQ(state.GetLastNote(true), -1);
}

TEST(MidiState, NoteOnWithVelocityZeroIsANoteOff)
{
    MidiState state(true);
    Listener listener(state);
    state.ProcessEvent(0, NoteOn(64, 80));
    // Built with velocity 80 and changed afterwards, so the zero is met by ProcessEvent and not by
    // the constructor.
    Event zero = NoteOn(64, 80);
    zero.data2 = 0; // a note-on as some producers write a note-off
    state.ProcessEvent(0, zero);
    EXPECT_EQ(listener.calls, (Calls{"on 64 80", "off 64 0"}));
    EXPECT_EQ(state.notes[64].count, 0);
    EXPECT_EQ(state.notes[64].releaseVelocity, 0);
}

TEST(MidiState, SustainPedalMarksHeldAndLaterKeys)
{
    MidiState state(true);
    state.ProcessEvent(0, NoteOn(60, 100));
    state.ProcessEvent(0, NoteOn(62, 100));
    state.ProcessEvent(0, NoteOff(62));
    // The pedal switches at the middle of the range: 63 is still up, 64 is down.
    state.ProcessEvent(0, Controller(64, 63));
    EXPECT_FALSE(state.sustainPedal);
    EXPECT_FALSE(state.notes[60].sustained);

    state.ProcessEvent(0, Controller(64, 64));
    EXPECT_TRUE(state.sustainPedal);
    EXPECT_TRUE(state.notes[60].sustained);
    EXPECT_FALSE(state.notes[62].sustained); // released before the pedal went down

    // With the pedal down, a new key is marked at its note-on, and its note-off lowers the count
    // but leaves the mark. Key 67 ends with count 0 and sustained still true.
    state.ProcessEvent(0, NoteOn(67, 100));
    EXPECT_TRUE(state.notes[67].sustained);
    state.ProcessEvent(0, NoteOff(67));
    EXPECT_TRUE(state.notes[67].sustained); // held by the pedal now

    // Lifting the pedal clears the marks but touches no count: 60 is still held by its own key, 67
    // by nothing.
    state.ProcessEvent(0, Controller(64, 0));
    EXPECT_FALSE(state.sustainPedal);
    for (int key : {60, 62, 67})
        EXPECT_FALSE(state.notes[static_cast<std::size_t>(key)].sustained) << key;
    EXPECT_EQ(state.notes[60].count, 1);
    EXPECT_EQ(state.notes[67].count, 0);
}

TEST(MidiState, AllNotesOffAndAllSoundsOffClearTheKeys)
{
    for (int controller : {120, 123})
    {
        SCOPED_TRACE(controller);
        MidiState state(true);
        Listener listener(state);
        state.ProcessEvent(0, Controller(1, 50));
        state.ProcessEvent(0, Controller(64, 127));
        state.ProcessEvent(0, NoteOn(60, 100));
        state.ProcessEvent(0, Controller(controller, 5));

        // The whole record is emptied, on time and velocity included, where a plain note-off would
        // keep them for GetLastNote(true). The value 5 is still stored, as for an ordinary
        // controller.
        EXPECT_FALSE(state.HasHeldNotes());
        EXPECT_FALSE(state.notes[60].sustained);
        EXPECT_FALSE(state.notes[60].onTime.has_value());
        EXPECT_EQ(state.notes[60].velocity, 0);
        EXPECT_EQ(state.controllers[static_cast<std::size_t>(controller)], 5);
        EXPECT_EQ(state.controllers[1], 50); // controllers and the pedal survive
        EXPECT_TRUE(state.sustainPedal);
        EXPECT_EQ(listener.calls.back(), "cc " + std::to_string(controller) + " 5");
    }
}

TEST(MidiState, TracksBendPressureAndProgram)
{
    // Bend is msb * 128 + lsb - 8192: {127, 63} gives 63 * 128 + 127 - 8192 = -1. In the last row
    // both bytes are clamped to 127, which gives 8191; keeping only their low 7 bits would give
    // 116 and 44, and so -2444.
    const struct
    {
        int lsb;
        int msb;
        int bend;
    } bends[] = {{0, 64, 0}, {127, 127, 8191}, {0, 0, -8192}, {1, 64, 1}, {127, 63, -1}, {500, 300, 8191}};
    MidiState state(true);
    for (const auto& b : bends)
    {
        state.ProcessEvent(0, Event(0, 224, 0, 0, b.lsb, b.msb));
        EXPECT_EQ(state.pitchBend, b.bend) << b.lsb << "," << b.msb;
    }

    state.ProcessEvent(0, Event(0, 208, 0, 0, 77, 0));
    EXPECT_EQ(state.channelPressure, 77);
    state.ProcessEvent(0, Event(0, 192, 0, 0, 12, 0));
    EXPECT_EQ(state.program, 12);

    state.ProcessEvent(0, NoteOn(60, 100));
    state.ProcessEvent(0, Event(0, 160, 0, 0, 60, 33));
    EXPECT_EQ(state.notes[60].pressure, 33);
    state.ProcessEvent(0, NoteOn(60, 100));
    EXPECT_EQ(state.notes[60].pressure, 0); // each note-on starts without pressure
    // Key 128 is one past the last key. No expectation reads the result; the line makes
    // ProcessEvent meet the bad key and carry on.
    state.ProcessEvent(0, Event(0, 160, 0, 0, 128, 33));

    state.ProcessEvent(0, Controller(7, 99));
    EXPECT_EQ(state.controllers[7], 99);
    state.ProcessEvent(0, Controller(7, 1000)); // out-of-range values are clamped, not wrapped
    EXPECT_EQ(state.controllers[7], 127);
}

TEST(MidiState, WithoutTrackingOnlySignals)
{
    MidiState tracked(true);
    MidiState untracked(false);
    Listener trackedListener(tracked);
    Listener untrackedListener(untracked);

    // Ten events and ten changes: ChangedSignal also counts pressure, bend, program and Locate,
    // for which the listener has no text.
    const Event events[] = {NoteOn(60, 100, 3),        Event(0, 160, 0, 0, 60, 20),
                            Controller(64, 127),       Controller(11, 5),
                            Event(0, 224, 0, 0, 0, 0), Event(0, 208, 0, 0, 9, 0),
                            Event(0, 192, 0, 0, 4, 0), NoteOff(60, 40),
                            Controller(123, 0),        Event::Make(EventType::Locate, 0)};
    tracked.ProcessEvents(100, events);
    untracked.ProcessEvents(100, events);

    EXPECT_EQ(untrackedListener.calls, trackedListener.calls);
    EXPECT_EQ(untrackedListener.changes, trackedListener.changes);
    EXPECT_EQ(untrackedListener.changes, 10);

    // Compared with a fresh state and not with zeros, because controllers 11 and 43 start at 127.
    // The events set 11 to 5, so a stray write would show.
    const MidiState fresh(false);
    EXPECT_EQ(untracked.controllers, fresh.controllers);
    EXPECT_EQ(untracked.pitchBend, 0);
    EXPECT_EQ(untracked.channelPressure, 0);
    EXPECT_EQ(untracked.program, 0);
    EXPECT_FALSE(untracked.sustainPedal);
    EXPECT_EQ(untracked.GetLastNote(true), -1);

    // The tracked state did change, so the comparison above means something.
    EXPECT_EQ(tracked.controllers[11], 5);
    EXPECT_EQ(tracked.program, 4);
}

TEST(MidiState, TransportStopClearsKeysEvenWithoutTracking)
{
    MidiState state(true);
    state.ProcessEvent(0, NoteOn(60, 100));
    state.ProcessEvent(0, Controller(1, 30));
    state.ProcessEvent(0, Event::Make(EventType::TransportStop, 0));
    EXPECT_FALSE(state.HasHeldNotes());
    EXPECT_EQ(state.GetLastNote(true), -1);
    EXPECT_EQ(state.controllers[1], 30);

    // No key was pressed here; what counts is that the stop still raises ChangedSignal once on a
    // state that does not track.
    MidiState untracked(false);
    Listener listener(untracked);
    untracked.ProcessEvent(0, Event::Make(EventType::TransportStop, 0));
    EXPECT_EQ(listener.changes, 1);
}

// A VoiceFade acts as a note-off only with killVoice set and a key given. The two incomplete ones
// leave the count alone yet still raise ChangedSignal: two note-ons and four fades make six
// changes.
TEST(MidiState, KilledVoiceFadeReleasesItsKey)
{
    MidiState state(true);
    Listener listener(state);
    state.ProcessEvent(0, NoteOn(60, 100));

    Event fade = Event::Make(EventType::VoiceFade, 4);
    fade.voiceFade.key.Set(60);
    state.ProcessEvent(0, fade); // no kill flag: nothing
    EXPECT_EQ(state.notes[60].count, 1);

    fade.voiceFade.killVoice = true;
    fade.voiceFade.key.Clear();
    state.ProcessEvent(0, fade); // no key: nothing
    EXPECT_EQ(state.notes[60].count, 1);

    fade.voiceFade.key.Set(60);
    fade.voiceFade.velocity.Set(45);
    state.ProcessEvent(10, fade);
    EXPECT_EQ(state.notes[60].count, 0);
    EXPECT_EQ(state.notes[60].releaseVelocity, 45);
    EXPECT_EQ(state.notes[60].offTime, 14);

    state.ProcessEvent(0, NoteOn(61, 100));
    fade.voiceFade.key.Set(61);
    // The event object is reused, so the 45 has to be cleared. A fade without a velocity reports
    // its release as 0.
    fade.voiceFade.velocity.Clear();
    state.ProcessEvent(0, fade);
    EXPECT_EQ(state.notes[61].count, 0);
    EXPECT_EQ(listener.calls, (Calls{"on 60 100", "off 60 45", "on 61 100", "off 61 0"}));
    EXPECT_EQ(listener.changes, 6);
}

// The latest note-on time wins, not the highest key. With false only held keys compete; with true
// released ones do too, as their on time outlives the note-off.
TEST(MidiState, LastNoteQueries)
{
    MidiState state(true);
    state.ProcessEvent(0, NoteOn(60, 100, 10));
    state.ProcessEvent(0, NoteOn(64, 100, 20));
    state.ProcessEvent(0, NoteOn(67, 100, 30));
    state.ProcessEvent(0, NoteOff(67, 0, 40));

    EXPECT_EQ(state.GetLastNote(false), 64);
    EXPECT_EQ(state.GetLastNote(true), 67); // released, but recorded
    // The limit is exclusive: at 20 the note-on of 64 at time 20 does not count, at 21 it does.
    EXPECT_EQ(state.GetLastNoteBefore(20, false), 60);
    EXPECT_EQ(state.GetLastNoteBefore(21, false), 64);
    EXPECT_EQ(state.GetLastNoteBefore(31, true), 67);
    EXPECT_EQ(state.GetLastNoteBefore(30, true), 64);
    EXPECT_EQ(state.GetLastNoteBefore(10, true), -1);

    // Same time: the higher key wins, whichever came first.
    state.ProcessEvent(0, NoteOn(72, 100, 50));
    state.ProcessEvent(0, NoteOn(48, 100, 50));
    EXPECT_EQ(state.GetLastNote(false), 72);

    state.Reset();
    EXPECT_EQ(state.GetLastNote(false), -1);
    EXPECT_EQ(state.GetLastNote(true), -1);
}

TEST(MidiState, RecordsWrittenFromOutsideTakePartInTheLastNoteSearch)
{
    // Keys on both sides of 64, records copied from another state, times set and cleared: the search sees
    // exactly the keys whose record holds a note-on time.
    MidiState live(true);
    live.ProcessEvent(0, NoteOn(5, 100, 10));
    live.ProcessEvent(0, NoteOn(127, 100, 30));
    MidiState latched(true);
    latched.ProcessEvent(0, NoteOn(70, 100, 20));
    // Empty records are copied too, so key 70 loses its time 20, and only 5 (time 10) and 127
    // (time 30) remain.
    for (unsigned key = 0; key < 128; ++key)
        latched.SetNoteRecord(key, live.notes[key]);
    EXPECT_EQ(latched.GetLastNote(false), 127);
    EXPECT_EQ(latched.GetLastNoteBefore(30, true), 5) << "key 70's record was replaced by an empty one";

    latched.SetNoteOnTime(5, 40);
    EXPECT_EQ(latched.GetLastNote(true), 5);
    // An empty time takes a key out of the search. The query passes true, so the -1 cannot come
    // from the keys merely being released.
    latched.SetNoteOnTime(5, std::nullopt);
    latched.SetNoteOnTime(127, std::nullopt);
    EXPECT_EQ(latched.GetLastNote(true), -1);
    latched.SetNoteOnTime(200, 50); // outside the keyboard: ignored
    EXPECT_EQ(latched.GetLastNote(true), -1);
}

// The record is updated before the signal goes out, so a slot may read the state it is handed.
// Signalled too early, the count seen would be 0; with no call at all it would stay at -1.
TEST(MidiState, SlotsSeeTheUpdatedState)
{
    MidiState state(true);
    struct Probe : vyr::Trackable
    {
        int countSeen = -1;
        void OnNoteOn(const MidiState& s, unsigned key, unsigned) { countSeen = s.notes[key].count; }
    } probe;
    state.NoteOnSignal.Connect(&probe, &Probe::OnNoteOn);
    state.ProcessEvent(0, NoteOn(60, 100));
    EXPECT_EQ(probe.countSeen, 1);
}

TEST(MidiState, ThePublishedCopiesFollowTheMembersAfterEveryEvent)
{
    // After each event the copies another thread reads say what the members say (no key is put down twice
    // here, so a held key's velocity is its record's).
    MidiState state(true);
    // Captures the state by reference, so each call compares its current members. A released key
    // must publish 0, even though its record still holds the old velocity.
    const auto expectPublished = [&state](const std::string& step)
    {
        for (unsigned key = 0; key < 128; ++key)
        {
            const MidiState::NoteRecord& record = state.notes[key];
            EXPECT_EQ(state.GetHeldVelocity(key), record.count > 0 ? record.velocity : 0) << step << ", key " << key;
        }
        for (unsigned controller = 0; controller < 128; ++controller)
            EXPECT_EQ(state.GetPublishedController(controller), state.controllers[controller])
                << step << ", controller " << controller;
        EXPECT_EQ(state.GetPublishedPitchBend(), state.pitchBend) << step;
    };
    expectPublished("defaults");
    struct Step
    {
        const char* name;
        Event event;
    };
    // The order matters, as each step starts from what the earlier ones left: all notes off finds
    // 64 and 65 held, transport stop finds 70.
    const Step steps[] = {
        {"note on", NoteOn(60, 100)},
        {"bend up", Event(0, 224, 0, 0, 127, 127)},
        {"modulation", Controller(1, 90)},
        {"pedal", Controller(64, 127)},
        {"note on, velocity 0", NoteOn(62, 0)},
        {"bend down", Event(0, 224, 0, 0, 0, 0)},
        {"note off", NoteOff(60)},
        {"two notes", NoteOn(64, 20)},
        {"again", NoteOn(65, 127)},
        {"all notes off", Controller(123, 0)},
        {"note after all off", NoteOn(70, 1)},
        {"transport stop", Event::Make(EventType::TransportStop, 0)},
    };
    for (const Step& step : steps)
    {
        state.ProcessEvent(0, step.event);
        expectPublished(step.name);
    }

    // From here record and copy differ, so expectPublished no longer fits: the second note-on
    // moves the record's velocity to 90, while the copy keeps 30 until the count is back at 0.
    state.ProcessEvent(0, NoteOn(48, 30));
    state.ProcessEvent(0, NoteOn(48, 90));
    EXPECT_EQ(state.GetHeldVelocity(48), 30) << "a key put down twice keeps the velocity it went down with";
    state.ProcessEvent(0, NoteOff(48));
    EXPECT_EQ(state.GetHeldVelocity(48), 30) << "still held once";
    state.ProcessEvent(0, NoteOff(48));
    EXPECT_EQ(state.GetHeldVelocity(48), 0);

    // A copy of 0 means not held, so a held key with velocity 0 has to publish at least 1, or a
    // reader would take it for released.
    MidiState::NoteRecord held;
    held.count = 1;
    held.velocity = 0;
    state.SetNoteRecord(50, held);
    EXPECT_EQ(state.GetHeldVelocity(50), 1) << "a held key set by hand shows held, even without a velocity";
    state.SetNoteRecord(50, MidiState::NoteRecord{});
    EXPECT_EQ(state.GetHeldVelocity(50), 0);
    EXPECT_EQ(state.GetHeldVelocity(128), 0);
    EXPECT_EQ(state.GetPublishedController(128), 0);

    // The note-on stamp moves with every note-on, the same key again included, and carries its key.
    const std::uint32_t before = state.GetNoteOnStamp();
    state.ProcessEvent(0, NoteOff(77));
    state.ProcessEvent(0, NoteOn(77, 0));
    EXPECT_EQ(state.GetNoteOnStamp(), before) << "note-offs leave it";
    state.ProcessEvent(0, NoteOn(77, 50));
    const std::uint32_t once = state.GetNoteOnStamp();
    state.ProcessEvent(0, NoteOn(77, 50));
    EXPECT_NE(state.GetNoteOnStamp(), once);
    EXPECT_EQ(once & 0x7F, 77u);
    EXPECT_EQ(state.GetNoteOnStamp() & 0x7F, 77u);

    // Of the published values read here, only the stamp moves without tracking; held velocity,
    // controller and bend stay at their defaults.
    MidiState untracked(false);
    EXPECT_EQ(untracked.GetNoteOnStamp(), 0u);
    untracked.ProcessEvent(0, NoteOn(60, 100));
    EXPECT_EQ(untracked.GetNoteOnStamp() & 0x7F, 60u) << "stamped without tracking too";
    untracked.ProcessEvent(0, Controller(1, 90));
    untracked.ProcessEvent(0, Event(0, 224, 0, 0, 127, 127));
    EXPECT_EQ(untracked.GetHeldVelocity(60), 0);
    EXPECT_EQ(untracked.GetPublishedController(1), untracked.controllers[1]);
    EXPECT_EQ(untracked.GetPublishedPitchBend(), 0);
}
} // namespace
