/*
 * Checks MemorySampleImpl for 16-bit and float values: conversion, guard frames around the data,
 * editing, peaks, weakly held analyses and visitors. MakeSample builds a sample with predictable
 * values, so a test can tell where a frame went after an edit, and Value reads one back as float
 * whatever the stored type. ModificationLog is connected to a sample's modified signal before an
 * edit and records the reports in order. Tests that index the raw data have to skip the one guard
 * frame in front of frame 0.
 */
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/Scoopex/Loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

using vyr::MemorySample;
using vyr::MemorySampleImpl;
using vyr::Sample;
using vyr::SampleInfo;
using vyr::SampleLoop;

namespace
{
/** A sample whose frame f, channel c holds (f * channels + c) / 32768, in the value type T. */
template <typename T>
std::unique_ptr<MemorySampleImpl<T>> MakeSample(uint32_t channels, uint32_t frames,
                                                const vyr::SamplePlaybackOptions* options = nullptr)
{
    // The bit depth has to agree with T, as the buffer below is laid out in values of that type.
    SampleInfo info(0, channels, frames, std::is_same_v<T, short> ? 16 : 32, 44100.0f);
    if (options != nullptr)
        info.playbackOptions = *options;
    // One guard frame precedes the data and two follow it, hence frames + 3 and the f + 1 below.
    auto* data = static_cast<T*>(std::malloc(sizeof(T) * channels * (frames + 3)));
    // Filling with -1 makes guard frames that the sample leaves untouched show up, since the tests
    // expect 0 or loop values there.
    for (uint32_t i = 0; i < channels * (frames + 3); ++i)
        data[i] = static_cast<T>(-1);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
        {
            // The remainder keeps large samples within the range of short. Both branches then read
            // back as the same float, the short one because GetValue scales by 1/32768.
            const auto value = static_cast<int>((f * channels + c) % 30000);
            if constexpr (std::is_same_v<T, short>)
                data[channels * (f + 1) + c] = static_cast<short>(value);
            else
                data[channels * (f + 1) + c] = static_cast<float>(value) / 32768.0f;
        }
    return std::make_unique<MemorySampleImpl<T>>(info, data);
}

struct ModificationLog : vyr::Trackable
{
    std::vector<Sample::SampleModification> seen;
    void OnModified(Sample*, Sample::SampleModification change) { seen.push_back(change); }
};

template <typename T> float Value(const MemorySampleImpl<T>& sample, uint32_t frame, uint32_t channel)
{
    float out = 0.0f;
    sample.GetValue(frame, channel, out);
    return out;
}
} // namespace

TEST(MemorySample, SixteenBitValuesConvertToAndFromFloat)
{
    auto sample = MakeSample<short>(1, 4);
    // Values are scaled by 32768 and limited to the range of short: 0.99999 gives about 32767.67
    // and is stored as 32767, as is 2.0.
    const struct
    {
        float written;
        short stored;
    } cases[] = {{0.5f, 16384}, {-0.25f, -8192}, {0.99999f, 32767}, {-1.0f, -32768}, {2.0f, 32767}};
    for (const auto& c : cases)
    {
        // In a mono sample frame 1 lies at index 2, behind the guard frame and frame 0.
        sample->SetValue(1, 0, c.written);
        EXPECT_EQ(sample->GetData()[2], c.stored) << c.written;
    }
    short raw[1] = {-32768};
    sample->WriteFrame16(0, raw);
    EXPECT_EQ(Value(*sample, 0, 0), -1.0f);
    raw[0] = 16384;
    sample->WriteFrame16(0, raw);
    EXPECT_EQ(Value(*sample, 0, 0), 0.5f);

    // The same 16-bit input is scaled for a float sample too, so 16384 reads as 0.5 in both types.
    auto floats = MakeSample<float>(1, 4);
    floats->WriteFrame16(2, raw);
    EXPECT_EQ(Value(*floats, 2, 0), 0.5f);
}

// The two frames behind the data repeat what a loop plays next, but only if it is enabled, ends
// exactly at the last frame and is kept after release. Otherwise they are 0.
TEST(MemorySample, GuardFramesFollowTheLoop)
{
    struct Case
    {
        const char* name;
        SampleLoop::Type type;
        uint32_t end;
        int32_t playRelease;
        bool expectLoopFrames;
    };
    const Case cases[] = {
        {"forward to the end", SampleLoop::Forward, 1000, 1, true},
        {"released voices leave the loop", SampleLoop::Forward, 1000, 0, false},
        {"loop ends before the last frame", SampleLoop::Forward, 999, 1, false},
        {"one shot", SampleLoop::OneShot, 1000, 1, false},
        {"alternate to the end", SampleLoop::Alternate, 1000, 1, true},
    };
    for (const Case& c : cases)
    {
        vyr::SamplePlaybackOptions options(0, 1000);
        options.loopEnabled = true;
        options.playRelease = c.playRelease;
        options.loop = SampleLoop(c.type, 100, c.end);
        auto sample = MakeSample<short>(2, 1000, &options);
        const short* data = sample->GetData();
        EXPECT_EQ(data[0], 0) << c.name;
        EXPECT_EQ(data[1], 0) << c.name;
        // One leading guard frame and 1000 data frames, two values each, put the trailing guard at
        // index 2002.
        const short* guard = data + 2 * 1001;
        if (!c.expectLoopFrames)
        {
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(guard[i], 0) << c.name;
            continue;
        }
        // A forward loop goes on at its start, frames 100 and 101; an alternating one turns back
        // from the end, frames 999 and 998.
        const uint32_t first = c.type == SampleLoop::Forward ? 100 : 999;
        const uint32_t second = c.type == SampleLoop::Forward ? 101 : 998;
        for (uint32_t ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ(guard[ch], data[2 * (first + 1) + ch]) << c.name;
            EXPECT_EQ(guard[2 + ch], data[2 * (second + 1) + ch]) << c.name;
        }
    }
}

TEST(MemorySample, InsertMovesFramesAndReports)
{
    auto sample = MakeSample<float>(1, 1000);
    ModificationLog log;
    sample->modified.Connect(&log, &ModificationLog::OnModified);
    const float before = Value(*sample, 0, 0);
    const float last = Value(*sample, 999, 0);
    std::vector<float> inserted(10, 0.25f);
    sample->Insert(0, inserted.data(), 10);
    EXPECT_EQ(sample->GetInfo().frames, 1010u);
    // The 10 new frames push old frame 0 to 10 and old frame 999 to 1009.
    EXPECT_EQ(Value(*sample, 10, 0), before);
    EXPECT_EQ(Value(*sample, 1009, 0), last);
    EXPECT_EQ(Value(*sample, 3, 0), 0.25f);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].kind, 1);
    EXPECT_EQ(log.seen[0].start, 0u);
    EXPECT_EQ(log.seen[0].count, 10u);
    EXPECT_EQ(log.seen[0].frameCount, 1010u);
    EXPECT_TRUE(log.seen[0].inserted);
    // The playback end moves along with the new length.
    EXPECT_EQ(sample->GetInfo().playbackOptions.stop, 1010);

    // A position equal to the frame count is valid and appends: the new frames are 1010 to 1019.
    sample->Insert(1010, inserted.data(), 10);
    EXPECT_EQ(Value(*sample, 10, 0), before);
    EXPECT_EQ(Value(*sample, 1019, 0), 0.25f);
}

TEST(MemorySample, RemoveShrinksAndReports)
{
    auto sample = MakeSample<short>(2, 1000);
    ModificationLog log;
    sample->modified.Connect(&log, &ModificationLog::OnModified);
    const float kept = Value(*sample, 600, 1);
    // The second argument is an end, not a count, and is itself excluded: frames 100 to 199 go,
    // and old frame 600 becomes 500. The report carries the count, 100.
    sample->Remove(100, 200);
    EXPECT_EQ(sample->GetInfo().frames, 900u);
    EXPECT_EQ(Value(*sample, 500, 1), kept);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].start, 100u);
    EXPECT_EQ(log.seen[0].count, 100u);
    EXPECT_EQ(log.seen[0].frameCount, 900u);
    EXPECT_FALSE(log.seen[0].inserted);

    // Removing the whole range is allowed and leaves a sample of 0 frames.
    sample->Remove(0, 900);
    EXPECT_EQ(sample->GetInfo().frames, 0u);
}

TEST(MemorySample, CopyToSampleTakesTheRangeWithoutLoop)
{
    vyr::SamplePlaybackOptions options(0, 1000);
    options.loopEnabled = true;
    options.loop = SampleLoop(SampleLoop::Forward, 10, 100);
    auto sample = MakeSample<float>(2, 1000, &options);
    MemorySample* copy = nullptr;
    sample->CopyToSample(100, 300, copy);
    // The new sample comes back through the pointer argument and belongs to the caller, so it is
    // put in a unique_ptr at once.
    std::unique_ptr<MemorySample> owned(copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetInfo().frames, 200u);
    EXPECT_FALSE(copy->GetInfo().playbackOptions.loopEnabled);
    float value = 0.0f;
    copy->GetValue(0, 1, value);
    EXPECT_EQ(value, Value(*sample, 100, 1));

    MemorySample* cut = nullptr;
    // Cutting also removes the range from the source, which is why both hold 500 frames
    // afterwards.
    sample->CutToSample(0, 500, cut);
    std::unique_ptr<MemorySample> ownedCut(cut);
    EXPECT_EQ(sample->GetInfo().frames, 500u);
    EXPECT_EQ(cut->GetInfo().frames, 500u);
}

TEST(MemorySample, MemorySizeCountsFramesOnly)
{
    // 2 channels x 262144 frames x 2 bytes are exactly 1048576 bytes; counting the three guard
    // frames would add 12 and break the equality.
    EXPECT_EQ(MakeSample<short>(2, 262144)->GetMemorySizeMB(), 1.0f);
    EXPECT_EQ(MakeSample<float>(2, 262144)->GetMemorySizeMB(), 2.0f);
}

TEST(MemorySample, PeaksOfAThreeHundredFrameSample)
{
    SampleInfo info(0, 1, 300, 32, 44100.0f);
    auto* data = static_cast<float*>(std::calloc(303, sizeof(float)));
    for (uint32_t f = 0; f < 300; ++f)
        data[f + 1] = f < 128 ? 0.5f : f < 256 ? -0.25f : 0.9f;
    MemorySampleImpl<float> sample(info, data);
    float maxima = 0.0f;
    float minima = 0.0f;
    sample.GetPeaks(0, &maxima, &minima);
    EXPECT_EQ(maxima, 0.5f);
    // A minimum of 0.5 shows that the first block does not start its running minimum from 0.
    EXPECT_EQ(minima, 0.5f);
    // Peaks are stored per 128 frames and interpolated between entries. Frame 64 is halfway, so
    // entries 0 and 1 weigh 0.5 each: maximum 0.25, minimum 0.25 - 0.125 = 0.125.
    sample.GetPeaks(64, &maxima, &minima);
    // Entry 1 holds the running values of frames 128-255, which start from 0 after the first block.
    EXPECT_FLOAT_EQ(maxima, 0.5f * 0.5f + 0.0f * 0.5f);
    EXPECT_FLOAT_EQ(minima, 0.5f * 0.5f + -0.25f * 0.5f);
    // Frames 256-299 form a partial block that is not stored.
    sample.GetPeaks(256, &maxima, &minima);
    EXPECT_EQ(maxima, 0.0f);
    EXPECT_EQ(minima, 0.0f);
}

TEST(MemorySample, InsertingAMonoSampleFillsEveryChannel)
{
    auto stereo = MakeSample<float>(2, 10);
    auto mono = MakeSample<short>(1, 5);
    mono->SetValue(2, 0, 0.75f);
    stereo->InsertSample(3, *mono);
    EXPECT_EQ(stereo->GetInfo().frames, 15u);
    // Frame 2 of the mono sample lands at 3 + 2 = 5, converted from 16 bits to float and copied to
    // both channels.
    EXPECT_EQ(Value(*stereo, 5, 0), 0.75f);
    EXPECT_EQ(Value(*stereo, 5, 1), 0.75f);
}

TEST(MemorySample, AnalysesAreHeldWeakly)
{
    auto sample = MakeSample<float>(1, 10);
    EXPECT_TRUE(sample->GetLoopAnalysis().expired());
    auto analysis = std::make_shared<vyr::Scoopex::Loop>();
    sample->SetLoopAnalysis(analysis);
    // The pointer from lock() is a temporary that ends with this statement, so the reset below
    // drops the last owner and the analysis expires.
    EXPECT_EQ(sample->GetLoopAnalysis().lock(), analysis);
    analysis.reset();
    EXPECT_TRUE(sample->GetLoopAnalysis().expired());
}

TEST(MemorySample, EditCommandsVisitTheirValueTypeAndReportInPlaceChanges)
{
    struct Doubler : vyr::SampleVisitor
    {
        int floatVisits = 0;
        int shortVisits = 0;
        void Visit(MemorySampleImpl<float>& sample) override
        {
            ++floatVisits;
            // Index channels is the first value after the guard frame: frame 0, channel 0.
            sample.GetData()[sample.GetInfo().channels] = 0.5f;
        }
        void Visit(MemorySampleImpl<short>&) override { ++shortVisits; }
    };
    auto sample = MakeSample<float>(1, 10);
    ModificationLog log;
    sample->modified.Connect(&log, &ModificationLog::OnModified);
    Doubler doubler;
    // Accept picks the Visit overload for the stored type and sends the report itself, since
    // writing through GetData does not. Kind 0 with frameCount 0 marks a change in place, whereas
    // Insert reports kind 1 and the new length.
    sample->Accept(doubler);
    EXPECT_EQ(doubler.floatVisits, 1);
    EXPECT_EQ(doubler.shortVisits, 0);
    EXPECT_EQ(Value(*sample, 0, 0), 0.5f);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].kind, 0);
    EXPECT_EQ(log.seen[0].frameCount, 0u);
    // Plain writes change values without a report.
    sample->SetValue(1, 0, 0.25f);
    EXPECT_EQ(log.seen.size(), 1u);
}
