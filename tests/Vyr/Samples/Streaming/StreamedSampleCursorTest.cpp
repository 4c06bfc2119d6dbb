// The streaming cursor over a running engine: its ring of head and look-ahead requests, reads across block
// edges, forward and alternating loops through the loop bridge, late blocks, whole-sample reads, and reads
// that allocate nothing once the cursor is built.
#include "Vyr/Samples/Streaming/StreamingFixture.h"

#include "Vyr/Samples/SamplePlaybackOptions.h"
#include "Vyr/Samples/Streaming/SampleDataBlock.h"
#include "Vyr/Samples/Streaming/StreamedSampleCursor.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"
#include "Vyr/Utils/MemoryPool.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using vyr::BlockRequestRef;
using vyr::MemoryPool;
using vyr::Path;
using vyr::SampleLoop;
using vyr::SamplePlaybackOptions;
using vyr::StreamedSampleCursor;
using vyr::StreamedSamplePreload;

/** Frame f, channel c of the cursor tests' files: (f x channels + c + 1) mod 32000, as a float. */
float CursorValue(std::uint64_t frame, std::uint32_t channel, std::uint32_t channels)
{
    return static_cast<float>((frame * channels + channel + 1) % 32000) / 32768.0f;
}

class StreamedSampleCursorTest : public vyr::test::StreamingTest
{
  protected:
    /** A 16-bit file of CursorValue frames, streamed, with a preload built for the options. */
    void Open(const char* name, std::uint32_t channels, std::uint32_t frames, std::uint32_t rate = 44100)
    {
        std::vector<std::int16_t> values(static_cast<std::size_t>(frames) * channels);
        for (std::uint32_t f = 0; f < frames; ++f)
            for (std::uint32_t c = 0; c < channels; ++c)
                values[static_cast<std::size_t>(f) * channels + c] =
                    static_cast<std::int16_t>((static_cast<std::uint64_t>(f) * channels + c + 1) % 32000);
        vyr::test::WriteFile(folder_.File(name), vyr::test::BuildWav(channels, frames, rate, values, {}));
        sample = Stream(Path(folder_.File(name).c_str()));
        ASSERT_NE(sample, nullptr);
        channelCount = channels;
        preload = std::make_unique<StreamedSamplePreload>(sample);
    }

    std::unique_ptr<StreamedSampleCursor> MakeCursor(bool streaming = true)
    {
        preload->Build(options, streaming);
        preload->WaitUntilLoaded();
        auto cursor = std::make_unique<StreamedSampleCursor>(&pool, sample, &options, preload->GetRequests(),
                                                             streaming, false);
        WaitUntilIdle();
        return cursor;
    }

    /** Reads count frames into the buffers (resized); returns the frames produced. */
    std::uint64_t Read(StreamedSampleCursor& cursor, double& position, double& step, std::uint32_t count,
                       int interpolation = 1)
    {
        for (auto& buffer : buffers)
            buffer.assign(count, -9.0f);
        std::array<float*, 2> pointers{buffers[0].data(), buffers[1].data()};
        return cursor.Read(pointers.data(), position, count, step, false, interpolation);
    }

    std::shared_ptr<vyr::StreamedSample> sample;
    std::unique_ptr<StreamedSamplePreload> preload;
    SamplePlaybackOptions options;
    MemoryPool pool{64 * 1024};
    std::array<std::vector<float>, 2> buffers;
    std::uint32_t channelCount = 1;
};

TEST_F(StreamedSampleCursorTest, TheRingHoldsTheHeadAndTheLookAhead)
{
    // Stereo 16-bit at 44.1 kHz: 4096-frame blocks; preset 2 preloads 5 and looks 7 ahead.
    Engine().SetPreset(2);
    Open("ring.wav", 2, 100000);
    auto cursor = MakeCursor();
    ASSERT_TRUE(cursor->IsValid());
    EXPECT_EQ(cursor->GetRingCapacity(), 12u);
    EXPECT_EQ(cursor->GetRingSize(), 12u);
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(cursor->GetRingPosition(i), i * 4096);

    // Reaching block 1 moves block 0's request to the back, asking for block 12.
    double position = 4000.0;
    double step = 1.0;
    ASSERT_EQ(Read(*cursor, position, step, 200), 200u);
    EXPECT_EQ(position, 4200.0);
    EXPECT_EQ(cursor->GetRingPosition(0), 4096u);
    EXPECT_EQ(cursor->GetRingPosition(11), 12u * 4096u);
    for (std::uint32_t i = 0; i < 200; ++i)
        for (std::uint32_t c = 0; c < 2; ++c)
            ASSERT_EQ(buffers[c][i], CursorValue(4000 + i, c, 2)) << i;
}

TEST_F(StreamedSampleCursorTest, HalfStepsCrossTheBlockEdge)
{
    Open("half.wav", 1, 20000);
    auto cursor = MakeCursor();
    double position = 8191.5;
    double step = 0.5;
    ASSERT_EQ(Read(*cursor, position, step, 6), 6u);
    for (std::uint32_t i = 0; i < 6; ++i)
    {
        const double p = 8191.5 + 0.5 * i;
        const auto k = static_cast<std::uint64_t>(std::floor(p));
        const float f = static_cast<float>(p - static_cast<double>(k));
        const float expected = CursorValue(k, 0, 1) + (CursorValue(k + 1, 0, 1) - CursorValue(k, 0, 1)) * f;
        EXPECT_NEAR(buffers[0][i], expected, 1e-6f) << i;
    }
    EXPECT_EQ(position, 8194.5);
}

TEST_F(StreamedSampleCursorTest, ForwardLoopWrapsThroughTheBridge)
{
    Open("loop.wav", 1, 20000);
    options.loopEnabled = true;
    options.loop = SampleLoop(SampleLoop::Forward, 1000, 5000);
    auto cursor = MakeCursor();
    double position = 4990.0;
    double step = 1.0;
    ASSERT_EQ(Read(*cursor, position, step, 20), 20u);
    EXPECT_EQ(buffers[0][9], CursorValue(4999, 0, 1));
    EXPECT_EQ(buffers[0][10], CursorValue(1000, 0, 1)) << "position 5000 becomes 1000";
    EXPECT_EQ(position, 1010.0);

    // At 0.75, positions from 4997 to the end and from 1000 to 1002 come from the bridge: the frame after
    // 4999 is 1000.
    auto fractional = MakeCursor();
    position = 4996.0;
    step = 0.75;
    ASSERT_EQ(Read(*fractional, position, step, 12), 12u);
    for (std::uint32_t i = 0; i < 12; ++i)
    {
        double p = 4996.0 + 0.75 * i;
        if (p >= 5000.0)
            p -= 4000.0;
        const auto k = static_cast<std::uint64_t>(std::floor(p));
        const std::uint64_t next = k + 1 == 5000 ? 1000 : k + 1;
        const float f = static_cast<float>(p - static_cast<double>(k));
        const float expected = CursorValue(k, 0, 1) + (CursorValue(next, 0, 1) - CursorValue(k, 0, 1)) * f;
        EXPECT_NEAR(buffers[0][i], expected, 1e-6f) << i;
    }
}

TEST_F(StreamedSampleCursorTest, AlternatingLoopPlaysItsLastFrameTwice)
{
    Open("alternate.wav", 1, 20000);
    options.loopEnabled = true;
    options.loop = SampleLoop(SampleLoop::Alternate, 1000, 5000);
    auto cursor = MakeCursor();
    double position = 4997.0;
    double step = 1.0;
    ASSERT_EQ(Read(*cursor, position, step, 6), 6u);
    const std::uint64_t frames[] = {4997, 4998, 4999, 4999, 4998, 4997};
    for (std::uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(buffers[0][i], CursorValue(frames[i], 0, 1)) << i;
    EXPECT_EQ(step, -1.0);
}

TEST_F(StreamedSampleCursorTest, StoredLoopsThatCannotPlayReadAsNoLoop)
{
    Open("badloop.wav", 1, 9000);
    options.loopEnabled = true;
    for (const SampleLoop& loop : {SampleLoop(SampleLoop::Forward, 5000, 1000), SampleLoop(SampleLoop::Alternate, 3000, 3000),
                                   SampleLoop(static_cast<SampleLoop::Type>(9), 1000, 5000)})
    {
        options.loop = loop;
        auto cursor = MakeCursor();
        double position = 8990.0;
        double step = 1.0;
        EXPECT_EQ(Read(*cursor, position, step, 50), 10u) << "plays to the end and stops";
    }
}

TEST_F(StreamedSampleCursorTest, AOneShotIsSpentOnceItsRangeIsPlayedAndThenReadsNothing)
{
    Open("spent.wav", 1, 9000);
    for (const std::int32_t stop : {0, 6000})
    {
        options.stop = stop;
        const double end = stop == 0 ? 9000.0 : 6000.0;
        auto cursor = MakeCursor();
        double position = end - 10.0;
        double step = 1.0;
        EXPECT_FALSE(cursor->IsSpentAt(position, step)) << stop;
        EXPECT_EQ(Read(*cursor, position, step, 50), 10u) << stop;
        EXPECT_TRUE(cursor->IsSpentAt(position, step)) << stop;
        const double reached = position;
        EXPECT_EQ(Read(*cursor, position, step, 50), 0u) << stop;
        EXPECT_EQ(position, reached) << stop;
        // Backward from the end still has the range ahead of it.
        EXPECT_FALSE(cursor->IsSpentAt(end, -1.0)) << stop;
    }
    // A loop is never spent, at its end or past it.
    options.stop = 0;
    options.loopEnabled = true;
    options.loop = SampleLoop(SampleLoop::Forward, 1000, 5000);
    auto looping = MakeCursor();
    EXPECT_FALSE(looping->IsSpentAt(9000.0, 1.0));
    EXPECT_FALSE(looping->IsSpentAt(5000.0, 1.0));
}

TEST_F(StreamedSampleCursorTest, APendingBlockCountsLateWithoutWaiting)
{
    Open("late.wav", 1, 200000);
    auto cursor = MakeCursor();
    // Everything asked for has arrived; a jump far ahead of the ring reaches a block nobody asked for yet.
    const std::uint64_t before = Engine().GetLateBlockCount();
    double position = 100.0;
    double step = 1.0;
    ASSERT_EQ(Read(*cursor, position, step, 64), 64u);
    position = 150000.0;
    EXPECT_EQ(Read(*cursor, position, step, 64), 0u);
    EXPECT_EQ(Engine().GetLateBlockCount(), before + 1);
    EXPECT_EQ(position, 150000.0);
}

/** Voice-sized reads take the front block without the general walk unless they reach an edge; reads of
    thousands of frames cross the block edges and the loop in almost every call. Both must play the same
    frames (the positions differ only by rounding, far below a frame's step between values). */
struct SplitCase
{
    const char* name;
    std::uint32_t channels;
    bool looping;
    double step;
};

class StreamedSampleCursorSplits : public StreamedSampleCursorTest,
                                   public ::testing::WithParamInterface<SplitCase>
{
};

TEST_P(StreamedSampleCursorSplits, BlockSizedReadsMatchReadsAcrossTheEdges)
{
    const SplitCase& test = GetParam();
    Open("split.wav", test.channels, 30000);
    options.loopEnabled = test.looping;
    options.loop = SampleLoop(SampleLoop::Forward, 1000, 20000);
    constexpr std::uint32_t kTotal = 24000;
    auto play = [&](std::uint32_t call)
    {
        auto cursor = MakeCursor();
        std::vector<std::vector<float>> out(test.channels, std::vector<float>(kTotal, -9.0f));
        double position = 10.25;
        double step = test.step;
        std::uint32_t done = 0;
        while (done < kTotal)
        {
            const std::uint32_t count = std::min(call, kTotal - done);
            std::array<float*, 2> pointers{out[0].data() + done, out[test.channels - 1].data() + done};
            const auto produced = cursor->Read(pointers.data(), position, count, step, true, 1);
            done += static_cast<std::uint32_t>(produced);
            if (produced < count)
                break;
        }
        out.resize(test.channels);
        return std::make_pair(done, out);
    };
    const auto [blockDone, blocks] = play(128);
    const auto [longDone, long_] = play(3001);
    ASSERT_EQ(blockDone, longDone);
    EXPECT_EQ(blockDone,
              test.looping ? kTotal : static_cast<std::uint32_t>(std::ceil((30000 - 10.25) / test.step)));
    for (std::uint32_t c = 0; c < test.channels; ++c)
        for (std::uint32_t i = 0; i < blockDone; ++i)
            ASSERT_NEAR(blocks[c][i], long_[c][i], 2e-6f) << "channel " << c << ", frame " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamedSampleCursorSplits,
    ::testing::Values(SplitCase{"MonoLoop", 1, true, 1.37}, SplitCase{"MonoToTheEnd", 1, false, 1.61},
                      SplitCase{"StereoLoop", 2, true, 2.3}, SplitCase{"MonoSlowLoop", 1, true, 0.61}),
    [](const ::testing::TestParamInfo<SplitCase>& param) { return std::string(param.param.name); });

TEST_F(StreamedSampleCursorTest, WholeSampleCursorFindsItsBlockDirectly)
{
    Open("whole.wav", 1, 140000);
    sample->SetBlockFrames(65536);
    preload = std::make_unique<StreamedSamplePreload>(sample);
    auto cursor = MakeCursor(false);
    EXPECT_EQ(cursor->GetRingSize(), 3u);
    double position = 70000.0;
    double step = 1.0;
    ASSERT_EQ(Read(*cursor, position, step, 4), 4u);
    EXPECT_EQ(buffers[0][0], CursorValue(70000, 0, 1));
}

TEST_F(StreamedSampleCursorTest, WholeSampleReadsAnywhereMatchAFreshCursor)
{
    // One cursor read at jumping positions, as a voice's grains read it: inside a block after a read found
    // it, across a block edge, backwards, up to the end. A fresh cursor's first read finds its block the
    // general way; both give the same frames and the same end.
    Open("anywhere.wav", 2, 140000);
    sample->SetBlockFrames(65536);
    preload = std::make_unique<StreamedSamplePreload>(sample);
    auto shared = MakeCursor(false);
    struct ReadCase
    {
        double position, step;
        std::uint32_t count;
    } reads[] = {{1000.25, 1.13, 128}, {2000.5, 0.87, 128}, {65500.75, 1.0, 128}, {70000.1, 1.61, 64},
                 {3000.0, -1.2, 128}, {66000.3, 1.0, 128}, {139950.2, 1.3, 128}, {10.6, 2.0, 32}};
    for (const ReadCase& r : reads)
    {
        double position = r.position, step = r.step;
        const std::uint64_t produced = Read(*shared, position, step, r.count, 2);
        const std::array<std::vector<float>, 2> once = buffers;
        auto fresh = MakeCursor(false);
        double freshPosition = r.position, freshStep = r.step;
        EXPECT_EQ(Read(*fresh, freshPosition, freshStep, r.count, 2), produced) << r.position;
        EXPECT_EQ(position, freshPosition) << r.position;
        EXPECT_EQ(buffers, once) << r.position;
    }
}

TEST_F(StreamedSampleCursorTest, ReadsAllocateNothing)
{
    Open("quiet.wav", 2, 200000);
    auto cursor = MakeCursor();
    double position = 0.0;
    double step = 1.0;
    std::array<std::vector<float>, 2> out{std::vector<float>(512), std::vector<float>(512)};
    std::array<float*, 2> pointers{out[0].data(), out[1].data()};
    std::uint64_t produced = 0;
    {
        vyr::test::ScopedAllocationCheck check;
        for (int block = 0; block < 40; ++block)
        {
            produced += cursor->Read(pointers.data(), position, 512, step, false, 1);
            WaitUntilIdle();
        }
    }
    EXPECT_EQ(produced, 40u * 512u);
}
TEST_F(StreamedSampleCursorTest, ACursorsEndReturnsItsWholeRingByOneCommandAndEveryBlockGoesBack)
{
    // A streaming cursor's ring goes back with its stream's unregistration, a whole-sample cursor's with one
    // release: not a command a request. Cursors of several threads end at once; afterwards no block is held
    // by a request that did not come back.
    Open("ends.wav", 2, 200000);
    struct EndCase
    {
        bool streaming;
        int threads;
    };
    for (const EndCase test : {EndCase{true, 1}, EndCase{false, 1}, EndCase{true, 4}, EndCase{false, 3}})
    {
        SCOPED_TRACE(::testing::Message() << (test.streaming ? "streaming" : "whole sample") << ", "
                                          << test.threads << " threads");
        preload->Build(options, test.streaming);
        preload->WaitUntilLoaded();
        {
            auto cursor = std::make_unique<StreamedSampleCursor>(&pool, sample, &options, preload->GetRequests(),
                                                                 test.streaming, false);
            ASSERT_TRUE(cursor->IsValid());
            WaitUntilIdle();
            ASSERT_GT(cursor->GetRingSize(), 2u);
            const std::uint64_t posted = Engine().GetPostedCommandCount();
            cursor.reset();
            EXPECT_EQ(Engine().GetPostedCommandCount() - posted, 1u) << "the ring went back a request at a time";
            WaitUntilIdle();
        }
        std::vector<std::thread> threads;
        for (int t = 0; t < test.threads; ++t)
            threads.emplace_back(
                [this, test, t]
                {
                    for (int round = 0; round < 20; ++round)
                    {
                        StreamedSampleCursor cursor(nullptr, sample, &options, preload->GetRequests(),
                                                    test.streaming, true);
                        std::array<std::vector<float>, 2> out{std::vector<float>(256), std::vector<float>(256)};
                        std::array<float*, 2> pointers{out[0].data(), out[1].data()};
                        double position = 3000.0 * (t + round);
                        double step = 1.5;
                        cursor.Read(pointers.data(), position, 256, step, true, 1);
                    }
                });
        for (std::thread& thread : threads)
            thread.join();
        WaitUntilIdle();
        preload = std::make_unique<StreamedSamplePreload>(sample);
        WaitUntilIdle();
        // The cache gives back what it holds; every other block was held by a request.
        Engine().SetCacheSize(StreamingEngine::kDefaultCacheSizeMB);
        WaitUntilIdle();
        EXPECT_EQ(Engine().GetLiveBlockCount(), 0u);
    }
}
} // namespace
