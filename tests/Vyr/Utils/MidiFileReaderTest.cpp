#include "Vyr/Utils/MidiFileReader.h"
#include "Vyr/Utils/MidiSequence.h"

#include "MidiFileTestBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace vyr::test;
using vyr::MidiEvent;
using vyr::MidiEventList;
using vyr::MidiFileError;
using vyr::MidiFileInfo;
using vyr::MidiFileReader;

std::vector<MidiEventList> ReadTracks(const Bytes& file, MidiFileInfo* infoOut = nullptr)
{
    auto stream = ReadFrom(file);
    std::vector<MidiEventList> tracks;
    MidiFileInfo info;
    MidiFileReader(*stream).ReadTracks(tracks, info);
    if (infoOut != nullptr)
        *infoOut = info;
    return tracks;
}

MidiEventList ReadOneTrack(const Bytes& body)
{
    const auto tracks = ReadTracks(MidiFile(0, 96, {body}));
    return tracks.at(0);
}

void ExpectBadFile(const Bytes& file)
{
    try
    {
        ReadTracks(file);
        ADD_FAILURE() << "read without error";
    }
    catch (const MidiFileError& error)
    {
        EXPECT_STREQ(error.what(), "bad midi file");
    }
}

// A format-1 file using every kind of event the reader meets: running status, one- and two-data-byte
// messages, texts, tempo, meter, system exclusive, a channel prefix and sequencer-specific data.
Bytes RichFile()
{
    const Bytes conductor = {0x00, 0xFF, 0x03, 0x04, 'S',  'o',  'n',  'g',  // track name
                             0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, // 4/4
                             0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,       // 120 bpm
                             0x83, 0x60, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, // 100 bpm at 480
                             0x00, 0xFF, 0x2F, 0x00};
    const Bytes melody = {0x00, 0x90, 0x3C, 0x40,             // note on
                          0x60, 0x3E, 0x50,                   // running status
                          0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7, // system exclusive
                          0x00, 0xFF, 0x20, 0x01, 0x05,       // channel prefix
                          0x81, 0x00, 0x80, 0x3C, 0x00,       // note off
                          0x00, 0xC1, 0x05,                   // program change
                          0x00, 0x06,                         // running, one byte
                          0x00, 0xE1, 0x00, 0x40,             // pitch bend
                          0x10, 0xFF, 0x7F, 0x02, 0x00, 0x41, // sequencer specific
                          0x00, 0x90, 0x3E, 0x00,             // note on, velocity 0
                          0x00, 0xFF, 0x2F, 0x00};
    const Bytes bass = {0x00, 0xB2, 0x07, 0x64, 0x8F, 0x00, 0x92, 0x24, 0x7F, 0x00, 0xFF, 0x2F, 0x00};
    return MidiFile(1, 480, {conductor, melody, bass});
}

const std::vector<MidiEventList> kRichTracks = {
    {},
    {{0, 0x90, 0x3C, 0x40},
     {0x60, 0x90, 0x3E, 0x50},
     {0x60 + 0x80, 0x80, 0x3C, 0x00},
     {0xE0, 0xC1, 0x05, 0},
     {0xE0, 0xC1, 0x06, 0},
     {0xE0, 0xE1, 0x00, 0x40},
     {0xF0, 0x90, 0x3E, 0x00}},
    {{0, 0xB2, 0x07, 0x64}, {0x780, 0x92, 0x24, 0x7F}},
};

TEST(MidiFileReader, ReadsEveryKindOfEventOfARichFile)
{
    MidiFileInfo info;
    EXPECT_EQ(ReadTracks(RichFile(), &info), kRichTracks);
    EXPECT_EQ(info.format, 1);
    EXPECT_EQ(info.division, 480);
}

TEST(MidiFileReader, DataByteWithoutRunningStatusGetsStatusZero)
{
    const struct
    {
        const char* name;
        Bytes clearing; // an event after which the running status is gone
    } cases[] = {
        {"meta text", {0x00, 0xFF, 0x01, 0x03, 'a', 'b', 'c'}},
        {"system exclusive", {0x00, 0xF0, 0x02, 0x01, 0xF7}},
        {"escape", {0x00, 0xF7, 0x01, 0xF8}},
        {"tempo", {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes body = {0x00, 0x90, 0x3C, 0x40};
        Append(body, c.clearing);
        // With no status to repeat, the lone data byte becomes a one-byte event of status 0.
        Append(body, {0x05, 0x3E, 0x00, 0x91, 0x40, 0x41});
        Append(body, kEndOfTrack);
        const MidiEventList expected = {{0, 0x90, 0x3C, 0x40}, {5, 0x00, 0x3E, 0x00}, {5, 0x91, 0x40, 0x41}};
        EXPECT_EQ(ReadOneTrack(body), expected);
    }
}

TEST(MidiFileReader, SkipsEveryMetaEventForm)
{
    const struct
    {
        const char* name;
        Bytes meta;
    } cases[] = {
        {"sequence number", {0xFF, 0x00, 0x02, 0x00, 0x01}},
        {"text", {0xFF, 0x01, 0x81, 0x00}}, // a text of 128 bytes follows (added below)
        {"key signature", {0xFF, 0x59, 0x02, 0x01, 0x00}},
        {"SMPTE offset", {0xFF, 0x54, 0x05, 1, 2, 3, 4, 5}},
        {"time signature", {0xFF, 0x58, 0x04, 6, 3, 24, 8}},
        {"port (other type)", {0xFF, 0x21, 0x01, 0x00}},
        {"high type", {0xFF, 0x90, 0x02, 0x7F, 0x7F}},
        {"sequencer specific", {0xFF, 0x7F, 0x03, 0x00, 0x00, 0x41}},
        {"channel prefix", {0xFF, 0x20, 0x01, 0x03}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes body = {0x00};
        Append(body, c.meta);
        if (c.meta[1] == 0x01)
            body.insert(body.end(), 128, 'x');
        Append(body, {0x0A, 0x90, 0x3C, 0x40});
        Append(body, kEndOfTrack);
        EXPECT_EQ(ReadOneTrack(body), MidiEventList({{10, 0x90, 0x3C, 0x40}}));
    }
}

TEST(MidiFileReader, RefusesMalformedFiles)
{
    const Bytes note = {0x00, 0x90, 0x3C, 0x40};
    auto withMeta = [&](Bytes meta)
    {
        Bytes body = note;
        Append(body, meta);
        Append(body, kEndOfTrack);
        return MidiFile(0, 96, {body});
    };
    Bytes headerLength7 = MidiHeader(0, 1, 96, 7);
    headerLength7.push_back(0);
    Append(headerLength7, Chunk(kEndOfTrack));
    Bytes foreignChunk = MidiHeader(1, 2, 96);
    Append(foreignChunk, Chunk(kEndOfTrack, "XFIH"));
    Append(foreignChunk, Chunk(kEndOfTrack));

    const struct
    {
        const char* name;
        Bytes file;
    } cases[] = {
        {"not a MIDI file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}},
        {"header length 7", headerLength7},
        {"other chunk between tracks", foreignChunk},
        {"sequence number of length 3", withMeta({0x00, 0xFF, 0x00, 0x03, 0, 0, 1})},
        {"tempo of length 2", withMeta({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})},
        {"SMPTE offset of length 4", withMeta({0x00, 0xFF, 0x54, 0x04, 1, 2, 3, 4})},
        {"time signature of length 3", withMeta({0x00, 0xFF, 0x58, 0x03, 4, 2, 24})},
        {"key signature of length 1", withMeta({0x00, 0xFF, 0x59, 0x01, 0})},
        {"five-byte delta", withMeta({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x40})},
        {"five-byte sysex length", withMeta({0x00, 0xF0, 0x80, 0x80, 0x80, 0x80, 0x00})},
        // Lengths far beyond the file end the read at the file's end, without allocating for them.
        {"sysex longer than the file", withMeta({0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 0x01})},
        {"text longer than the file", withMeta({0x00, 0xFF, 0x05, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectBadFile(c.file);
    }
}

TEST(MidiFileReader, HeaderTrackCountDecidesTheTracks)
{
    const Bytes body = {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes other = {0x00, 0x91, 0x3D, 0x41, 0x00, 0xFF, 0x2F, 0x00};

    Bytes saysTwoHoldsThree = MidiHeader(1, 2, 96);
    for (const Bytes* b : {&body, &other, &body})
        Append(saysTwoHoldsThree, Chunk(*b));
    EXPECT_EQ(ReadTracks(saysTwoHoldsThree),
              std::vector<MidiEventList>({{{0, 0x90, 0x3C, 0x40}}, {{0, 0x91, 0x3D, 0x41}}}));

    Bytes saysThreeHoldsTwo = MidiHeader(1, 3, 96);
    for (const Bytes* b : {&body, &other})
        Append(saysThreeHoldsTwo, Chunk(*b));
    EXPECT_EQ(ReadTracks(saysThreeHoldsTwo),
              std::vector<MidiEventList>({{{0, 0x90, 0x3C, 0x40}}, {{0, 0x91, 0x3D, 0x41}}, {}}));

    // A count the rest of the file cannot hold (each chunk takes at least 8 bytes) sizes nothing.
    Bytes saysMany = MidiHeader(1, 0xFFFF, 96);
    Append(saysMany, Chunk(body));
    const auto tracks = ReadTracks(saysMany);
    EXPECT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks.at(0), MidiEventList({{0, 0x90, 0x3C, 0x40}}));
}

TEST(MidiFileReader, ATrackMayEndWithTheStream)
{
    // No end-of-track event, and a chunk length that lies: the events up to the end are kept.
    Bytes file = MidiHeader(0, 1, 96);
    Append(file, {'M', 'T', 'r', 'k', 0, 0, 0, 99, 0x00, 0x90, 0x3C, 0x40, 0x81, 0x48, 0x80, 0x3C, 0x00});
    EXPECT_EQ(ReadTracks(file), std::vector<MidiEventList>({{{0, 0x90, 0x3C, 0x40}, {200, 0x80, 0x3C, 0}}}));

    Bytes emptyChunk = MidiHeader(0, 1, 96);
    Append(emptyChunk, {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    EXPECT_EQ(ReadTracks(emptyChunk), std::vector<MidiEventList>(1));
}

TEST(MidiFileReader, LongestDeltaIsFourBytes)
{
    const Bytes body = {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x40, 0xFF, 0xFF,
                        0xFF, 0x7F, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const int64_t longest = (1 << 28) - 1;
    EXPECT_EQ(ReadOneTrack(body), MidiEventList({{longest, 0x90, 0x3C, 0x40}, {2 * longest, 0x90, 0x3C, 0}}));
}

TEST(MidiFileReader, ReadAllAppendsEveryChunkWithTimesFromZero)
{
    const Bytes first = {0x10, 0x90, 0x3C, 0x40, 0x10, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes second = {0x05, 0x90, 0x40, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    Bytes file = MidiHeader(1, 1, 240); // the count is not used
    Append(file, Chunk(first));
    Append(file, Chunk(second));

    auto stream = ReadFrom(file);
    MidiEventList events;
    MidiFileInfo info;
    MidiFileReader(*stream).ReadAll(events, info);
    EXPECT_EQ(events,
              MidiEventList({{0x10, 0x90, 0x3C, 0x40}, {0x20, 0x80, 0x3C, 0}, {0x05, 0x90, 0x40, 0x40}}));
    EXPECT_EQ(info.division, 240);
    EXPECT_EQ(info.format, 1);
}

TEST(MidiFileReader, IsMidiFileChecksSignatureAndHeaderLength)
{
    const Bytes valid = MidiFile(0, 96, {kEndOfTrack});
    auto stream = ReadFrom(valid);
    EXPECT_TRUE(MidiFileReader::IsMidiFile(*stream));
    EXPECT_EQ(stream->GetPosition(), 8);

    EXPECT_FALSE(MidiFileReader::IsMidiFile(*ReadFrom(MidiHeader(0, 1, 96, 7))));
    EXPECT_FALSE(MidiFileReader::IsMidiFile(*ReadFrom(Bytes{'M', 'T', 'h', 'd', 0, 0})));
    EXPECT_FALSE(MidiFileReader::IsMidiFile(*ReadFrom(Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 6})));
}

TEST(MidiFileReader, HeaderNumbersAreUnsigned16Bit)
{
    MidiFileInfo info;
    ReadTracks(MidiFile(0xFFFF, 0xE728, {kEndOfTrack}), &info);
    EXPECT_EQ(info.format, 0xFFFF);
    EXPECT_EQ(info.division, 0xE728);
}

// Every prefix of a valid file reads to an end: either the tracks whose events are complete, each a prefix
// of the full file's tracks, or "bad midi file" when the cut falls inside an event or a header. Storage
// stays proportional to the bytes present (a 16-byte event per at least two bytes of file, doubled by
// growth), whatever the header and lengths promised.
TEST(MidiFileReader, EveryTruncationEndsCleanly)
{
    const Bytes file = RichFile();
    const auto full = ReadTracks(file);
    int completeReads = 0;
    for (size_t cut = 0; cut < file.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        auto stream = ReadFrom(prefix);
        std::vector<MidiEventList> tracks;
        MidiFileInfo info;
        try
        {
            MidiFileReader(*stream).ReadTracks(tracks, info);
            ++completeReads;
        }
        catch (const MidiFileError&)
        {
        }
        ASSERT_LE(tracks.size(), full.size());
        size_t heldBytes = tracks.capacity() * sizeof(MidiEventList);
        for (size_t t = 0; t < tracks.size(); ++t)
        {
            heldBytes += tracks[t].capacity() * sizeof(MidiEvent);
            ASSERT_LE(tracks[t].size(), full[t].size());
            EXPECT_TRUE(std::equal(tracks[t].begin(), tracks[t].end(), full[t].begin()));
        }
        EXPECT_LE(heldBytes, 16 * cut);

        // The sequence sees the same cut as either the tracks read or an empty failure.
        auto again = ReadFrom(prefix);
        vyr::MidiSequence sequence;
        if (!sequence.Load(*again))
        {
            EXPECT_TRUE(sequence.tracks.empty());
            EXPECT_EQ(sequence.format, 0);
            EXPECT_EQ(sequence.division, 1);
        }
    }
    // Cuts between events and between chunks read without error.
    EXPECT_GT(completeReads, 10);
}

TEST(MidiFileReader, TrackCountIsHonouredWhenTheLengthIsUnknown)
{
    // A JUCE stream of unknown length (a network or pipe stream) cannot bound the track list by size.
    class UnknownLength : public juce::MemoryInputStream
    {
      public:
        using juce::MemoryInputStream::MemoryInputStream;
        juce::int64 getTotalLength() override { return -1; }
    };
    Bytes file = MidiHeader(1, 3, 96);
    Append(file, Chunk(kEndOfTrack));
    vyr::DefaultInputStream stream(new UnknownLength(file.data(), file.size(), true), true);
    std::vector<MidiEventList> tracks;
    MidiFileInfo info;
    MidiFileReader(stream).ReadTracks(tracks, info);
    EXPECT_EQ(tracks.size(), 3u);
}
} // namespace
