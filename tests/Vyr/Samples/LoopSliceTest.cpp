// Slices of a loop as samples of their own: "<slice>?<loop file>" renders one slice through the slice player
// at the loop's natural tempo into a 16-bit sample, and the slices of one loop share one loaded, analysed
// source that goes with the last of them.
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"
#include "Vyr/Samples/LoopSliceCache.h"
#include "Vyr/Samples/LoopSliceRender.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleFixtures.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Samples/VolumeSampleReaders.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace vyr;
using namespace vyr::test;

namespace
{
constexpr uint32_t kBurstRate = 48000;
constexpr uint32_t kBurstFrames = 12000;

/** Decaying bursts kBurstFrames apart, burst k at (k + 1) x baseHertz, in every channel. */
std::vector<int16_t> Bursts(uint32_t count, uint32_t channels, double baseHertz)
{
    std::vector<int16_t> values(std::size_t{count} * kBurstFrames * channels);
    for (std::size_t n = 0; n < std::size_t{count} * kBurstFrames; ++n)
    {
        const double hertz = baseHertz * static_cast<double>(n / kBurstFrames + 1);
        const double t = static_cast<double>(n % kBurstFrames);
        const auto value = static_cast<int16_t>(
            std::lround(16384.0 * std::exp(-t / 4000.0) * std::sin(2.0 * M_PI * hertz * t / kBurstRate)));
        for (uint32_t c = 0; c < channels; ++c)
            values[n * channels + c] = value;
    }
    return values;
}

/** The loop library's own cut of a file: the slice table a slice name indexes. */
std::vector<Scoopex::Slice> SlicesOf(const std::string& file)
{
    const std::shared_ptr<SampleReader> reader = Path(file.c_str()).CreateSampleReader();
    const std::unique_ptr<MemorySample> whole(reader->LoadIntoMemory());
    const Scoopex::Loop loop(whole.get(), false);
    return loop.slices;
}

/** Zero crossings upwards per second over frames [from, to) of channel 0. */
double CrossingHertz(const MemorySample& sample, uint32_t from, uint32_t to)
{
    int crossings = 0;
    float before = 0.0f;
    sample.GetValue(from, 0, before);
    for (uint32_t n = from + 1; n < to; ++n)
    {
        float now = 0.0f;
        sample.GetValue(n, 0, now);
        crossings += before < 0.0f && now >= 0.0f ? 1 : 0;
        before = now;
    }
    return crossings * static_cast<double>(sample.GetInfo().sampleRate) / (to - from);
}

class LoopSlices : public ::testing::Test
{
  protected:
    LoopSlices() { InstallVolumeSampleReaders(); }

    std::string WriteLoop(const std::string& name, uint32_t channels = 1, double baseHertz = 300.0)
    {
        const std::vector<int16_t> values = Bursts(4, channels, baseHertz);
        return WriteFile(folder_.File(name), BuildWav(channels, 4 * kBurstFrames, kBurstRate, values, {}));
    }

    SampleRef* Slice(const std::string& name)
    {
        return SampleRef::Acquire(Path(folder_.File(name).c_str()), SampleRef::kInMemory);
    }

    ScratchFolder folder_;
    std::shared_ptr<NativeFS> root_ = std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk);
    ScopedMount mount_{root_};
};
} // namespace

TEST_F(LoopSlices, SliceThreeIsRenderedAs16BitFramesAsLongAsItsGate)
{
    const std::string file = WriteLoop("loop.wav");
    const std::vector<Scoopex::Slice> slices = SlicesOf(file);
    ASSERT_EQ(slices.size(), 4u);
    const Scoopex::Slice& third = slices[3];

    SampleRef* slice = Slice("3?loop.wav");
    ASSERT_TRUE(slice->IsLoaded());
    MemorySample* sample = slice->GetMemorySample();
    ASSERT_NE(sample, nullptr);
    const SampleInfo& info = sample->GetInfo();
    EXPECT_EQ(info.format, SampleInfo::FormatWav);
    EXPECT_EQ(info.bitsPerSample, 16u);
    EXPECT_EQ(info.channels, 1u);
    EXPECT_EQ(info.sampleRate, 48000.0f);
    // At its natural tempo the gate lasts as long as the slice: fade in, sustain and release.
    EXPECT_EQ(info.frames,
              static_cast<uint32_t>(third.fadeInFrames + third.gateSustainFrames + third.fadeOutFrames));
    EXPECT_NEAR(static_cast<double>(info.frames), static_cast<double>(third.length), 1.0);
    EXPECT_NEAR(CrossingHertz(*sample, 0, info.frames / 2), 1200.0, 20.0);

    // Past the fade in, the source's own values at unit gain, truncated to 16 bits.
    const std::shared_ptr<SampleReader> reader = Path(file.c_str()).CreateSampleReader();
    const std::unique_ptr<MemorySample> whole(reader->LoadIntoMemory());
    for (uint32_t n = 200; n < 2000; ++n)
    {
        float source = 0.0f;
        float rendered = 0.0f;
        whole->GetValue(third.start + n, 0, source);
        sample->GetValue(n, 0, rendered);
        ASSERT_NEAR(rendered, source, 1.5f / 32768.0f) << n;
    }
    SampleRef::Release(slice, SampleRef::kInMemory);
}

TEST_F(LoopSlices, SliceNumbersAreDecimalTextBeforeTheMark)
{
    WriteLoop("loop.wav");
    SampleRef* first = Slice("0?loop.wav");
    ASSERT_TRUE(first->IsLoaded());
    const uint32_t frames = first->GetInfo().frames;

    struct Case
    {
        const char* name;
        bool loaded;
    };
    // No number, or text that is not one, is slice 0; a number at or past the slice count loads nothing.
    for (const Case& c : {Case{"?loop.wav", true}, Case{"x?loop.wav", true}, Case{"4?loop.wav", false},
                          Case{"4000000000?loop.wav", false}, Case{"1?missing.wav", false}})
    {
        SampleRef* slice = Slice(c.name);
        EXPECT_EQ(slice->IsLoaded(), c.loaded) << c.name;
        if (c.loaded && slice->IsLoaded())
        {
            ASSERT_EQ(slice->GetInfo().frames, frames) << c.name;
            for (uint32_t n = 0; n < frames; n += 97)
            {
                float a = 0.0f;
                float b = 0.0f;
                first->GetMemorySample()->GetValue(n, 0, a);
                slice->GetMemorySample()->GetValue(n, 0, b);
                ASSERT_EQ(a, b) << c.name << " " << n;
            }
        }
        SampleRef::Release(slice, SampleRef::kInMemory);
    }
    SampleRef::Release(first, SampleRef::kInMemory);
    EXPECT_EQ(LoopSliceCache::Instance().GetSource(), nullptr);
}

TEST_F(LoopSlices, SlicesShareOneSourceAndItsAnalysisUntilTheLastGoes)
{
    const std::string file = WriteLoop("loop.wav");
    const Path source(file.c_str());
    const LoopSliceCache::Counts before = LoopSliceCache::Instance().GetCounts();

    SampleRef* one = Slice("1?loop.wav");
    SampleRef* two = Slice("2?loop.wav");
    ASSERT_TRUE(one->IsLoaded());
    ASSERT_TRUE(two->IsLoaded());
    const LoopSliceCache::Counts after = LoopSliceCache::Instance().GetCounts();
    EXPECT_EQ(after.sourceLoads - before.sourceLoads, 1u);
    EXPECT_EQ(after.analyses - before.analyses, 1u);
    SampleRef* held = SampleRef::FindPooled(source);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetMemoryUsers(), 1);
    EXPECT_FALSE(held->GetMemorySample()->GetLoopAnalysis().expired())
        << "the analysis lives with its slices";

    SampleRef::Release(one, SampleRef::kInMemory);
    EXPECT_EQ(SampleRef::FindPooled(source), held);
    SampleRef::Release(two, SampleRef::kInMemory);
    EXPECT_EQ(SampleRef::FindPooled(source), nullptr);
    EXPECT_EQ(LoopSliceCache::Instance().GetSource(), nullptr);
    EXPECT_EQ(root_->GetUseCount(), 0);

    // A later slice loads and analyses the source anew.
    SampleRef* again = Slice("3?loop.wav");
    EXPECT_TRUE(again->IsLoaded());
    EXPECT_EQ(LoopSliceCache::Instance().GetCounts().sourceLoads - after.sourceLoads, 1u);
    SampleRef::Release(again, SampleRef::kInMemory);
}

TEST_F(LoopSlices, ALoopOfTheSameNameInAnotherFolderIsAnotherSource)
{
    WriteLoop("a/loop.wav", 1, 300.0);
    WriteLoop("b/loop.wav", 1, 500.0);
    SampleRef* first = Slice("a/0?loop.wav");
    SampleRef* second = Slice("b/0?loop.wav");
    ASSERT_TRUE(first->IsLoaded());
    ASSERT_TRUE(second->IsLoaded());
    const uint32_t half = second->GetInfo().frames / 2;
    EXPECT_NEAR(CrossingHertz(*first->GetMemorySample(), 0, half), 300.0, 15.0);
    EXPECT_NEAR(CrossingHertz(*second->GetMemorySample(), 0, half), 500.0, 15.0);
    // The second source replaced the first; both slices keep the record until the last goes.
    EXPECT_EQ(SampleRef::FindPooled(Path(folder_.File("a/loop.wav").c_str())), nullptr);
    SampleRef::Release(second, SampleRef::kInMemory);
    EXPECT_NE(LoopSliceCache::Instance().GetSource(), nullptr);
    SampleRef::Release(first, SampleRef::kInMemory);
    EXPECT_EQ(LoopSliceCache::Instance().GetSource(), nullptr);
}

TEST_F(LoopSlices, AStereoSliceKeepsBothChannelsAndItsGuardFrames)
{
    WriteLoop("stereo.wav", 2);
    SampleRef* slice = Slice("1?stereo.wav");
    ASSERT_TRUE(slice->IsLoaded());
    MemorySample* sample = slice->GetMemorySample();
    const uint32_t frames = sample->GetInfo().frames;
    EXPECT_EQ(sample->GetInfo().channels, 2u);
    EXPECT_FLOAT_EQ(sample->GetMemorySizeMB(), 2.0f * frames * 2 / 1048576.0f);
    // Interleaved after one guard frame, both channels alike as in the source, up to the last frame (the
    // sanitizer build checks the guard frames past it, which the sample writes).
    const auto* raw = static_cast<const int16_t*>(sample->GetRawData());
    int nonZero = 0;
    for (uint32_t n = 0; n < frames; ++n)
    {
        ASSERT_EQ(raw[(n + 1) * 2], raw[(n + 1) * 2 + 1]) << n;
        nonZero += raw[(n + 1) * 2] != 0 ? 1 : 0;
    }
    EXPECT_GT(nonZero, static_cast<int>(frames / 2));
    SampleRef::Release(slice, SampleRef::kInMemory);
}

TEST_F(LoopSlices, FullScaleValuesSaturateAt16BitLimits)
{
    struct Case
    {
        float level;
        int16_t expected;
    };
    for (const Case& c : {Case{1.0f, 32767}, Case{-1.0f, -32768}, Case{1.5f, 32767}, Case{-2.0f, -32768},
                          Case{0.5f, 16383}, Case{-0.5f, -16383}})
    {
        // A float loop: a burst, then a slice held at the level.
        std::vector<float> frames(2 * kBurstFrames, c.level);
        for (uint32_t n = 0; n < kBurstFrames; ++n)
            frames[n] =
                0.5f * std::exp(-static_cast<float>(n) / 2000.0f) *
                std::sin(2.0f * static_cast<float>(M_PI) * 300.0f * static_cast<float>(n) / kBurstRate);
        const std::string name = "level" + std::to_string(c.expected) + std::to_string(c.level) + ".wav";
        WriteFile(folder_.File(name), WriteSoundFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, kBurstRate, frames));
        const std::vector<Scoopex::Slice> slices = SlicesOf(folder_.File(name));
        ASSERT_GE(slices.size(), 2u) << c.level;
        ASSERT_NEAR(static_cast<double>(slices[1].start), kBurstFrames, 200.0) << c.level;

        SampleRef* slice = Slice("1?" + name);
        ASSERT_TRUE(slice->IsLoaded()) << c.level;
        const auto* raw = static_cast<const int16_t*>(slice->GetMemorySample()->GetRawData());
        // Inside the gate's sustain, after the guard frame.
        const uint32_t frame = kBurstFrames - slices[1].start + 1000;
        EXPECT_EQ(raw[frame + 1], c.expected) << c.level;
        SampleRef::Release(slice, SampleRef::kInMemory);
    }
    EXPECT_EQ(SliceValueToInt16(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(SliceValueToInt16(-std::numeric_limits<float>::infinity()), -32768);
}

TEST_F(LoopSlices, ASliceAskedForStreamedIsAnOrdinaryFileName)
{
    WriteLoop("loop.wav");
    SampleRef* slice = SampleRef::Acquire(Path(folder_.File("1?loop.wav").c_str()), SampleRef::kStreamed);
    // Without a streaming engine the load is made in memory, and renders the slice.
    EXPECT_TRUE(slice->IsLoaded());
    SampleRef::Release(slice, SampleRef::kStreamed);
    EXPECT_EQ(LoopSliceCache::Instance().GetSource(), nullptr);
}

TEST_F(LoopSlices, ASliceOfASliceLoadsNothing)
{
    WriteLoop("loop.wav");
    // "?????" is the sample path of a document that names none; "1?2?loop.wav" a slice of a slice.
    for (const std::string name : {std::string("?????"), std::string("1?2?loop.wav")})
    {
        SampleRef* slice = SampleRef::Acquire(Path(folder_.File(name.c_str()).c_str()), SampleRef::kInMemory);
        EXPECT_FALSE(slice->IsLoaded()) << name;
        SampleRef::Release(slice, SampleRef::kInMemory);
    }
    EXPECT_EQ(LoopSliceCache::Instance().GetSource(), nullptr);
}

TEST_F(LoopSlices, ASliceClaimingMoreFramesThanItsSourceRendersNoLongerThanTheSource)
{
    const std::string file = WriteLoop("loop.wav");
    const std::shared_ptr<SampleReader> reader = Path(file.c_str()).CreateSampleReader();
    const std::unique_ptr<MemorySample> whole(reader->LoadIntoMemory());
    Scoopex::Loop loop(whole.get(), false);
    ASSERT_EQ(loop.slices.size(), 4u);
    // A slice table whose last entry runs far past the sample, as damaged loop data could make it.
    loop.slices[3].length = 2000000000u;
    loop.RefreshSlices();
    const std::unique_ptr<MemorySampleImpl<short>> slice(RenderSliceSample(loop, 3));
    ASSERT_NE(slice, nullptr);
    EXPECT_LE(slice->GetInfo().frames, whole->GetInfo().frames + 96u)
        << "the source's frames and the gate's 2 ms";
    // The player refuses a slice outside the sample: silence.
    const auto* raw = static_cast<const int16_t*>(slice->GetRawData());
    for (uint32_t n = 0; n < slice->GetInfo().frames; n += 101)
        ASSERT_EQ(raw[n + 1], 0) << n;
    EXPECT_EQ(RenderSliceSample(loop, 4), nullptr) << "no such slice";
}
