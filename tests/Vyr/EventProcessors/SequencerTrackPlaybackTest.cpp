// The phrase track playing in a program at 120 bpm and 48 kHz: notes on the song position, their ends, the
// loop point inside and across blocks, the velocity and bend mappings, empty phrases, switching phrases
// while notes sound, the restart of the note in progress after a jump, phrases whose length or positions
// a document damaged, and blocks that allocate nothing.
#include "Vyr/EventProcessors/PhraseTrackTestSupport.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>

namespace
{
using vyr::Event;
using vyr::EventType;
using vyr::SequenceEvent;
using vyr::test::phrase::kBeat;
using vyr::test::phrase::TrackSetup;

// Plays phrases through a track in a rendered program and compares what the recorder after it saw.
// A test fills the phrase by Notes, AddEvent or a parsed document, plays a number of samples, then
// reads the events back, often as text where on60@84000 is the note-on of key 60 at sample 84000.
// Positions and lengths are in beats of 24000 samples. Tests that call AddEvent on the current
// phrase follow it with SyncPlayIndex before they play.
TEST(SequencerTrackPlaybackTest, NotesEndAtTheirLengthOrAtTheLoopPoint)
{
    struct Case
    {
        const char* what;
        double length;
        // Key, position and length of each note.
        std::vector<std::tuple<int, double, double>> notes;
        std::uint64_t samples;
        const char* expected;
    };
    // In the first case the note starts at 3.5 x 24000 = 84000 and would last until 108000, but
    // the loop point at 4 x 24000 = 96000 ends it. In the second, one block covers 95744 to 96256
    // and so holds the last note-on, the loop point and the first note of the next pass. The
    // overlapping notes stop at 47000, before their loop point at 48000.
    const Case cases[] = {
        {"a note across the loop end ends at the loop point", 4.0, {{60, 3.5, 1.0}}, 100000,
         "on60@84000 off60@96000"},
        {"a block across the loop end: the loop point's note-off before the note-on of the start", 4.0,
         {{60, 0.0, 0.5}, {64, 3.99, 1.0}}, 100000, "on60@0 off60@12000 on64@95760 off64@96000 on60@96000"},
        {"three notes, twice", 4.0, {{60, 0.0, 0.5}, {64, 1.0, 0.5}, {67, 2.0, 0.5}}, 145000,
         "on60@0 off60@12000 on64@24000 off64@36000 on67@48000 off67@60000 on60@96000 off60@108000 on64@120000 "
         "off64@132000 on67@144000"},
        {"overlapping notes end in their order", 2.0, {{60, 0.0, 1.0}, {62, 0.25, 0.25}, {64, 0.5, 1.25}}, 47000,
         "on60@0 on62@6000 off62@12000 on64@12000 off60@24000 off64@42000"},
        {"an empty phrase", 4.0, {}, 100000, ""},
        {"a phrase whose first note starts at its length", 1.0, {{60, 1.0, 0.5}}, 50000, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TrackSetup setup;
        setup.Notes(c.length, c.notes);
        setup.Play(c.samples);
        EXPECT_EQ(setup.NoteText(), c.expected);
        // The test for an empty list must come first, as front() on an empty vector is undefined.
        // In both kinds of phrase no note can be reached, so the index stays at the start.
        if (c.notes.empty() || c.length <= std::get<1>(c.notes.front()))
            EXPECT_EQ(setup.track->GetPlayIndex(), 0u);
    }
}

TEST(SequencerTrackPlaybackTest, VelocitiesControllersAndBendsMapToMidiData)
{
    TrackSetup setup;
    setup.Current().SetLength(4.0);
    // 0 becomes 1, since a MIDI note-on with velocity 0 means note-off; 0.5 x 127 = 63.5 is
    // rounded up to 64, unlike the controller below, which is truncated; 7 is held at 127.
    const double velocities[] = {0.0, 0.5, 1.0, 7.0};
    for (int i = 0; i < 4; ++i)
        setup.Current().AddEvent(SequenceEvent(60 + i, i * 0.5, 0.25, velocities[i]));
    // A bend is sent as 14 bits, the low seven first: -1 gives 0 and 0, the centre 8192 gives 0
    // and 64, and 1 gives 127 and 127. The -3 is held at -1.
    const double bends[] = {-1.0, 0.0, 1.0, -3.0};
    for (int i = 0; i < 4; ++i)
        setup.Current().AddEvent(SequenceEvent(2.0 + i * 0.25, bends[i]));
    SequenceEvent controller;
    controller.SetControlChange(7, 3.5, 0.5);
    setup.Current().AddEvent(controller);
    setup.track->SyncPlayIndex();
    // Ends 100 samples before the loop point at 96000; a second pass would add another note-on to
    // the list.
    setup.Play(4 * 24000 - 100);
    std::vector<int> ons;
    for (const Event& on : setup.rig.NoteOns())
        ons.push_back(on.data2);
    EXPECT_EQ(ons, (std::vector<int>{1, 64, 127, 127}));
    std::vector<std::pair<int, int>> pitch;
    for (const Event& bend : setup.rig.Seen(EventType::PitchBend))
        pitch.emplace_back(bend.data1, bend.data2);
    EXPECT_EQ(pitch, (std::vector<std::pair<int, int>>{{0, 0}, {0, 64}, {127, 127}, {0, 0}}));
    const auto controllers = setup.rig.Seen(EventType::Controller);
    ASSERT_EQ(controllers.size(), 1u);
    EXPECT_EQ(controllers[0].data2, 63) << "0.5 x 127 truncated";
    EXPECT_EQ(controllers[0].time, 84000);
    EXPECT_EQ(controllers[0].port, -1) << "the track's MidiInput";
    EXPECT_EQ(controllers[0].layer, -1);
}

TEST(SequencerTrackPlaybackTest, SwitchingPhrasesEndsWhatSoundsAtTheSwitch)
{
    TrackSetup setup;
    setup.Notes(8.0, {{60, 0.0, 4.0}});
    vyr::Sequence& next = *setup.track->GetSequence(1);
    next.AddEvent(SequenceEvent(72, 0.5, 0.25, 1.0));
    setup.Play(24000);
    // The switch comes 100 samples into the block that begins at 24000, so the old note ends at
    // 24100.
    setup.rig.Block({vyr::MakeSequencerEvent(EventType::SceneChange, 100, 1)});
    setup.Play(24000);
    EXPECT_EQ(setup.track->GetCurrent(), 1);
    // Key 72 starts at 36000, half a beat after beat 1, and not at 36100, half a beat after the
    // switch: the new phrase follows the song position.
    EXPECT_EQ(setup.NoteText(), "on60@0 off60@24100 on72@36000 off72@42000");
}

TEST(SequencerTrackPlaybackTest, AJumpRestartsTheNoteInProgressWithItsOffset)
{
    struct Case
    {
        const char* what;
        double jumpTo;
        std::vector<std::pair<double, int>> expected; // (resume offset or -1 for a regular note-on, time)
    };
    // Key 60 lasts from beat 2 to beat 6. A jump to 3 resumes it 1 beat in, a jump to 2 gives a
    // resumed note followed by the regular one, and 7 lies in the gap before key 62 at 8.
    const Case cases[] = {
        {"into the middle of a note", 3.0, {{1.0, 0}}},
        {"onto a note's start: resumed at 0 and played as well", 2.0, {{0.0, 0}, {-1.0, 0}}},
        {"between notes", 7.0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TrackSetup setup;
        setup.track->SetChaseOnRelocate(true);
        setup.Notes(16.0, {{60, 2.0, 4.0}, {62, 8.0, 1.0}});
        setup.rig.position = 0.5 * 24000 / kBeat;
        setup.Play(512);
        const std::size_t before = setup.rig.recorder->seen.size();
        setup.rig.position = c.jumpTo;
        setup.rig.Block();
        std::vector<std::pair<double, int>> seen;
        for (std::size_t i = before; i < setup.rig.recorder->seen.size(); ++i)
        {
            const Event& event = setup.rig.recorder->seen[i];
            // A note kind of 2 marks a resumed note, whose start position is the offset; -1 can't
            // be mistaken for an offset.
            if (event.IsNoteOn())
                seen.emplace_back(event.note.noteKind == 2 ? event.note.startPosition : -1.0,
                                  static_cast<int>(event.time - 512));
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(SequencerTrackPlaybackTest, DamagedLengthsAndPositionsRenderWithinTheirBlock)
{
    struct Case
    {
        const char* what;
        const char* document;
        double hostPosition;
        bool sounds;
    };
    // Zero, negative and tiny lengths stay silent, while a length that is no number still plays.
    // At a host position of 1e20 neighbouring doubles lie 16384 apart, so adding a block's 0.0213
    // beats changes nothing and the note at beat 1 is never reached.
    const Case cases[] = {
        {"length 0", R"(<Sequence length="0"><event type="Note" position="0" note="60" length="1" velocity="1"/></Sequence>)", 0.0, false},
        {"length -4", R"(<Sequence length="-4"><event type="Note" position="0" note="60" length="1" velocity="1"/></Sequence>)", 0.0, false},
        {"length nan", R"(<Sequence length="nan"><event type="Note" position="0" note="60" length="1" velocity="1"/></Sequence>)", 0.0, true},
        {"a loop shorter than a sample", R"(<Sequence length="1e-12"><event type="Note" position="0" note="60" length="1" velocity="1"/></Sequence>)", 0.0, false},
        {"a length of 1e300", R"(<Sequence length="1e300"><event type="Note" position="0" note="60" length="1" velocity="1"/></Sequence>)", 0.0, true},
        {"positions far away and fields that are no number",
         R"(<Sequence length="4"><event type="Note" position="-1e300" note="60" length="1e300" velocity="nan"/>
            <event type="ControlChange" position="1e300" cc="1" value="inf"/><event type="PitchBend" position="0.001" bend="-1e300"/>
            <event type="Note" position="0" note="1000" length="-5" velocity="-3"/>
            <event type="Note" position="2" note="61" length="0.5" velocity="-3"/></Sequence>)", 0.0, true},
        {"a host position too large for a block to move", R"(<Sequence length="4"><event type="Note" position="1" note="60" length="1" velocity="1"/></Sequence>)", 1.0e20, false},
        {"a controller beyond the length does not hold the player", R"(<Sequence length="1"><event type="Note" position="0" note="60" length="0.5" velocity="1"/>
            <event type="ControlChange" position="3" cc="1" value="1"/></Sequence>)", 0.0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TrackSetup setup;
        tinyxml2::XMLDocument document;
        // The damaged numbers are still well-formed XML, so parsing must succeed; the line below
        // dereferences the root element and relies on it.
        ASSERT_EQ(document.Parse(c.document), tinyxml2::XML_SUCCESS);
        setup.Current().Load(*document.FirstChildElement());
        setup.rig.position = c.hostPosition;
        setup.Play(3 * 24000);
        EXPECT_EQ(!setup.rig.NoteOns().empty(), c.sounds);
        for (const Event& on : setup.rig.NoteOns())
        {
            // Holds for the velocities of nan and -3 as well: a 0 would turn the note-on into a
            // note-off.
            EXPECT_GE(on.data2, 1);
            EXPECT_LE(on.data2, 127);
        }
    }
    // The controller past the length: the note plays on every pass.
    TrackSetup setup;
    tinyxml2::XMLDocument document;
    // Picks the last case by its index, so a case inserted before it shifts the number.
    ASSERT_EQ(document.Parse(cases[7].document), tinyxml2::XML_SUCCESS);
    setup.Current().Load(*document.FirstChildElement());
    setup.Play(3 * 24000);
    // The phrase is one beat long and three beats are played, so the note starts at 0, 24000 and
    // 48000.
    EXPECT_EQ(setup.rig.NoteOns().size(), 3u);
}

TEST(SequencerTrackPlaybackTest, ManyOverlappingNotesEndTheFirstToEndWhenFull)
{
    TrackSetup setup;
    setup.Current().SetLength(64.0);
    // Twice the room, every note longer than the phrase part played.
    for (std::size_t i = 0; i < 2 * vyr::SequencerTrack::kSoundingRoom; ++i)
        setup.Current().AddEvent(SequenceEvent(static_cast<int>(i % 128), i / 1024.0, 60.0 - i / 1024.0, 1.0));
    setup.track->SyncPlayIndex();
    setup.Play(2 * 24000 + 100);
    EXPECT_LE(setup.track->GetNumSoundingNotes(), vyr::SequencerTrack::kSoundingRoom);
    // A full table doesn't refuse new notes: each one still sounds, and earlier ones are ended to
    // make room. The count needs all the starts to fall within the two beats played, so a room
    // much above 1024 would need a longer run.
    EXPECT_EQ(setup.rig.NoteOns().size(), 2 * vyr::SequencerTrack::kSoundingRoom);
}

TEST(SequencerTrackPlaybackTest, PlayingAndSwitchingPhrasesAllocatesNothing)
{
    TrackSetup setup;
    for (int phrase = 0; phrase < 2; ++phrase)
    {
        vyr::Sequence& sequence = *setup.track->GetSequence(phrase);
        sequence.SetLength(4.0);
        // 256 notes 1/64 beat apart fill the four beats. Each lasts 0.1 beat, so six or seven
        // overlap, and a switch always finds some sounding. The second phrase lies one key higher,
        // apart from where the range of 48 keys wraps.
        for (int i = 0; i < 256; ++i)
            sequence.AddEvent(SequenceEvent(36 + (i + phrase) % 48, i / 64.0, 0.1, 0.8));
    }
    setup.track->SyncPlayIndex();
    setup.Play(20 * 512);
    // Begins after 20 blocks of playing, so what the first blocks set up isn't counted. Declared
    // after setup, it's destroyed before it, which keeps the teardown out too.
    vyr::test::ScopedAllocationCheck check;
    for (int block = 0; block < 400; ++block)
    {
        // Requests a phrase every 50 blocks, 0 and 1 in turn. QueueEvent is used because handing
        // the event to Block() would build a vector, and that allocates. The 400 blocks last about
        // 8.5 beats, more than two phrase lengths.
        if (block % 50 == 0)
            setup.track->QueueEvent(vyr::MakeSequencerEvent(EventType::SceneChange, 0, (block / 50) % 2));
        setup.rig.Block();
    }
}
} // namespace
