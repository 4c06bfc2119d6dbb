// Samples inside legacy banks: the record header read big-endian, mono and planar stereo frames read in
// native order from where Seek puts them, loops, the last frames, pieces of stereo reads, and records
// whose header lies refused with a SampleException.
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/Readers/Vyr1SampleReader.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Utils/DefaultInputStream.h"

#include "support/LegacyBankWriter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <memory>

namespace vyr
{
namespace
{
using test::LegacySampleRecord;

/** The record at offset 100 of a stream, after bytes of another record. */
std::unique_ptr<Vyr1SampleReader> V1Reader(const LegacySampleRecord& record, size_t cutAtEnd = 0)
{
    // The 100 filler bytes shift the record, so a reader that forgets to add the record's own
    // offset reads 'p' bytes instead of the header.
    std::string bytes = std::string(100, 'p') + test::LegacySampleRecordBytes(record);
    // cutAtEnd must not exceed the size, since the unsigned difference would wrap to a huge
    // length.
    bytes.resize(bytes.size() - cutAtEnd);
    // The last argument of MemoryInputStream makes it keep its own copy, which it needs because
    // bytes ends with this function while the reader goes on reading.
    auto* stream = new DefaultInputStream(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), true);
    return std::make_unique<Vyr1SampleReader>(Path("Sample"), stream, 100, true);
}

// Values past the 16-bit range wrap in the cast: with start 1 and step 1, frame 39999 gets 40000,
// stored as -25536. Long ramps therefore stay usable as expected data, as both sides of a
// comparison hold the wrapped value.
std::vector<int16_t> Ramp(size_t frames, int start, int step)
{
    std::vector<int16_t> values(frames);
    for (size_t i = 0; i < frames; ++i)
        values[i] = int16_t(start + int(i) * step);
    return values;
}

// Neighbouring frames differ by 3, so a read that is off by a frame shows up; 1000 frames run from
// -500 to 2497.
LegacySampleRecord MonoRecord(size_t frames)
{
    LegacySampleRecord record;
    record.left = Ramp(frames, -500, 3);
    return record;
}

// The right channel is the left one negated, so swapped or mixed channels give the wrong sign.
LegacySampleRecord StereoRecord(size_t frames)
{
    LegacySampleRecord record;
    record.channels = 2;
    record.left = Ramp(frames, 1, 1);
    record.right = Ramp(frames, -1, -1);
    return record;
}

TEST(Vyr1SampleReader, MonoFramesReadFromWhereSeekPutsThemAndTheNextReadContinues)
{
    const LegacySampleRecord record = MonoRecord(1000);
    std::unique_ptr<Vyr1SampleReader> reader = V1Reader(record);
    // The header takes 212 bytes, counted from the record's start and not from the stream's.
    EXPECT_EQ(100 + 212, reader->GetDataPosition());
    reader->Seek(10);
    // Ten mono frames of two bytes each are 20 bytes past the start of the data.
    EXPECT_EQ(100 + 212 + 20, reader->GetStream()->GetPosition());
    int16_t frames[5] = {};
    ASSERT_EQ(5u, reader->ReadFrames(frames, 5, 0));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(record.left[size_t(10 + i)], frames[i]);
    // Ten frames sought and five read. The next read has no Seek before it and has to deliver
    // frame 15.
    EXPECT_EQ(15u, reader->GetFramePosition());
    ASSERT_EQ(1u, reader->ReadFrames(frames, 1, 0));
    EXPECT_EQ(record.left[15], frames[0]);
}

TEST(Vyr1SampleReader, TheRightChannelLiesOneValueAfterTheLeftBlock)
{
    const LegacySampleRecord record = StereoRecord(1000);
    const std::string bytes = test::LegacySampleRecordBytes(record);
    // The left block holds 1000 values and one more value follows it, so right frame 10 is value
    // 1000 + 1 + 10 = 1011 of the data, at byte 212 + 2022 = 2234. Without the extra value the
    // reader would return frame 9 of the right channel.
    const size_t rightOfFrame10 = 212 + 2 * 1011;
    // The bytes are joined high byte first, which pins the layout in the file before the reader is
    // tested against it.
    EXPECT_EQ(record.right[10], int16_t((uint8_t(bytes[rightOfFrame10]) << 8) | uint8_t(bytes[rightOfFrame10 + 1])));
    std::unique_ptr<Vyr1SampleReader> reader = V1Reader(record);
    reader->Seek(10);
    // The channels lie apart in the record but come out interleaved, left before right.
    int16_t frame[2] = {};
    ASSERT_EQ(1u, reader->ReadFrames(frame, 1, 0));
    EXPECT_EQ(record.left[10], frame[0]);
    EXPECT_EQ(record.right[10], frame[1]);
}

TEST(Vyr1SampleReader, TheDescriptionCarriesTheHeadersFormatPlaybackRangeAndLoop)
{
    // Loop fields 1, 2 and 3 choose a type; 0, 4 and -7 stand for values outside that range, which
    // must switch the loop off and not be refused.
    const struct
    {
        int32_t field;
        bool enabled;
        SampleLoop::Type type;
    } cases[] = {{0, false, SampleLoop::Forward}, {1, true, SampleLoop::Forward}, {2, true, SampleLoop::Alternate},
                 {3, true, SampleLoop::OneShot},  {4, false, SampleLoop::Forward}, {-7, false, SampleLoop::Forward}};
    for (const auto& c : cases)
    {
        LegacySampleRecord record = MonoRecord(1000);
        record.loopField = c.field;
        record.loopStart = 500;
        record.loopLength = 100;
        record.playbackStart = 7;
        record.playbackStop = 900;
        record.sampleRate = 22050.0f;
        const SampleInfo info = V1Reader(record)->ReadInfo();
        EXPECT_EQ(SampleInfo::FormatLegacyBank, info.format);
        EXPECT_EQ(1u, info.channels);
        EXPECT_EQ(1000u, info.frames);
        EXPECT_EQ(16u, info.bitsPerSample);
        EXPECT_EQ(22050.0f, info.sampleRate);
        EXPECT_EQ(7u, info.playbackOptions.start);
        EXPECT_EQ(900, info.playbackOptions.stop);
        EXPECT_EQ("Sample", info.sourcePath.ToStdString());
        EXPECT_EQ(c.enabled, info.playbackOptions.loopEnabled) << c.field;
        // Type and range are compared for enabled loops alone, as the table's type is a mere
        // filler in the other rows.
        if (c.enabled)
        {
            EXPECT_EQ(c.type, info.playbackOptions.loop.type);
            EXPECT_EQ(500u, info.playbackOptions.loop.start);
            // The record stores a start and a length, while the description holds an end: 500 +
            // 100 = 600.
            EXPECT_EQ(600u, info.playbackOptions.loop.end);
        }
    }
}

TEST(Vyr1SampleReader, ReadsEndAtTheLastFrame)
{
    for (int channels : {1, 2})
    {
        std::unique_ptr<Vyr1SampleReader> reader = V1Reader(channels == 1 ? MonoRecord(1000) : StereoRecord(1000));
        // Room for the 50 frames asked for in the stereo case, at two values a frame.
        std::vector<int16_t> frames(100);
        reader->Seek(980);
        // From frame 980 of 1000 there are 20 left, so the request for 50 comes back short.
        // Reading again at the end gives 0 and no exception.
        EXPECT_EQ(20u, reader->ReadFrames(frames.data(), 50, 0)) << channels;
        EXPECT_EQ(0u, reader->ReadFrames(frames.data(), 50, 0)) << channels;
    }
}

TEST(Vyr1SampleReader, ALongStereoReadInPiecesMatchesTwoReadsAndPlanarReadsNothing)
{
    const LegacySampleRecord record = StereoRecord(40000);
    std::vector<int16_t> once(80000);
    std::unique_ptr<Vyr1SampleReader> first = V1Reader(record);
    ASSERT_EQ(40000u, first->ReadFrames(once.data(), 40000, 0));
    std::vector<int16_t> twice(80000);
    std::unique_ptr<Vyr1SampleReader> second = V1Reader(record);
    // The split falls at frame 32768, and 32768 + 7232 = 40000. The second call must pick up both
    // channels there without a Seek, although their blocks lie far apart in the record.
    ASSERT_EQ(32768u, second->ReadFrames(twice.data(), 32768, 0));
    ASSERT_EQ(7232u, second->ReadFrames(twice.data() + 2 * 32768, 7232, 0));
    EXPECT_TRUE(once == twice);
    EXPECT_EQ(record.left[39999], once[79998]);
    // Frame 32768 is the first one after the split, and its right value sits at the odd index
    // 65537.
    EXPECT_EQ(record.right[32768], once[2 * 32768 + 1]);
    int16_t left[4] = {};
    int16_t right[4] = {};
    void* channels[2] = {left, right};
    EXPECT_EQ(0u, first->ReadFramesPlanar(channels, 4, 0));
}

TEST(Vyr1SampleReader, LoadedIntoMemoryEveryFrameArrives)
{
    const LegacySampleRecord record = StereoRecord(3000);
    std::unique_ptr<MemorySample> sample(V1Reader(record)->LoadIntoMemory());
    ASSERT_NE(nullptr, sample);
    float value = 0.0f;
    // Channel 1 of the last frame, where right holds -3000, or about -0.0916 as a float.
    sample->GetValue(2999, 1, value);
    EXPECT_NEAR(record.right[2999] / 32768.0f, value, 1e-4f);
}

TEST(Vyr1SampleReader, AHeaderThatLiesIsRefused)
{
    const struct
    {
        const char* what;
        int32_t channels;
        int32_t bits;
        float rate;
        // Wide enough to keep 0xFFFFFFFF as 4294967295, apart from the -1 of the other rows.
        int64_t statedFrames;
        size_t cut;
    } cases[] = {
        {"no channels", 0, 16, 44100.0f, -1, 0},
        {"three channels", 3, 16, 44100.0f, -1, 0},
        {"negative channels", -1, 16, 44100.0f, -1, 0},
        {"8 bits", 1, 8, 44100.0f, -1, 0},
        {"24 bits", 1, 24, 44100.0f, -1, 0},
        {"rate 0", 1, 16, 0.0f, -1, 0},
        {"negative rate", 1, 16, -44100.0f, -1, 0},
        {"rate NaN", 1, 16, std::numeric_limits<float>::quiet_NaN(), -1, 0},
        {"rate infinite", 1, 16, std::numeric_limits<float>::infinity(), -1, 0},
        {"frames past the end", 1, 16, 44100.0f, 0xFFFFFFFF, 0},
        {"data cut short", 1, 16, 44100.0f, -1, 2},
        {"header cut short", 1, 16, 44100.0f, -1, 212 + 2000 - 100},
    };
    for (const auto& c : cases)
    {
        LegacySampleRecord record = MonoRecord(1000);
        record.channels = c.channels;
        record.bitsPerSample = c.bits;
        record.sampleRate = c.rate;
        record.statedFrames = c.statedFrames;
        // The expression builds the reader and reads nothing from it, so the refusal has to come
        // from construction. A cut of 2 bytes takes away one 16-bit value; the largest cut, 212 +
        // 2000 - 100 = 2112 bytes, is longer than the 2000 bytes of frames and reaches into the
        // header.
        EXPECT_THROW(V1Reader(record, c.cut), SampleException) << c.what;
    }
}
} // namespace
} // namespace vyr
