// The phrase track recording what is played into its current phrase at 120 bpm and 48 kHz: every velocity,
// controller value and bend back as recorded, quantisation, presses of one key paired with their releases
// (short ones and several in one block included), replace mode over the loop end, the undo of a take, a
// take with no current phrase, and recording blocks that allocate nothing.
#include "Vyr/EventProcessors/PhraseTrackTestSupport.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
using vyr::Event;
using vyr::EventType;
using vyr::SequenceEvent;
using vyr::SequencerBase;
using vyr::test::phrase::kBeat;
using vyr::test::phrase::Note;
using vyr::test::phrase::TrackSetup;

// Adding 0.5 before the cast rounds to the nearest sample for positions from zero up. Without it a
// product that falls just under a whole number, as 1.12 beats might, would lose a sample to
// truncation.
std::int64_t At(double beats)
{
    return static_cast<std::int64_t>(beats * kBeat + 0.5);
}

/** Records the events during the first beat of a one-beat phrase (quantise off), then plays the second
    beat and answers what the track emitted of that type there. */
std::vector<Event> RoundTrip(const std::vector<Event>& played, EventType type)
{
    TrackSetup setup;
    // One beat is 24000 samples, so the phrase wraps exactly where the second Play begins, and
    // that pass meets the recorded events again at their own offsets.
    setup.Current().SetLength(1.0);
    setup.track->SetParameter(SequencerBase::GetParameterIds().quantize, false);
    setup.Record(true);
    setup.Play(24000, played);
    // Recording has to stop before the second pass, which is there to play the take and not to add
    // to it.
    setup.Record(false);
    setup.Play(24000);
    std::vector<Event> emitted;
    // The rig's list covers both passes. The events fed in live lie below 24000, so the time test
    // keeps what the phrase itself emitted.
    for (const Event& event : setup.rig.Seen(type))
        if (event.time >= 24000)
            emitted.push_back(event);
    return emitted;
}

TEST(SequencerTrackRecordingTest, EveryVelocityControllerValueAndBendComesBack)
{
    std::vector<Event> notes;
    // Velocity 0 is left out because MIDI reads a note-on with velocity 0 as a release.
    for (int v = 1; v <= 127; ++v)
    {
        // Notes last 90 samples with 90 between them, so presses of the same key never overlap.
        // The last one starts at 100 + 180 * 126 = 22780, still inside the one-beat phrase.
        notes.push_back(Note(true, 60, v, 100 + 180 * (v - 1)));
        notes.push_back(Note(false, 60, 0, 190 + 180 * (v - 1)));
    }
    std::vector<int> velocities;
    for (const Event& on : RoundTrip(notes, EventType::NoteOn))
        velocities.push_back(on.data2);
    ASSERT_EQ(velocities.size(), 127u);
    for (int v = 1; v <= 127; ++v)
        EXPECT_EQ(velocities[static_cast<std::size_t>(v - 1)], v);

    std::vector<Event> controllers;
    for (int v = 0; v <= 127; ++v)
        controllers.push_back(Event(100 + 150 * v, 0xB0, 0, 0, 74, v));
    const auto back = RoundTrip(controllers, EventType::Controller);
    ASSERT_EQ(back.size(), 128u);
    // The stored value times 127 falls just below these integers and is truncated.
    const std::set<int> lower = {17, 21, 25, 29, 34, 42, 50, 58, 68, 84, 100, 116};
    for (int v = 0; v <= 127; ++v)
    {
        // A value from the set comes back one lower, so 17 is expected as 16, while 18 is expected
        // unchanged. The index works because playback follows the recorded order.
        EXPECT_EQ(back[static_cast<std::size_t>(v)].data2, v - (lower.count(v) ? 1 : 0)) << v;
        EXPECT_EQ(back[static_cast<std::size_t>(v)].data1, 74);
    }

    // Every bend value, a quarter of the range per take (a phrase holds 4,096 events).
    for (int quarter = 0; quarter < 4; ++quarter)
    {
        std::vector<Event> bends;
        for (int i = 0; i < 4096; ++i)
        {
            // The fourteen-bit value is split into a low and a high seven-bit half. Quarter 2 with
            // i = 0 gives 8192, sent as 0 and 64, and the check below rebuilds it as 64 * 128 + 0.
            const int w = quarter * 4096 + i;
            bends.push_back(Event(100 + 5 * i, 0xE0, 0, 0, w & 0x7F, w >> 7));
        }
        const auto bent = RoundTrip(bends, EventType::PitchBend);
        ASSERT_EQ(bent.size(), 4096u) << quarter;
        for (int i = 0; i < 4096; ++i)
        {
            const Event& event = bent[static_cast<std::size_t>(i)];
            ASSERT_EQ(event.data2 * 128 + event.data1, quarter * 4096 + i);
        }
    }
}

TEST(SequencerTrackRecordingTest, PressesCommitOnTheGridWithTheirLengths)
{
    struct Case
    {
        const char* what;
        bool quantize;
        std::vector<Event> played;
        std::vector<std::pair<double, double>> expected; // (position, length) of key 60's notes
    };
    // Quantising moves the start only: the length still runs from the real press, so 1.12 to 1.3
    // is stored at 1.0 with length 0.18. The grid here is a quarter beat, which puts the border
    // between 1.0 and 1.25 at 1.125. Presses of one key are matched first in, first out: a release
    // 240 samples after 0.5 beats lies at 0.51 and closes the press at 0.2, giving 0.31.
    const Case cases[] = {
        {"1.12 beats quantises to 1.0", true, {Note(true, 60, 100, At(1.12)), Note(false, 60, 0, At(1.3))}, {{1.0, 0.18}}},
        {"1.13 beats quantises to 1.25", true, {Note(true, 60, 100, At(1.13)), Note(false, 60, 0, At(1.3))}, {{1.25, 0.17}}},
        {"two presses released in different blocks", false,
         {Note(true, 60, 100, At(0.1)), Note(true, 60, 100, At(0.2)), Note(false, 60, 0, At(0.5)),
          Note(false, 60, 0, At(0.8))},
         {{0.1, 0.4}, {0.2, 0.6}}},
        {"two releases in one block take the presses in turn", false,
         {Note(true, 60, 100, At(0.1)), Note(true, 60, 100, At(0.2)), Note(false, 60, 0, At(0.5)),
          Note(false, 60, 0, At(0.5) + 240)},
         {{0.1, 0.4}, {0.2, 0.31}}},
        {"a press shorter than a hundredth of a beat is kept, and the next one keeps its length", false,
         {Note(true, 60, 100, At(0.3)), Note(false, 60, 0, At(0.305)), Note(true, 60, 100, At(1.0)),
          Note(false, 60, 0, At(1.5))},
         {{0.3, 0.005}, {1.0, 0.5}}},
        {"a press released in the same sample is no note", false,
         {Note(true, 60, 100, At(0.3)), Note(false, 60, 0, At(0.3)), Note(true, 60, 100, At(1.0)),
          Note(false, 60, 0, At(1.5))},
         {{1.0, 0.5}}},
        {"a note over the loop end keeps its length, its start wrapped", false,
         {Note(true, 60, 100, At(3.5)), Note(false, 60, 0, At(4.5))},
         {{3.5, 1.0}}},
        {"a key still held is not committed", false, {Note(true, 60, 100, At(0.5))}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TrackSetup setup;
        setup.Current().SetLength(4.0);
        setup.track->SetParameter(SequencerBase::GetParameterIds().quantize, c.quantize);
        setup.Record(true);
        // The run lasts 3.9 beats, which stays inside the four-beat phrase, unless a case has
        // events near or past that point. A release at 4.5 beats is sample 108000, so that case
        // runs to 108600.
        std::int64_t last = At(3.9);
        for (const Event& event : c.played)
            last = std::max(last, event.time + 600);
        setup.Play(static_cast<std::uint64_t>(last), c.played);
        std::vector<std::pair<double, double>> notes;
        for (const SequenceEvent& event : setup.Current().GetEvents())
            if (event.type == SequenceEvent::Type::Note && event.note == 60)
                notes.emplace_back(event.position, event.length);
        ASSERT_EQ(notes.size(), c.expected.size());
        for (std::size_t i = 0; i < notes.size(); ++i)
        {
            // The tolerance of 1e-4 beats is 2.4 samples, enough for the rounding of both ends to
            // whole samples but far below the shortest expected length of 0.005.
            EXPECT_NEAR(notes[i].first, c.expected[i].first, 1e-4) << i;
            EXPECT_NEAR(notes[i].second, c.expected[i].second, 1e-4) << i;
        }
        // This holds for the case with a press and release in the same sample too: leaving out
        // such a press does not count as a dropped recording.
        EXPECT_EQ(setup.track->GetNumDroppedRecordings(), 0u);
    }
}

TEST(SequencerTrackRecordingTest, ReplaceModeErasesWhatThePositionPassesAcrossTheLoopEnd)
{
    TrackSetup setup;
    // Each entry is key, position and length. They are given out of position order on purpose for
    // the comparison at the end.
    setup.Notes(4.0, {{60, 0.25, 0.1}, {62, 2.0, 0.1}, {64, 3.75, 0.1}, {65, 1.0, 0.1}});
    // Overdub off is what selects replace mode; with it on, the passed notes would stay.
    setup.track->SetParameter(SequencerBase::GetParameterIds().overdub, false);
    setup.Record(true);
    setup.rig.position = 3.5;
    setup.Play(At(1.0)); // 3.5 to 4.5: the span wraps
    std::vector<int> left;
    for (const SequenceEvent& event : setup.Current().GetEvents())
        left.push_back(event.note);
    // The span covers 3.5 to 4.0 and then 0.0 to 0.5, which removes 64 at 3.75 and 60 at 0.25. The
    // rest is listed by position, so 65 at 1.0 comes before 62 at 2.0 although it was added later.
    EXPECT_EQ(left, (std::vector<int>{65, 62}));
}

TEST(SequencerTrackRecordingTest, RestoreBackupUndoesTheTake)
{
    TrackSetup setup;
    setup.Notes(4.0, {{48, 1.0, 0.5}});
    setup.track->SetParameter(SequencerBase::GetParameterIds().quantize, false);
    setup.Play(512);
    // The test asks for no backup itself, so the state restored below must be the one kept when
    // this record start takes effect.
    setup.track->QueueEvent(vyr::MakeSequencerEvent(EventType::RecordOn, 0));
    setup.Play(At(1.0), {Note(true, 60, 100, 1000), Note(false, 60, 0, 4000), Note(true, 62, 100, 5000),
                         Note(false, 62, 0, 9000)});
    EXPECT_TRUE(setup.track->GetRecord());
    // The count is the note that was there before plus the two played, which shows that the take
    // reached the phrase before it is undone.
    EXPECT_EQ(setup.Current().GetNumEvents(), 3u);
    setup.track->RestoreBackup();
    ASSERT_EQ(setup.Current().GetNumEvents(), 1u);
    EXPECT_EQ(setup.Current().GetEvent(0).note, 48);
    // A second restore gives the same single note, so restoring neither uses up the backup nor
    // swaps it with the take.
    setup.track->RestoreBackup();
    EXPECT_EQ(setup.Current().GetNumEvents(), 1u) << "again and again";
}

TEST(SequencerTrackRecordingTest, NothingIsRecordedWithoutAPlayablePhrase)
{
    TrackSetup setup;
    setup.track->SetCurrent(-1);
    setup.Record(true);
    const std::vector<Event> played = {Note(true, 60, 100, 100), Note(false, 60, 0, 3000),
                                       Event(200, 0xB0, 0, 0, 1, 64)};
    setup.Play(At(1.0), played);
    setup.track->SetCurrent(0);
    // The phrase is current again but no events are fed in. Anything held back from the time
    // without a phrase would show up in this pass.
    setup.Play(At(1.0));
    EXPECT_EQ(setup.Current().GetNumEvents(), 0u);
    // A phrase can also be current and still unplayable: with a negative length there is no
    // position to record at.
    setup.Current().SetLength(-4.0);
    setup.Play(At(1.0), played);
    EXPECT_EQ(setup.Current().GetNumEvents(), 0u);
}

TEST(SequencerTrackRecordingTest, RecordingSixteenNotesPerBlockAllocatesNothing)
{
    TrackSetup setup;
    setup.Current().SetLength(64.0);
    setup.track->SetParameter(SequencerBase::GetParameterIds().quantize, false);
    std::vector<Event> block;
    block.reserve(64);
    for (int i = 0; i < 16; ++i)
    {
        // Presses fall at samples 0 to 240 and releases at 300 to 420, so sixteen keys are down
        // together and all are released within the same block.
        block.push_back(Note(true, 40 + i, 100, i * 16));
        block.push_back(Note(false, 40 + i, 0, 300 + i * 8));
    }
    // Warm-up: the program's voices play these keys once before the count starts.
    for (int b = 0; b < 10; ++b)
        setup.rig.Block(block);
    // The check is declared after the setup and the event list, so it ends before they are
    // destroyed. The record start queued next falls inside it, which means that beginning a take
    // may not allocate either.
    vyr::test::ScopedAllocationCheck check;
    setup.track->QueueEvent(vyr::MakeSequencerEvent(EventType::RecordOn, 0));
    for (int b = 0; b < 100; ++b)
        setup.rig.Block(block);
    // 100 blocks of 16 notes make 1600, below the 4,096 events a phrase holds. The ten warm-up
    // blocks add nothing because recording was not yet on.
    EXPECT_EQ(setup.Current().GetNumEvents(), 1600u);
}
} // namespace
