/*
 * Checks the MIDI event value type and the sequence that holds events per track, from single-event
 * masking up to whole files. Most file tests build bytes with the shared helpers, load them,
 * compare tracks, format and division, then save and load again to see that nothing the sequence
 * holds is lost. The others cover editing: insertion keeps each track sorted by time with equal
 * times in insertion order, and the Try variant works just within room made beforehand. A failed
 * load leaves a fixed empty state, and a failed save is reported by its return value.
 */
#include "Vyr/Utils/MidiSequence.h"

#include "MidiFileTestBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace vyr::test;
using vyr::MidiEvent;
using vyr::MidiEventList;
using vyr::MidiSequence;

// The sequence is returned even when the load result is not the expected one, because EXPECT_EQ
// records the failure and carries on; callers that index tracks depend on the load having worked.
MidiSequence Load(const Bytes& file, bool expectOk = true)
{
    MidiSequence sequence;
    auto stream = ReadFrom(file);
    EXPECT_EQ(sequence.Load(*stream), expectOk);
    return sequence;
}

Bytes Save(const MidiSequence& sequence)
{
    MemoryOutput out;
    EXPECT_TRUE(sequence.Save(out.Stream()));
    return out.Written();
}

// Data bytes keep their low seven bits, so 0xBC becomes 0x3C. Set takes the message kind from the
// high half of the status and the channel from the low half of the channel argument: 0x95 with
// 0x1A gives 0x9A. Without the masks, a data byte could be read as a status byte once written to a
// file.
TEST(MidiEvent, MasksDataAndComposesStatus)
{
    const MidiEvent made(7, 0x93, 0xBC, 0xFF);
    EXPECT_EQ(made, MidiEvent(7, 0x93, 0x3C, 0x7F));

    MidiEvent set;
    set.Set(12, 0x1A, 0x95, 200, 0x80);
    EXPECT_EQ(set, MidiEvent(12, 0x9A, 200 & 0x7F, 0));
    EXPECT_EQ(set.GetByte1(), 0x48);
    EXPECT_EQ(set.GetByte2(), 0);
}

// A note-on with velocity 0 counts as a note-off on every channel, while a real note-off counts
// whatever its velocity. Other messages, status 0 included, are neither, so a false IsNoteOn does
// not imply IsNoteOff.
TEST(MidiEvent, TellsNoteOnFromNoteOff)
{
    const struct
    {
        MidiEvent event;
        bool on, off;
    } cases[] = {
        {{0, 0x90, 60, 64}, true, false}, {{0, 0x9F, 60, 1}, true, false}, {{0, 0x90, 60, 0}, false, true},
        {{0, 0x80, 60, 64}, false, true}, {{0, 0x8F, 60, 0}, false, true}, {{0, 0xA0, 60, 64}, false, false},
        {{0, 0x00, 60, 0}, false, false},
    };
    for (const auto& c : cases)
    {
        // The casts make the bytes print as numbers; a uint8_t would go out as a character.
        SCOPED_TRACE(testing::Message() << std::hex << int(c.event.status) << " " << int(c.event.byte2));
        EXPECT_EQ(c.event.IsNoteOn(), c.on);
        EXPECT_EQ(c.event.IsNoteOff(), c.off);
    }
}

TEST(MidiSequence, StartsAsAnEmptyFormatOneSequence)
{
    const MidiSequence sequence;
    EXPECT_EQ(sequence.format, 1);
    EXPECT_EQ(sequence.division, 960);
    EXPECT_TRUE(sequence.tracks.empty());
}

// The first data byte numbers the events in the order they are inserted, so the expected 4, 2, 5,
// 1, 3, 6 shows both the sorting and the ties: 5 lands behind 2 at time 5, and 3 behind 1 at time
// 10. Inserting before equal times would swap those pairs and could, for example, put a note's end
// ahead of its start.
TEST(MidiSequence, InsertsAfterEventsOfEqualTime)
{
    MidiSequence sequence;
    sequence.tracks.resize(2);
    for (const MidiEvent& e : {MidiEvent(10, 0x90, 1, 1), MidiEvent(5, 0x90, 2, 1), MidiEvent(10, 0x90, 3, 1),
                               MidiEvent(0, 0x90, 4, 1), MidiEvent(5, 0x90, 5, 1), MidiEvent(20, 0x90, 6, 1)})
        sequence.InsertEvent(1, e);
    EXPECT_EQ(sequence.tracks[1], MidiEventList({{0, 0x90, 4, 1},
                                                 {5, 0x90, 2, 1},
                                                 {5, 0x90, 5, 1},
                                                 {10, 0x90, 1, 1},
                                                 {10, 0x90, 3, 1},
                                                 {20, 0x90, 6, 1}}));
    EXPECT_TRUE(sequence.tracks[0].empty());
}

TEST(MidiSequence, ReservedTracksInsertWithoutMovingEvents)
{
    MidiSequence sequence;
    sequence.tracks.resize(3);
    sequence.tracks[2].reserve(500);
    // Reserve sets a minimum for every track; it must not shrink the track that already has room
    // for 500.
    sequence.Reserve(64);
    for (const auto& track : sequence.tracks)
        EXPECT_GE(track.capacity(), 64u);
    EXPECT_GE(sequence.tracks[2].capacity(), 500u); // room it had is kept

    sequence.InsertEvent(0, {0, 0x90, 1, 1});
    const MidiEvent* first = sequence.tracks[0].data();
    for (int i = 1; i < 64; ++i)
        sequence.InsertEvent(0, {i, 0x90, 1, 1});
    // An unchanged address after 64 insertions proves that the storage was not reallocated on the
    // way, so pointers to the track's storage stay usable while the reserved room lasts.
    EXPECT_EQ(sequence.tracks[0].data(), first);
}

// The drums use running status for their second note, and its delta 0x60 puts it at tick 96. The
// bass has a track name that leaves no event, and its delta 0x81 0x00 is 128 ticks. Program change
// and channel pressure come back with 0 as their second byte.
TEST(MidiSequence, FormatOneFileLoadsSavesAndLoadsBackEqual)
{
    const Bytes drums = {0x00, 0x99, 0x24, 0x7F, 0x60, 0x26, 0x7F, 0x00,
                         0x89, 0x24, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes bass = {0x00, 0xFF, 0x03, 0x04, 'B',  'a',  's',  's',  0x00, 0xC1,
                        0x21, 0x81, 0x00, 0x91, 0x28, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes keys = {0x00, 0xB2, 0x40, 0x7F, 0x10, 0xD2, 0x30, 0x10,
                        0xE2, 0x7F, 0x7F, 0x00, 0xFF, 0x2F, 0x00};
    const MidiSequence loaded = Load(MidiFile(1, 384, {drums, bass, keys}));
    const std::vector<MidiEventList> expected = {
        {{0, 0x99, 0x24, 0x7F}, {96, 0x99, 0x26, 0x7F}, {96, 0x89, 0x24, 0}},
        {{0, 0xC1, 0x21, 0}, {128, 0x91, 0x28, 0}}, // a note-on of velocity 0 stays a note-on
        {{0, 0xB2, 0x40, 0x7F}, {16, 0xD2, 0x30, 0}, {32, 0xE2, 0x7F, 0x7F}},
    };
    EXPECT_EQ(loaded.tracks, expected);
    EXPECT_TRUE(loaded.tracks[1][1].IsNoteOff());
    EXPECT_EQ(loaded.format, 1);
    EXPECT_EQ(loaded.division, 384);

    // Saving has to write the sequence's own division. With another one the ticks would still
    // match, but they would stand for different lengths of time.
    const MidiSequence reloaded = Load(Save(loaded));
    EXPECT_EQ(reloaded.tracks, expected);
    EXPECT_EQ(reloaded.division, 384);
}

// Tempo, meter, system exclusive and marker are read past and leave no event, so the six notes are
// all the track holds. The chord's later notes reuse status 0x90, and the delta 0x83 0x60 (480)
// applies to the first release alone; the other two follow at delta 0.
TEST(MidiSequence, FormatZeroFileWithMetaSysexAndRunningStatusRoundTrips)
{
    const Bytes body = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,                   // tempo
                        0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,             // 3/4
                        0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7,             // system exclusive
                        0x00, 0x90, 0x3C, 0x40, 0x00, 0x40, 0x40, 0x00, 0x43, 0x40, // chord, running status
                        0x83, 0x60, 0x3C, 0x00, 0x00, 0x40, 0x00, 0x00, 0x43, 0x00, 0x00,
                        0xFF, 0x06, 0x03, 'E',  'n',  'd',  0x00, 0xFF, 0x2F, 0x00};
    MidiSequence loaded = Load(MidiFile(0, 480, {body}));
    const MidiEventList expected = {{0, 0x90, 0x3C, 0x40},   {0, 0x90, 0x40, 0x40},
                                    {0, 0x90, 0x43, 0x40},   {480, 0x90, 0x3C, 0x00},
                                    {480, 0x90, 0x40, 0x00}, {480, 0x90, 0x43, 0x00}};
    ASSERT_EQ(loaded.tracks.size(), 1u);
    EXPECT_EQ(loaded.tracks[0], expected);
    EXPECT_EQ(loaded.format, 0);

    const Bytes saved = Save(loaded);
    // The format is the 16-bit number at bytes 8 and 9, after the 4-byte id and the 4-byte length,
    // so byte 9 is its low half.
    EXPECT_EQ(saved[9], 1); // a saved file always says format 1
    const MidiSequence reloaded = Load(saved);
    EXPECT_EQ(reloaded.tracks, loaded.tracks);
    EXPECT_EQ(reloaded.format, 1);
    EXPECT_EQ(reloaded.division, 480);
}

// Each case starts from a filled sequence, so neither the old events nor tracks read before the
// error may remain. The foreign chunk comes after one good track, which has to be dropped as well.
TEST(MidiSequence, FailedLoadLeavesAnEmptySequence)
{
    const Bytes track = {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    Bytes headerLength7 = MidiHeader(0, 1, 96, 7);
    headerLength7.push_back(0);
    Append(headerLength7, Chunk(track));
    Bytes foreignChunk = MidiHeader(1, 3, 96);
    Append(foreignChunk, Chunk(track));
    Append(foreignChunk, Chunk(track, "JUNK"));
    Append(foreignChunk, Chunk(track));
    Bytes cutInsideEvent = MidiFile(0, 96, {track});
    // Of the 8-byte track body 2 bytes remain, the delta and the status 0x90, so the file ends
    // where the first data byte should be. A cut between events would load without error.
    cutInsideEvent.resize(cutInsideEvent.size() - 6);

    const struct
    {
        const char* name;
        Bytes file;
    } cases[] = {
        {"header length 7", headerLength7},
        {"other chunk between tracks", foreignChunk},
        {"cut inside an event", cutInsideEvent},
        {"empty", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiSequence sequence;
        sequence.tracks = {{{0, 0x90, 1, 1}}};
        auto stream = ReadFrom(c.file);
        EXPECT_FALSE(sequence.Load(*stream));
        EXPECT_TRUE(sequence.tracks.empty());
        // The state after a failure differs from that of a new sequence, which has format 1 and
        // division 960. A division of 1 rather than 0 still allows dividing by it.
        EXPECT_EQ(sequence.format, 0);
        EXPECT_EQ(sequence.division, 1);
    }
}

// Three tracks before and one after: loading has to replace the list, as appending or filling
// existing tracks would leave extra ones behind.
TEST(MidiSequence, LoadReplacesWhatWasThere)
{
    MidiSequence sequence;
    sequence.tracks = {{{0, 0x90, 1, 1}}, {}, {}};
    auto stream = ReadFrom(MidiFile(0, 96, {{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}}));
    ASSERT_TRUE(sequence.Load(*stream));
    EXPECT_EQ(sequence.tracks, std::vector<MidiEventList>({{{0, 0x90, 0x3C, 0x40}}}));
}

// With no tracks at all Save returns false before it writes a byte, so no header is left without
// tracks. One empty track is enough for a valid file, and it loads back as one empty track.
TEST(MidiSequence, SavingNoTrackWritesNothing)
{
    MidiSequence sequence;
    MemoryOutput out;
    EXPECT_FALSE(sequence.Save(out.Stream()));
    EXPECT_TRUE(out.Written().empty());

    sequence.tracks.resize(1);
    EXPECT_TRUE(sequence.Save(out.Stream()));
    EXPECT_EQ(Load(out.Written()).tracks, std::vector<MidiEventList>(1));
}

TEST(MidiSequence, SaveReportsAFailedStream)
{
    MidiSequence sequence;
    sequence.tracks = {{{0, 0x90, 0x3C, 0x40}}};
    vyr::DefaultOutputStream nowhere(nullptr, false);
    EXPECT_FALSE(sequence.Save(nowhere));
}
} // namespace

namespace
{
// MakeTracks(2, 3) gives two tracks with room for three events each. TryInsertEvent sorts like
// InsertEvent but returns false instead of growing a full track, so the storage address stays the
// same throughout.
TEST(MidiSequence, MadeTracksTakeEventsWithinTheirRoomOnlyAndNeverMove)
{
    MidiSequence sequence;
    sequence.MakeTracks(2, 3);
    const MidiEvent* storage = sequence.tracks[0].data();
    // The first data byte is the time plus the track's size before the insertion: 20, 11 and 12.
    // It tells the two events at time 10 apart and shows that the later one went behind the
    // earlier.
    for (const int time : {20, 10, 10})
        EXPECT_TRUE(sequence.TryInsertEvent(0, {time, 0x90, static_cast<uint8_t>(time + sequence.tracks[0].size()), 1}));
    EXPECT_FALSE(sequence.TryInsertEvent(0, {0, 0x90, 1, 1})) << "full";
    EXPECT_EQ(sequence.tracks[0].data(), storage);
    EXPECT_EQ(sequence.tracks[0], MidiEventList({{10, 0x90, 11, 1}, {10, 0x90, 12, 1}, {20, 0x90, 20, 1}}));
    // An event of the track itself is copied before the others move.
    sequence.tracks[1].reserve(2);
    EXPECT_TRUE(sequence.TryInsertEvent(1, {5, 0x80, 1, 0}));
    EXPECT_TRUE(sequence.TryInsertEvent(1, sequence.tracks[1][0]));
    EXPECT_EQ(sequence.tracks[1], MidiEventList({{5, 0x80, 1, 0}, {5, 0x80, 1, 0}}));
}

TEST(MidiSequence, MergingKeepsTrackOrderAtEqualTimesAndSpareRoom)
{
    MidiSequence sequence;
    sequence.tracks = {{{0, 0x90, 1, 1}, {480, 0x80, 1, 0}}, {{0, 0x91, 2, 1}, {240, 0x81, 2, 0}}, {}};
    // The argument is the spare room to leave in the merged track. At time 0 the event of track 0
    // comes before that of track 1, and the emptied tracks stay in the list, so track indices
    // remain valid.
    sequence.MergeIntoFirstTrack(2);
    ASSERT_EQ(sequence.tracks.size(), 3u);
    EXPECT_EQ(sequence.tracks[0],
              MidiEventList({{0, 0x90, 1, 1}, {0, 0x91, 2, 1}, {240, 0x81, 2, 0}, {480, 0x80, 1, 0}}));
    EXPECT_TRUE(sequence.tracks[1].empty() && sequence.tracks[2].empty());
    // Exactly two further events fit and the third is refused, which shows that the spare room is
    // counted on top of the four merged events.
    EXPECT_TRUE(sequence.TryInsertEvent(0, {1, 0x90, 3, 1}));
    EXPECT_TRUE(sequence.TryInsertEvent(0, {2, 0x90, 3, 1}));
    EXPECT_FALSE(sequence.TryInsertEvent(0, {3, 0x90, 3, 1}));
    EXPECT_FALSE(sequence.TryInsertEvent(1, {3, 0x90, 3, 1})) << "the emptied tracks keep no room";
}
} // namespace
