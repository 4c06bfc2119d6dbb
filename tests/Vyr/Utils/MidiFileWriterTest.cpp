/*
 * Drives the MIDI file writer over in-memory streams and compares what arrives either with exact
 * bytes or with the events the reader gets back from them. Byte comparisons pin down the header,
 * the conductor track, variable-length numbers and chunk lengths; read-back comparisons pin down
 * times and event order. The writer built from a stream alone takes event times as ticks and adds
 * no conductor track, while the longer constructor takes meter, sample rate and tempo and converts
 * sample times. The last tests cover refusal and failure: invalid settings must leave the stream
 * empty, and a stream that runs out of room must turn the result false.
 */
#include "Vyr/Utils/MidiFileWriter.h"
#include "Vyr/Utils/MidiFileReader.h"

#include "MidiFileTestBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace vyr::test;
using vyr::MidiEvent;
using vyr::MidiEventList;
using vyr::MidiFileInfo;
using vyr::MidiFileReader;
using vyr::MidiFileWriter;

// Reading back turns deltas into absolute ticks again, so a test can state event times without
// encoding them. A file the reader refuses throws here and fails the calling test.
std::vector<MidiEventList> ReadBack(const Bytes& file)
{
    auto stream = ReadFrom(file);
    std::vector<MidiEventList> tracks;
    MidiFileInfo info;
    MidiFileReader(*stream).ReadTracks(tracks, info);
    return tracks;
}

/** The bytes of the one event track a Write of a single list produced, after the header. */
Bytes TrackBody(const Bytes& file)
{
    // The header chunk takes 14 bytes (4 id, 4 length, 6 data) and the track's own id and length
    // take 8, so the body starts at byte 22. With a conductor track in the file, this offset would
    // land in that track instead.
    const size_t bodyStart = 14 + 8;
    return Bytes(file.begin() + bodyStart, file.end());
}

TEST(MidiFileWriter, WritesHeaderAndConductorTrackExactly)
{
    MemoryOutput out;
    MidiFileWriter writer(out.Stream(), 3, 4, 44100.0f, 100.0f);
    // Header numbers and chunk lengths are stored with the high byte first, so the stream has to
    // be in that order once the writer exists; the division 480 then arrives as 0x01 0xE0.
    EXPECT_EQ(out.Stream().GetByteOrder(), vyr::OutputStream::kBigEndian);
    // An empty event list still yields a track holding just the end-of-track event, which is why
    // the header counts two tracks. The conductor length 19 is 8 bytes of meter, 7 of tempo and 4
    // of end-of-track.
    ASSERT_TRUE(writer.Write({}));
    const Bytes expected = {'M',  'T',  'h',  'd',  0,    0,    0,    6,  // header
                            0,    1,    0,    2,    0x01, 0xE0,           // format 1, 2 tracks, division 480
                            'M',  'T',  'r',  'k',  0,    0,    0,    19, // conductor track
                            0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08, // 3/4
                            0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,       // 600,000 us
                            0x00, 0xFF, 0x2F, 0x00,                         //
                            'M',  'T',  'r',  'k',  0,    0,    0,    4,    0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(out.Written(), expected);
}

// The tempo is stored as microseconds per quarter note, 60,000,000 / bpm: 100 bpm gives 600,000,
// or 0x0927C0. The denominator is stored as a power of two, so 8 becomes 3, and one that is no
// power of two falls back to exponent 0 while its numerator is kept. Tempos outside the three-byte
// field are held at 0xFFFFFF or 1.
TEST(MidiFileWriter, EncodesMeterAndTempo)
{
    const struct
    {
        int numerator, denominator;
        float tempo;
        Bytes meter; // numerator, denominator exponent
        Bytes perQuarter;
    } cases[] = {
        {3, 4, 100.0f, {3, 2}, {0x09, 0x27, 0xC0}},
        {6, 8, 120.0f, {6, 3}, {0x07, 0xA1, 0x20}},
        {7, 16, 60.0f, {7, 4}, {0x0F, 0x42, 0x40}},
        {5, 6, 120.0f, {5, 0}, {0x07, 0xA1, 0x20}}, // not a power of two
        {2, 1, 1.0f, {2, 0}, {0xFF, 0xFF, 0xFF}},   // 60 s per beat does not fit three bytes
        {4, 4, 1e9f, {4, 2}, {0x00, 0x00, 0x01}},   // never a tempo of zero microseconds
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator << " at " << c.tempo);
        MemoryOutput out;
        MidiFileWriter(out.Stream(), c.numerator, c.denominator, 44100.0f, c.tempo).Write({});
        const Bytes file = out.Written();
        // The conductor body starts at byte 22; a delta byte, 0xFF, the type and the length come
        // first, so the meter's data starts at 26. Its four data bytes end at 30, and the same
        // four-byte lead-in puts the tempo's data at 34.
        EXPECT_EQ(Bytes(file.begin() + 26, file.begin() + 28), c.meter);
        EXPECT_EQ(Bytes(file.begin() + 34, file.begin() + 37), c.perQuarter);
    }
}

// Each byte carries seven bits, high group first, and every byte but the last has its top bit set:
// 200 is 1 * 128 + 72, giving 0x81 0x48. Four bytes hold at most 2^28 - 1, and larger values are
// written as that maximum, since the reader refuses a fifth byte.
TEST(MidiFileWriter, WritesVariableLengthNumbers)
{
    const struct
    {
        uint32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0x81, 0x00}},
        {200, {0x81, 0x48}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {MidiFileWriter::kMaxVariableLength, {0xFF, 0xFF, 0xFF, 0x7F}},
        {MidiFileWriter::kMaxVariableLength + 1, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        MemoryOutput out;
        ASSERT_TRUE(MidiFileWriter(out.Stream()).WriteVariableLength(c.value));
        EXPECT_EQ(out.Written(), c.bytes);
    }
}

TEST(MidiFileWriter, ConvertsSampleTimesIntoTicks)
{
    MemoryOutput out;
    MidiFileWriter writer(out.Stream(), 4, 4, 44100.0f, 120.0f);
    // Without the conductor track the event track comes straight after the header, as TrackBody
    // needs.
    writer.writeConductorTrack = false;
    // 22050 samples at 44100 Hz are half a second, one beat at 120 bpm, so 480 ticks: 3 * 128 +
    // 96, written 0x83 0x60. The second event lies the same distance further on and gets the same
    // delta.
    ASSERT_TRUE(writer.Write({{22050, 0x90, 0x3C, 0x40}, {44100, 0x80, 0x3C, 0x00}}));
    EXPECT_EQ(TrackBody(out.Written()),
              Bytes({0x83, 0x60, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}));

    // Halves round away from zero; the sample rate counts in whole samples per second.
    MemoryOutput halves;
    MidiFileWriter rounding(halves.Stream());
    rounding.convertTimes = true;
    rounding.division = 1;
    rounding.tempo = 30.0f;
    rounding.sampleRate = 1.9f; // one sample per second: ticks = time / 2
    // The times become 0.5, 1.5 and 2 ticks, hence 1, 2 and 2. Rounding halves to even would put
    // the first event at 0, and using 1.9 unrounded would give 0, 1 and 1.
    ASSERT_TRUE(rounding.Write({{1, 0x90, 1, 1}, {3, 0x90, 2, 1}, {4, 0x90, 3, 1}}));
    EXPECT_EQ(ReadBack(halves.Written()),
              std::vector<MidiEventList>({{{1, 0x90, 1, 1}, {2, 0x90, 2, 1}, {2, 0x90, 3, 1}}}));
}

TEST(MidiFileWriter, OneDataByteMessagesTakeTwoBytesAndReadBack)
{
    // Program change (0xC0) and channel pressure (0xD0) have one data byte. Writing the unused
    // second byte would make the reader take it for the next delta and lose its place in the
    // track.
    const MidiEventList events = {{0, 0xC3, 0x05, 0}, {10, 0xD3, 0x40, 0}, {10, 0xE3, 0x00, 0x40}};
    MemoryOutput out;
    ASSERT_TRUE(MidiFileWriter(out.Stream()).Write(events));
    EXPECT_EQ(TrackBody(out.Written()),
              Bytes({0x00, 0xC3, 0x05, 0x0A, 0xD3, 0x40, 0x00, 0xE3, 0x00, 0x40, 0x00, 0xFF, 0x2F, 0x00}));
    EXPECT_EQ(ReadBack(out.Written()), std::vector<MidiEventList>({events}));
}

TEST(MidiFileWriter, EventsOutOfOrderGetDeltaZeroAndLaterTimesHold)
{
    MemoryOutput out;
    // Deltas cannot be negative, so the writer counts from the latest tick it has written. After
    // 100, the events at 50 and -7 get delta 0 and the one at 120 gets 20; counting from -7
    // instead would push it to 227.
    ASSERT_TRUE(MidiFileWriter(out.Stream())
                    .Write({{100, 0x90, 1, 1}, {50, 0x90, 2, 1}, {-7, 0x90, 3, 1}, {120, 0x90, 4, 1}}));
    EXPECT_EQ(ReadBack(out.Written()),
              std::vector<MidiEventList>(
                  {{{100, 0x90, 1, 1}, {100, 0x90, 2, 1}, {100, 0x90, 3, 1}, {120, 0x90, 4, 1}}}));

    // A first event before time 0, and the most negative time, give delta 0 as well.
    MemoryOutput early;
    // Had the minimum itself become the time to count from, the -1 after it would be a gap of 2^63
    // - 1 ticks. Counting starts at 0, so both deltas are 0.
    ASSERT_TRUE(MidiFileWriter(early.Stream())
                    .Write({{std::numeric_limits<int64_t>::min(), 0x90, 1, 1}, {-1, 0x90, 2, 1}}));
    EXPECT_EQ(ReadBack(early.Written()), std::vector<MidiEventList>({{{0, 0x90, 1, 1}, {0, 0x90, 2, 1}}}));
}

TEST(MidiFileWriter, GapsLongerThanOneDeltaKeepTheirLength)
{
    // Gaps beyond the longest delta (2^28 - 1 ticks): the times come back exactly.
    const int64_t longest = MidiFileWriter::kMaxVariableLength;
    // The first gap, longest + 5, takes one carrier and a delta of 5; the second event shares that
    // time. The last gap is 4 * longest + 2, so four carriers and a delta of 2.
    const MidiEventList events = {
        {longest + 5, 0x90, 60, 100}, {longest + 5, 0x80, 60, 0}, {5 * longest + 7, 0x90, 62, 100}};
    MemoryOutput out;
    ASSERT_TRUE(MidiFileWriter(out.Stream()).Write(events));
    EXPECT_EQ(ReadBack(out.Written()), std::vector<MidiEventList>({events}));
    // Each longest delta is carried by an empty text event that readers skip.
    const Bytes body = TrackBody(out.Written());
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 7), Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00}));
}

TEST(MidiFileWriter, LeavesOutWhatIsNotAChannelMessage)
{
    // Status 0 (a data byte read without running status) and system statuses would not read back.
    MemoryOutput out;
    ASSERT_TRUE(
        MidiFileWriter(out.Stream())
            .Write({{5, 0x00, 0x3C, 0}, {6, 0xF0, 0x01, 0x02}, {7, 0x7F, 1, 1}, {8, 0x91, 0x3C, 0x40}}));
    // The kept event comes back at tick 8, so dropping the ones before it must not drop the time
    // they stood for.
    EXPECT_EQ(ReadBack(out.Written()), std::vector<MidiEventList>({{{8, 0x91, 0x3C, 0x40}}}));
}

TEST(MidiFileWriter, PatchesChunkLengthsWhereverTheFileStarts)
{
    // Six bytes ahead of the first chunk make its length field sit at byte 10 rather than 4, so a
    // position counted from the start of the stream would overwrite the wrong bytes.
    MemoryOutput out;
    ASSERT_TRUE(out.Stream().Write("prefix", 6));
    MidiFileWriter writer(out.Stream());
    ASSERT_TRUE(writer.WriteTrack({{0, 0x90, 0x3C, 0x40}, {300, 0x80, 0x3C, 0}}));
    ASSERT_TRUE(writer.WriteTrack({}));
    const Bytes written = out.Written();
    const Bytes expected = {'p',  'r',  'e',  'f',  'i',  'x',                                            //
                            'M',  'T',  'r',  'k',  0,    0,    0,    13,                                 //
                            0x00, 0x90, 0x3C, 0x40, 0x82, 0x2C, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00, //
                            'M',  'T',  'r',  'k',  0,    0,    0,    4,    0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(written, expected);
    // After a length is filled in, the stream has to stand at the end again, or the next chunk
    // would overwrite the one just finished.
    EXPECT_EQ(out.Stream().GetPosition(), static_cast<int64_t>(expected.size()));
}

// Every entry point must refuse before its first byte, so a caller never gets a partial file from
// bad settings. A sample rate of 0.5 counts as 0 whole samples per second and would divide by
// zero, and the header has just 16 bits for the division. The NaN rows matter because a plain
// "value <= 0" test lets NaN through.
TEST(MidiFileWriter, RefusesSettingsThatMakeNoValidFile)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        float tempo;
        float sampleRate;
        int division;
    } cases[] = {
        {"tempo 0", 0.0f, 44100.0f, 480},
        {"negative tempo", -120.0f, 44100.0f, 480},
        {"tempo NaN", nan, 44100.0f, 480},
        {"infinite tempo", inf, 44100.0f, 480},
        {"sample rate 0", 120.0f, 0.0f, 480},
        {"sample rate 0.5", 120.0f, 0.5f, 480},
        {"sample rate NaN", 120.0f, nan, 480},
        {"division 0", 120.0f, 44100.0f, 0},
        {"division over 16 bits", 120.0f, 44100.0f, 0x10000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MemoryOutput out;
        MidiFileWriter writer(out.Stream(), 4, 4, c.sampleRate, c.tempo);
        writer.division = c.division;
        EXPECT_FALSE(writer.HasValidSettings());
        EXPECT_FALSE(writer.Write({{0, 0x90, 0x3C, 0x40}}));
        EXPECT_FALSE(writer.WriteTracks({{}, {}}));
        EXPECT_FALSE(writer.WriteHeader(1));
        EXPECT_FALSE(writer.WriteTrack({}));
        EXPECT_TRUE(out.Written().empty());
    }
}

TEST(MidiFileWriter, ReportsAFailedWrite)
{
    // A stream that takes a limited number of bytes, like a full disk.
    class LimitedOutput : public vyr::OutputStream
    {
      public:
        explicit LimitedOutput(size_t limit) : limit_(limit) {}
        void Flush() override {}
        bool Seek(uint64_t position) override
        {
            position_ = position;
            return position <= bytes_.size();
        }
        int64_t GetPosition() override { return static_cast<int64_t>(position_); }
        bool Write(const void* data, int size) override
        {
            // A write that does not fit is refused whole and moves nothing, while rewriting bytes
            // below the limit still succeeds.
            if (position_ + static_cast<size_t>(size) > limit_)
                return false;
            const auto* p = static_cast<const uint8_t*>(data);
            // Taking the larger size keeps the bytes behind the position when an earlier length
            // field is overwritten.
            bytes_.resize(std::max(bytes_.size(), position_ + static_cast<size_t>(size)));
            std::copy(p, p + size, bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
            position_ += static_cast<size_t>(size);
            return true;
        }

      private:
        size_t limit_;
        size_t position_ = 0;
        Bytes bytes_;
    };

    const MidiEventList events = {{0, 0x90, 0x3C, 0x40}, {10, 0x80, 0x3C, 0}};
    MemoryOutput complete;
    ASSERT_TRUE(MidiFileWriter(complete.Stream()).WriteTracks({events, events}));
    const size_t fullSize = complete.Written().size();
    // The limits stop the writer at its first byte, inside the 14-byte header, inside the first
    // track's id and length (bytes 14 to 21) and one byte short of the end. In the last case
    // nearly everything succeeds, so the failure has to be remembered up to the return value.
    for (const size_t limit : {size_t(0), size_t(10), size_t(20), fullSize - 1})
    {
        SCOPED_TRACE(limit);
        LimitedOutput out(limit);
        EXPECT_FALSE(MidiFileWriter(out).WriteTracks({events, events}));
    }
    // Exactly the full size must be enough, which shows that the writer needs no room beyond the
    // finished file.
    LimitedOutput roomy(fullSize);
    EXPECT_TRUE(MidiFileWriter(roomy).WriteTracks({events, events}));
}
} // namespace
