/*
 * Runs the streaming engine on sound files written for each test and compares the delivered blocks
 * with the known signal or with a separate reader. Requests, registrations and settings changes
 * are commands served by one streaming thread, so the tests wait until it is idle before they read
 * its counts. Where the order of commands matters, a closed gate holds that thread inside a read
 * while more commands queue up behind it. Streams follow one sequence: register, request blocks,
 * drop the requests, unregister, wait until idle. The engine's own start and end are tested
 * without the fixture.
 */
#include "StreamingFixture.h"

#include "Vyr/Samples/SamplePlaybackOptions.h"
#include "Vyr/Samples/Streaming/SampleDataBlock.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"
#include "Vyr/Samples/Streaming/StreamingClock.h"
#include "support/AllocationCounter.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

using namespace vyr;
using namespace vyr::test;

namespace
{
// For 16-bit interleaved blocks only; the cast does not check this. The pointer is indexed in
// values, so in stereo frame f of channel c is at f * 2 + c, and negative indexes reach the guard
// frames in front of the block.
const int16_t* Frames(const SampleDataBlock& block)
{
    return static_cast<const int16_t*>(block.GetInterleavedData());
}

// Returns as soon as the thread's presence matches, and gives up after 200 tries of 10 ms, about
// two seconds.
bool ThreadNamedWithin(const std::string& name, bool present)
{
    // The thread names itself once it runs, and JUCE detaches its threads: the task can outlive the thread
    // function by a moment.
    for (int tries = 0; tries < 200; ++tries)
    {
        if (ProcessHasThreadNamed(name) == present)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

/** How many of this process's open files are the file at path (Linux lists them in /proc/self/fd). */
std::size_t SharedReaderOpenFileCount(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
    {
        std::error_code linkError;
        // Descriptors can close between listing and reading, the listing's own among them. A
        // failed read_symlink returns an empty path, which would equal a target that canonical
        // could not resolve, so the error is tested as well. The comparison comes first because it
        // is what sets linkError.
        if (std::filesystem::read_symlink(entry.path(), linkError) == target && !linkError)
            ++count;
    }
    return count;
}

// The request must already hold a delivered block. The index uses the owner's block length, so it
// works for samples of any format.
uint64_t BlockIndex(const BlockRequestRef& request)
{
    return request->GetDelivered()->start / request->GetDelivered()->owner->GetBlockFrames();
}
} // namespace

TEST_F(StreamingTest, HeadPreloadReadsTheBlocksOfThePresetWithTheFileFramesAndLinkedGuards)
{
    const uint32_t frames = 50000;
    const std::vector<int16_t> ramp = Ramp(frames, 2);
    const std::shared_ptr<StreamedSample> sample = Stream(WriteRamp("long.wav", 2, frames));
    ASSERT_NE(sample, nullptr);
    ASSERT_EQ(sample->GetBlockFrames(), 4096u);
    ASSERT_EQ(Engine().GetPreset(), 2);

    StreamedSamplePreload preload(sample);
    // Passing true loads only the head, as long as the preset's preload time; passing false loads
    // the whole sample. The call only posts the reads, so the blocks may be examined only after
    // WaitUntilLoaded.
    preload.Build(SamplePlaybackOptions(0, static_cast<int32_t>(frames)), true);
    preload.WaitUntilLoaded();
    // ceil(0.4 x 44100 / 4096) = 5 blocks.
    ASSERT_EQ(preload.GetRequests().size(), 5u);
    for (std::size_t k = 0; k < 5; ++k)
    {
        const SampleDataBlock* block = preload.GetRequests()[k]->GetDelivered();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->start, k * 4096);
        EXPECT_EQ(block->frames, 4096u);
        // The ramp is interleaved stereo, so frame n starts at value 2n. The first left value and
        // the last right value together catch a block that is shifted or cut short.
        EXPECT_EQ(Frames(*block)[0], ramp[k * 4096 * 2]);
        EXPECT_EQ(Frames(*block)[4095 * 2 + 1], ramp[(k * 4096 + 4095) * 2 + 1]);
    }
    // Five blocks of 4096 frames at four bytes a frame are 81920 bytes, about 0.078 MiB. The guard
    // frames are not counted.
    EXPECT_FLOAT_EQ(preload.GetMemoryUsage(), 5 * 4096 * 4 / 1048576.0f);
    // Guard frames: the frames after block 0 are block 1's first; before block 1 are block 0's last two.
    const SampleDataBlock& first = *preload.GetRequests()[0]->GetDelivered();
    const SampleDataBlock& second = *preload.GetRequests()[1]->GetDelivered();
    // Values 4096 * 2 to 4098 * 2 + 1 are the three guard frames after the block. In front lie
    // two: index -1 is the right value of frame 4095, and -4 the left value of frame 4094.
    EXPECT_EQ(Frames(first)[4096 * 2], ramp[4096 * 2]);
    EXPECT_EQ(Frames(first)[4098 * 2 + 1], ramp[4098 * 2 + 1]);
    EXPECT_EQ(Frames(second)[-1], ramp[4095 * 2 + 1]);
    EXPECT_EQ(Frames(second)[-4], ramp[4094 * 2]);
    EXPECT_EQ(Frames(first)[-1], 0); // silence before the sample's first frame
    // Preload deadlines lie an hour ahead, one block's duration apart.
    const uint64_t step = preload.GetRequests()[1]->deadline - preload.GetRequests()[0]->deadline;
    // A block lasts about 92.88 ms at 44.1 kHz. The comparison is in nanoseconds and leaves 10
    // microseconds for rounding.
    EXPECT_NEAR(static_cast<double>(step), 4096.0 / 44100.0 * 1e9, 1e4);
    // Asking for 3000 s rather than the full 3600 leaves ten minutes for the time that has passed
    // since Build.
    EXPECT_GT(preload.GetRequests()[0]->deadline, StreamingClock::Now() + StreamingClock::SecondsToTicks(3000));
    WaitUntilIdle();
    EXPECT_EQ(Engine().GetOutstandingPreloadCount(), 0u);
}

TEST_F(StreamingTest, ABlockHoldsItsNeighboursGuardFramesWhenDeliveredInAnyOrderOfReads)
{
    // Voices read the guard frames around a block they hold while the streaming thread reads its neighbours:
    // the guard frames are right when the block arrives, and reading the neighbours later never writes them.
    const uint32_t length = 3 * 4096 + 1000;
    // The length is 13288 frames: three full blocks and a last one of 1000, so the file's end is
    // covered as well as its start.
    const std::vector<int16_t> ramp = Ramp(length, 2);
    // Outside the file the guard frames must be silence, so the last block's three frames after
    // 13287 are expected to be zero, just like the two before frame 0.
    auto expected = [&](int64_t frame, int64_t channel) -> int16_t {
        return frame < 0 || frame >= length ? int16_t{0}
                                            : ramp[static_cast<std::size_t>(frame * 2 + channel)];
    };

    struct Case
    {
        const char* name;
        const char* file;
        std::vector<uint64_t> order;
    };
    for (const Case& test :
         {Case{"in order", "forward.wav", {0, 1, 2, 3}}, Case{"backwards", "backward.wav", {3, 2, 1, 0}},
          Case{"middle first", "middle.wav", {2, 1, 3, 0}}})
    {
        SCOPED_TRACE(test.name);
        // A file of its own for each order: no block comes from the cache.
        const std::shared_ptr<StreamedSample> sample = Stream(WriteRamp(test.file, 2, length));
        ASSERT_EQ(sample->GetBlockFrames(), 4096u);
        const int32_t stream = Engine().RegisterStream(sample);
        std::vector<BlockRequestRef> held;
        std::atomic<bool> reading{true};
        std::atomic<std::size_t> published{0};
        std::atomic<int64_t> guardSum{0};
        // A voice's thread that keeps reading the guard frames of every block delivered so far.
        std::thread voice(
            [&]
            {
                int64_t sum = 0;
                while (reading.load())
                    for (std::size_t k = 0; k < published.load(); ++k)
                    {
                        const SampleDataBlock* block = held[k]->GetDelivered();
                        if (block == nullptr)
                            continue;
                        const int16_t* frames = Frames(*block);
                        const auto count = static_cast<int64_t>(block->frames);
                        // Two stereo frames before the block are four values, and three after it
                        // are six. These are the values that a late write by the streaming thread
                        // would touch.
                        for (int64_t value = -4; value < 0; ++value)
                            sum += frames[value];
                        for (int64_t value = count * 2; value < count * 2 + 6; ++value)
                            sum += frames[value];
                    }
                // Storing the sum gives the reads an effect, so they cannot be dropped as unused
                // work.
                guardSum.store(sum);
            });
        // The voice thread indexes this vector while it grows, so its elements must not move.
        // Reserving here is in time: published is still 0, and the thread reads no element until
        // it rises.
        held.reserve(test.order.size());
        for (const uint64_t index : test.order)
        {
            held.push_back(ReadPooled(sample, index * 4096, stream));
            // This must not be an ASSERT: returning from the test here would destroy a thread that
            // is still joinable, which ends the whole program.
            EXPECT_NE(held.back()->GetDelivered(), nullptr);
            // Raised only after the element is complete, so the voice thread never looks at a
            // request that is still being pushed.
            published.store(held.size());
        }
        reading.store(false);
        voice.join();
        for (const BlockRequestRef& request : held)
        {
            ASSERT_NE(request->GetDelivered(), nullptr);
            const SampleDataBlock& block = *request->GetDelivered();
            SCOPED_TRACE(block.start);
            EXPECT_EQ(block.frames, std::min<uint64_t>(4096, length - block.start));
            // The first block's head and the last block's tail count as linked too, although no
            // neighbour exists there: their guard frames are final as silence.
            EXPECT_TRUE(block.headLinked);
            EXPECT_TRUE(block.tailLinked);
            const auto start = static_cast<int64_t>(block.start);
            const auto count = static_cast<int64_t>(block.frames);
            // Goes over the two guard frames in front, the block itself and the three behind. For
            // the last block, frames 1000 to 1002 are the silence after the end.
            for (int64_t frame = -2; frame < count + 3; ++frame)
                for (int64_t channel = 0; channel < 2; ++channel)
                    ASSERT_EQ(Frames(block)[frame * 2 + channel], expected(start + frame, channel))
                        << "frame " << frame << " channel " << channel;
        }
        // Dropping the requests before unregistering, then waiting, leaves no command of this case
        // in the queue when the next one starts.
        held.clear();
        Engine().UnregisterStream(stream, StreamingClock::Now());
        WaitUntilIdle();
    }
}

TEST_F(StreamingTest, PreloadCountsFollowThePresetAndTheFormat)
{
    WriteFile(folder_.File("float.wav"),
              WriteSoundFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, std::vector<float>(2 * 60000, 0.25f)));
    WriteFile(folder_.File("mono.flac"),
              WriteSoundFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 48000, std::vector<float>(60000, 0.25f)));
    const std::shared_ptr<StreamedSample> pcm = Stream(WriteRamp("pcm.wav", 2, 60000));
    const std::shared_ptr<StreamedSample> floats = Stream(Path(folder_.File("float.wav").c_str()));
    const std::shared_ptr<StreamedSample> flac = Stream(Path(folder_.File("mono.flac").c_str()));
    ASSERT_TRUE(pcm && floats && flac);
    // Two channels of four-byte floats take eight bytes a frame, so 16 KiB hold 2048 frames, half
    // as many as in the 16-bit file.
    ASSERT_EQ(floats->GetBlockFrames(), 2048u);
    ASSERT_EQ(flac->GetBlockFrames(), 4096u);

    struct Case
    {
        int preset;
        std::size_t pcm, floats, flac;
    };
    // 16-bit 44.1 kHz blocks of 4096, float 48 kHz blocks of 2048, FLAC 48 kHz blocks of 4096; at least 2.
    const std::vector<Case> cases = {{0, 3, 5, 2}, {1, 4, 8, 3}, {2, 5, 10, 4}, {3, 7, 15, 4}, {7, 7, 15, 4}};
    // Preset 3 loads 0.6 s of the plain files: 26460 / 4096 rounds up to 7 blocks and 28800 / 2048
    // to 15. FLAC's 4 blocks match the shorter 0.3 s that GetPresetTimes gives with its flag set:
    // 14400 / 4096, rounded up. Preset 7 lies outside the table and counts like 3.
    for (const Case& c : cases)
    {
        // The preset must be set before Build, which takes the head's length from it. New preloads
        // are made for each preset for the same reason.
        Engine().SetPreset(c.preset);
        const SamplePlaybackOptions options(0, 60000);
        StreamedSamplePreload a(pcm), b(floats), f(flac);
        a.Build(options, true);
        b.Build(options, true);
        f.Build(options, true);
        // The number of requests is settled when Build returns, so it can be checked before any
        // block has arrived.
        EXPECT_EQ(a.GetRequests().size(), c.pcm) << "preset " << c.preset;
        EXPECT_EQ(b.GetRequests().size(), c.floats) << "preset " << c.preset;
        EXPECT_EQ(f.GetRequests().size(), c.flac) << "preset " << c.preset;
        a.WaitUntilLoaded();
        b.WaitUntilLoaded();
        f.WaitUntilLoaded();
        const SampleDataBlock* flacBlock = f.GetRequests()[1]->GetDelivered();
        ASSERT_NE(flacBlock, nullptr);
        EXPECT_EQ(flacBlock->is16Bit, flac->GetBits() == 16);
        EXPECT_EQ(flacBlock->frames, 4096u);
    }
}

TEST_F(StreamingTest, ShortSamplesReverseHeadsLoopsAndWholeSamplePreloads)
{
    const std::shared_ptr<StreamedSample> shortSample = Stream(WriteRamp("short.wav", 2, 1000));
    StreamedSamplePreload head(shortSample);
    head.Build(SamplePlaybackOptions(0, 1000), true);
    head.WaitUntilLoaded();
    // The sample ends within its first block, so there is just one request despite the usual
    // minimum of two.
    ASSERT_EQ(head.GetRequests().size(), 1u);
    EXPECT_EQ(head.GetRequests()[0]->GetDelivered()->frames, 1000u);
    EXPECT_TRUE(head.GetRequests()[0]->GetDelivered()->tailLinked);

    const std::shared_ptr<StreamedSample> sample = Stream(WriteRamp("ten.wav", 2, 10 * 4096));
    // The stop, 20490, lies in block 5 and the start in block 1. The head is loaded in the order
    // of play, so request k holds block 5 - k.
    SamplePlaybackOptions reverse(5000, 5 * 4096 + 10);
    reverse.playDirection = 1;
    StreamedSamplePreload backwards(sample);
    backwards.Build(reverse, true);
    backwards.WaitUntilLoaded();
    ASSERT_EQ(backwards.GetRequests().size(), 5u);
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_EQ(BlockIndex(backwards.GetRequests()[k]), 5 - k);

    SamplePlaybackOptions looped(0, 10 * 4096);
    looped.loopEnabled = true;
    // The loop covers blocks 0 and 1 only, so the head asks for them in turn. Several requests
    // then hold the same block, and each of them must still be delivered.
    looped.loop = SampleLoop(SampleLoop::Alternate, 0, 6000);
    StreamedSamplePreload alternating(sample);
    alternating.Build(looped, true);
    alternating.WaitUntilLoaded();
    for (std::size_t k = 0; k < alternating.GetRequests().size(); ++k)
        EXPECT_EQ(BlockIndex(alternating.GetRequests()[k]), k % 2);

    StreamedSamplePreload whole(sample);
    // All ten blocks are requested, not just the head, and their deadlines still rise by one
    // block's duration, so the streaming thread reads them in the order of play.
    whole.Build(SamplePlaybackOptions(0, 10 * 4096), false);
    whole.WaitUntilLoaded();
    ASSERT_EQ(whole.GetRequests().size(), 10u);
    for (std::size_t k = 0; k < 10; ++k)
    {
        EXPECT_EQ(BlockIndex(whole.GetRequests()[k]), k);
        if (k > 0)
        {
            EXPECT_NEAR(static_cast<double>(whole.GetRequests()[k]->deadline - whole.GetRequests()[k - 1]->deadline),
                        4096.0 / 44100.0 * 1e9, 1e4);
        }
    }
}

TEST_F(StreamingTest, TheSameBlockIsReadOnceThenSharedAndDestroyedPreloadHeadsAreNotCached)
{
    const std::shared_ptr<StreamedSample> sample = Stream(WriteRamp("shared.wav", 2, 50000));
    Engine().ResetStatistics();
    auto first = std::make_unique<StreamedSamplePreload>(sample);
    first->Build(SamplePlaybackOptions(0, 50000), true);
    first->WaitUntilLoaded();
    // The engine counts a hit after handing the block over: read the counts once it is idle.
    WaitUntilIdle();
    EXPECT_EQ(Engine().GetMissCount(), 5u);
    EXPECT_EQ(Engine().GetHitCount(), 0u);
    auto second = std::make_unique<StreamedSamplePreload>(sample);
    second->Build(SamplePlaybackOptions(0, 50000), true);
    second->WaitUntilLoaded();
    WaitUntilIdle();
    EXPECT_EQ(Engine().GetMissCount(), 5u);
    EXPECT_EQ(Engine().GetHitCount(), 5u);
    // Equal pointers show that both preloads hold one block in memory, not two copies with the
    // same frames.
    EXPECT_EQ(second->GetRequests()[2]->GetDelivered(), first->GetRequests()[2]->GetDelivered());

    // A preload's head goes back with discard set: once nobody holds it, it is freed rather than cached.
    first.reset();
    WaitUntilIdle();
    // The second preload still holds the five blocks. Letting go with discard set must not free a
    // block that somebody else uses.
    EXPECT_EQ(Engine().GetLiveBlockCount(), 5u);
    second.reset();
    WaitUntilIdle();
    EXPECT_EQ(Engine().GetCachedBlockCount(), 0u);
    EXPECT_EQ(Engine().GetLiveBlockCount(), 0u);
}

TEST_F(StreamingTest, ReleasedBlocksAreCachedAndAHitTakesThemBack)
{
    const std::shared_ptr<StreamedSample> sample = Stream(WriteRamp("cache.wav", 2, 50000));
    const int32_t stream = Engine().RegisterStream(sample);
    Engine().ResetStatistics();
    // The returned request is a temporary that dies at the end of this statement, and its block
    // goes back to the engine with it.
    ReadPooled(sample, 4096, stream); // released at once: cached
    WaitUntilIdle();
    EXPECT_EQ(Engine().GetCachedBlockCount(), 1u);
    // The position lies 17 frames inside block 1. The engine serves the block around it, so the
    // delivered start is 4096 and not 4113.
    BlockRequestRef again = ReadPooled(sample, 4096 + 17, stream);
    // The engine counts on its own thread: read the counts once it is idle.
    WaitUntilIdle();
    EXPECT_EQ(Engine().GetMissCount(), 1u);
    EXPECT_EQ(Engine().GetHitCount(), 1u);
    ASSERT_NE(again->GetDelivered(), nullptr);
    EXPECT_EQ(again->GetDelivered()->start, 4096u);
    // A hit moves the block out of the cache and into use, so it is not counted as cached while
    // the request holds it.
    EXPECT_EQ(Engine().GetCachedBlockCount(), 0u);
    again.reset();
    Engine().UnregisterStream(stream, StreamingClock::Now());
    WaitUntilIdle();
}

TEST_F(StreamingTest, EvictionDropsTheDeepestCachedBlockOrTheOldestForADeeperNewcomer)
{
    const std::shared_ptr<StreamedSample> a = Stream(WriteRamp("a.wav", 2, 50000));
    const std::shared_ptr<StreamedSample> b = Stream(WriteRamp("b.wav", 2, 50000));
    const int32_t streamA = Engine().RegisterStream(a);
    const int32_t streamB = Engine().RegisterStream(b);
    // Eviction starts once the cache holds 2.5 blocks of 16 KiB: three fit, the fourth evicts.
    Engine().SetCacheSize(2.5 * 4096 * 4 / 1048576.0);
    // The limit is 40960 bytes. Two blocks take 32768 and leave room for a third; three take
    // 49152, so the next release must evict. The wait matters because a settings change clears the
    // cache when it is served, which must happen before the first block enters.
    WaitUntilIdle();
    // Each read is let go of and its release served before the next read is posted: a release that reaches
    // the engine as a command is served after every queued read, so the blocks would otherwise enter the
    // cache in whatever order the threads happened to drop them, not a1, a3, a2.
    for (const uint64_t index : {1, 3, 2})
    {
        ReadPooled(a, index * 4096, streamA);
        WaitUntilIdle();
    }
    ASSERT_EQ(Engine().GetCachedBlockCount(), 3u);
    // Block 0 of b is shallower than a's deepest (3): that one leaves.
    ReadPooled(b, 0, streamB);
    WaitUntilIdle();
    EXPECT_EQ(Engine().GetCachedBlockCount(), 3u);
    Engine().ResetStatistics();
    // The miss proves that block 3 was the one evicted. While this request holds it, the cache
    // keeps a1, a2 and b0.
    BlockRequestRef deepest = ReadPooled(a, 3 * 4096, streamA);
    // The engine counts on its own thread: read the counts once it is idle.
    WaitUntilIdle();
    EXPECT_EQ(Engine().GetMissCount(), 1u);
    // Releasing block 3 makes it the newcomer. It is deeper than the deepest cached block, 2, so
    // the oldest one, a1, has to leave instead of a2.
    deepest.reset();
    WaitUntilIdle();
    // Cache now holds a1, a2, b0 and the re-read a3 was released last: a newcomer at least as deep as the
    // deepest cached block evicts the oldest, a1.
    Engine().ResetStatistics();
    // Block 2 is checked first and given back before block 1 is read. The hit shows that the
    // deepest cached block was spared.
    BlockRequestRef check = ReadPooled(a, 2 * 4096, streamA);
    WaitUntilIdle();
    EXPECT_EQ(Engine().GetHitCount(), 1u);
    check.reset();
    WaitUntilIdle();
    Engine().ResetStatistics();
    check = ReadPooled(a, 1 * 4096, streamA);
    WaitUntilIdle();
    EXPECT_EQ(Engine().GetMissCount(), 1u) << "the oldest cached block was evicted";
    check.reset();
    Engine().UnregisterStream(streamA, StreamingClock::Now());
    Engine().UnregisterStream(streamB, StreamingClock::Now());
    WaitUntilIdle();
}

TEST_F(StreamingTest, ARequestWhoseOwnerLetGoIsNotRead)
{
    const std::shared_ptr<StreamedSample> gate = Stream(WriteRamp("gate.wav", 1, 10000));
    const std::shared_ptr<StreamedSample> sample = Stream(WriteRamp("plain.wav", 2, 50000));
    const int32_t gateStream = Engine().RegisterStream(gate);
    const int32_t stream = Engine().RegisterStream(sample);
    WaitUntilIdle();
    // The gate is closed before the request is posted, so the streaming thread stops inside that
    // read. Once WaitUntilEntered returns, whatever is posted stays queued until the gate opens.
    StreamingGate::Instance().Close();
    BlockRequestRef held = Engine().TakeRequest();
    held->deadline = StreamingClock::Now();
    gate->RequestBlock(held, 0, gateStream);
    StreamingGate::Instance().WaitUntilEntered();
    Engine().ResetStatistics();
    {
        // The request lives only in this scope, so its owner lets go while the read is still
        // waiting in the queue.
        BlockRequestRef dropped = Engine().TakeRequest();
        dropped->deadline = StreamingClock::Now();
        sample->RequestBlock(dropped, 0, stream);
    }
    StreamingGate::Instance().Open();
    WaitUntilIdle();
    // The counts were reset with the thread held at the gate, so a miss here could only come from
    // reading the dropped request.
    EXPECT_EQ(Engine().GetMissCount(), 0u);
    EXPECT_EQ(Engine().GetLiveBlockCount(), 1u); // the gate's block only
    held.reset();
    Engine().UnregisterStream(gateStream, StreamingClock::Now());
    Engine().UnregisterStream(stream, StreamingClock::Now());
    WaitUntilIdle();
}

TEST_F(StreamingTest, ASettingsChangeNeverOvertakesQueuedReads)
{
    const std::shared_ptr<StreamedSample> gate = Stream(WriteRamp("gate.wav", 1, 10000));
    const std::shared_ptr<StreamedSample> sample = Stream(WriteRamp("plain.wav", 2, 50000));
    const int32_t gateStream = Engine().RegisterStream(gate);
    const int32_t stream = Engine().RegisterStream(sample);
    ReadPooled(sample, 0, stream); // cached
    WaitUntilIdle();
    ASSERT_EQ(Engine().GetCachedBlockCount(), 1u);

    StreamingGate::Instance().Close();
    BlockRequestRef held = Engine().TakeRequest();
    held->deadline = StreamingClock::Now();
    gate->RequestBlock(held, 0, gateStream);
    StreamingGate::Instance().WaitUntilEntered();
    Engine().ResetStatistics();
    BlockRequestRef read = Engine().TakeRequest();
    // Even a read due in 30 s must go before the settings change, because reads are ordered by
    // deadline and settings changes come after every read.
    read->deadline = StreamingClock::Now() + StreamingClock::SecondsToTicks(30);
    Engine().SetCacheSize(Engine().GetCacheSize()); // posted after the read, deadline or not
    // The read is posted second, so arrival order alone would serve the settings change first.
    // That change clears the cache even though the size stays the same, and the read would then be
    // a miss.
    sample->RequestBlock(read, 0, stream);
    StreamingGate::Instance().Open();
    // The settings change clears the cache once served: a hit shows the read went first. The engine counts
    // the hit after handing the block over, so the counts are read once it is idle.
    WaitUntilIdle();
    ASSERT_NE(read->GetDelivered(), nullptr);
    EXPECT_EQ(Engine().GetHitCount(), 1u);
    EXPECT_EQ(Engine().GetMissCount(), 0u);
    read.reset();
    held.reset();
    Engine().UnregisterStream(gateStream, StreamingClock::Now());
    Engine().UnregisterStream(stream, StreamingClock::Now());
    WaitUntilIdle();
}

TEST_F(StreamingTest, AllCommandsInFlightLoseNone)
{
    const std::shared_ptr<StreamedSample> gate = Stream(WriteRamp("gate.wav", 1, 10000));
    const int32_t gateStream = Engine().RegisterStream(gate);
    WaitUntilIdle();
    StreamingGate::Instance().Close();
    BlockRequestRef held = Engine().TakeRequest();
    held->deadline = StreamingClock::Now();
    gate->RequestBlock(held, 0, gateStream);
    StreamingGate::Instance().WaitUntilEntered();

    // More posts than there are commands, so the poster is sure to run out while the streaming
    // thread is held at the gate.
    constexpr int kPosts = static_cast<int>(StreamingEngine::kCommandCapacity) + 500;
    std::atomic<int> posted{0};
    std::thread poster([&] {
        for (int i = 0; i < kPosts; ++i)
        {
            Engine().UnregisterStream(1000000 + i, 0);
            posted.fetch_add(1);
        }
    });
    // Every command is in flight: the poster waits for the streaming thread to return one.
    while (posted.load() < static_cast<int>(StreamingEngine::kCommandCapacity) - 4)
        std::this_thread::yield();
    // The loop stops four short of the capacity because the read held at the gate uses a command
    // as well. The pause gives the poster time to run on if nothing stopped it; it must still be
    // short of kPosts afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LT(posted.load(), kPosts);
    StreamingGate::Instance().Open();
    // Joining is only possible with the gate open: until the streaming thread returns commands,
    // the poster cannot finish.
    poster.join();
    WaitUntilIdle();
    EXPECT_EQ(posted.load(), kPosts);
    EXPECT_TRUE(Engine().IsIdle());
    held.reset();
    Engine().UnregisterStream(gateStream, StreamingClock::Now());
    WaitUntilIdle();
}

TEST_F(StreamingTest, EveryPostIsServedWhetherTheThreadNapsSleepsOrIsFallingAsleep)
{
    // Posts that do not wake the thread at once (a voice's) and ones that do, each made while the thread may
    // be serving, napping after it or going to sleep: none may stay unserved.
    const std::shared_ptr<StreamedSample> sample = Stream(WriteRamp("posts.wav", 1, 10000));
    for (int round = 0; round < 400; ++round)
    {
        // Even rounds use the variant that does not wake the thread at once, odd rounds the one
        // that does. Either returns 0 when no stream could be registered.
        const int32_t stream =
            round % 2 == 0 ? Engine().TryRegisterStream(sample) : Engine().RegisterStream(sample);
        ASSERT_NE(stream, 0);
        // Every third round pauses for 0 to 1800 microseconds, so the next post meets the thread
        // in different states. Round 9, for example, waits 9 % 7 * 300 = 600 microseconds.
        if (round % 3 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(round % 7 * 300));
        ASSERT_TRUE(Engine().TryUnregisterStream(stream, StreamingClock::Now()));
        // The time limit turns a post that is never served into a failed round instead of a test
        // that hangs.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Engine().IsIdle() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        ASSERT_TRUE(Engine().IsIdle()) << "round " << round;
    }
}

TEST_F(StreamingTest, APositionPastTheEndGivesAnEmptyBlockWithoutGrowingTheLookup)
{
    const std::shared_ptr<StreamedSample> sample = Stream(WriteRamp("end.wav", 2, 5000));
    const int32_t stream = Engine().RegisterStream(sample);
    BlockRequestRef far = ReadPooled(sample, uint64_t{1} << 40, stream);
    ASSERT_NE(far->GetDelivered(), nullptr);
    EXPECT_EQ(far->GetDelivered()->frames, 0u);
    // Position 5000 divides into block 1, which holds frames 4096 to 4999, yet it is already past
    // the last frame. The result is a block without frames, not a null one.
    BlockRequestRef atEnd = ReadPooled(sample, 5000, stream);
    ASSERT_NE(atEnd->GetDelivered(), nullptr);
    EXPECT_EQ(atEnd->GetDelivered()->frames, 0u);
    far.reset();
    atEnd.reset();
    Engine().UnregisterStream(stream, StreamingClock::Now());
    WaitUntilIdle();
    // Empty blocks are freed once released and do not stay in the cache.
    EXPECT_EQ(Engine().GetLiveBlockCount(), 0u);
}

TEST_F(StreamingTest, VoicesOfOneSampleShareItsOpenFileUnlessSeeksSearchItAndEachReadGetsItsOwnFrames)
{
    // Two voices of one sample read in turns far apart in the file. Through a shared reader every read must
    // stand it where its block starts, whatever the other voice's read left; a FLAC stream, whose seek
    // searches the file, keeps a reader a voice instead.
    const uint32_t length = 6 * 4096;
    std::vector<float> signal(2 * length);
    // The pattern repeats every 4001 values while a block holds 8192, so each block starts 190
    // values further into it. A read from the wrong block therefore shows. The values stay below
    // half of full scale, so none is clipped.
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<float>(static_cast<int>(i % 4001) - 2000) / 4096.0f;
    struct Case
    {
        const char* file;
        int format;
        bool shared;
    };
    for (const Case test : {Case{"voices.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
                            Case{"voices.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false}})
    {
        SCOPED_TRACE(test.file);
        WriteFile(folder_.File(test.file), WriteSoundFile(test.format, 2, 48000, signal));
        const Path path(folder_.File(test.file).c_str());
        const std::shared_ptr<StreamedSample> sample = Stream(path);
        ASSERT_NE(sample, nullptr);
        ASSERT_EQ(sample->GetBlockFrames(), 4096u);
        // Counted before any stream is registered, so that files open for other reasons do not
        // enter the comparisons below.
        const std::size_t before = SharedReaderOpenFileCount(folder_.File(test.file));
        const int32_t first = Engine().RegisterStream(sample);
        const int32_t second = Engine().RegisterStream(sample);
        std::vector<BlockRequestRef> held;
        held.push_back(ReadPooled(sample, 0, first));
        WaitUntilIdle();
        const std::size_t withOne = SharedReaderOpenFileCount(folder_.File(test.file));
        EXPECT_GT(withOne, before);
        // The second voice's block lies past the first's; then each goes on with the block after its own.
        struct Turn
        {
            uint64_t index;
            int32_t stream;
        };
        // The turns jump from block 0 to 4, back to 1, on to 5 and back to 2. A shared reader left
        // at the end of block 4 would deliver block 5's frames as block 1 if it were not moved
        // first.
        for (const Turn turn : {Turn{4, second}, Turn{1, first}, Turn{5, second}, Turn{2, first}})
            held.push_back(ReadPooled(sample, turn.index * 4096, turn.stream));
        WaitUntilIdle();
        const std::size_t withTwo = SharedReaderOpenFileCount(folder_.File(test.file));
        if (test.shared)
            EXPECT_EQ(withTwo, withOne) << "the second voice opened the file again";
        else
            EXPECT_GT(withTwo, withOne) << "the second voice shares the first one's reader";
        {
            // What the file holds at each block, read by a reader of the test's own.
            std::shared_ptr<SampleReader> reference = path.CreateSampleReader();
            // This reader has the file open too. It is created after the open files were counted
            // and closes with this scope, before they are counted again.
            ASSERT_NE(reference, nullptr);
            std::vector<int16_t> frames(2 * 4096);
            for (const BlockRequestRef& request : held)
            {
                ASSERT_NE(request->GetDelivered(), nullptr);
                const SampleDataBlock& block = *request->GetDelivered();
                SCOPED_TRACE(block.start);
                ASSERT_EQ(block.frames, 4096u);
                // The requests are held in the order of reading, 0, 4, 1, 5, 2, so the reference
                // has to seek for every block.
                reference->Seek(block.start);
                ASSERT_EQ(reference->ReadFrames(frames.data(), 4096, 0), 4096u);
                for (std::size_t frame = 0; frame < 4096; ++frame)
                    for (std::size_t channel = 0; channel < 2; ++channel)
                    {
                        // A block keeps its channels either interleaved or each on its own, and
                        // the index differs: frame * 2 + channel in the first case, the plain
                        // frame in the second.
                        const int16_t got =
                            block.interleaved
                                ? Frames(block)[frame * 2 + channel]
                                : static_cast<const int16_t*>(block.GetChannelData(channel))[frame];
                        ASSERT_EQ(got, frames[frame * 2 + channel])
                            << "frame " << frame << " channel " << channel;
                    }
            }
        }
        held.clear();
        // The file stays open while either voice may read on, and closes with the last.
        Engine().UnregisterStream(first, StreamingClock::Now());
        WaitUntilIdle();
        // A shared file stays open for the second voice, so the count does not change. With a
        // reader a voice, the first one's files close, and only those the second voice added
        // remain.
        EXPECT_EQ(SharedReaderOpenFileCount(folder_.File(test.file)),
                  test.shared ? withOne : before + (withTwo - withOne));
        Engine().UnregisterStream(second, StreamingClock::Now());
        WaitUntilIdle();
        EXPECT_EQ(SharedReaderOpenFileCount(folder_.File(test.file)), before);
    }
}

TEST_F(StreamingTest, ADeletedFileOrAnUnknownStreamGivesEmptyRequestsAndWaitingEnds)
{
    const Path path = WriteRamp("gone.wav", 2, 50000);
    const std::shared_ptr<StreamedSample> sample = Stream(path);
    ASSERT_NE(sample, nullptr);
    std::filesystem::remove(folder_.File("gone.wav"));
    StreamedSamplePreload preload(sample);
    preload.Build(SamplePlaybackOptions(0, 50000), true);
    preload.WaitUntilLoaded();
    // Build needs only the sample's description, which was read before the file was removed, so it
    // still makes five requests. Each of them ends without a block, and waiting returns instead of
    // hanging.
    ASSERT_EQ(preload.GetRequests().size(), 5u);
    for (const BlockRequestRef& request : preload.GetRequests())
        EXPECT_EQ(request->GetDelivered(), nullptr);
    EXPECT_EQ(preload.GetMemoryUsage(), 0.0f);

    // No stream was registered under this number. The request must still be completed, or
    // ReadPooled would never return.
    BlockRequestRef unknown = ReadPooled(Stream(WriteRamp("fine.wav", 1, 100)), 0, 987654);
    EXPECT_EQ(unknown->GetDelivered(), nullptr);
}

TEST_F(StreamingTest, PostingFromTheAudioThreadNeitherAllocatesNorWaits)
{
    const std::shared_ptr<StreamedSample> sample = Stream(WriteRamp("voice.wav", 2, 200000));
    const int32_t stream = Engine().RegisterStream(sample);
    std::vector<BlockRequestRef> ring;
    // Reserved before counting starts, so that push_back does not allocate while the counter is
    // armed.
    ring.reserve(16);
    // The first round may allocate while the engine warms up; only the second round's count has to
    // be zero.
    for (int warm = 0; warm < 2; ++warm)
    {
        AllocationCounter::Arm();
        for (uint64_t k = 0; k < 16; ++k)
        {
            BlockRequestRef request = Engine().TakeRequest();
            ASSERT_NE(request, nullptr);
            request->deadline = StreamingClock::Now();
            ASSERT_TRUE(sample->TryRequestBlock(request, k * 4096, stream));
            ring.push_back(std::move(request));
        }
        // Polls for the blocks, so the wait itself adds nothing to the count. All 16 blocks lie
        // within the file's 200000 frames, and each request is delivered.
        for (BlockRequestRef& request : ring)
            while (request->GetDelivered() == nullptr)
                std::this_thread::yield();
        ring.clear(); // pooled requests go back; their blocks to the streaming thread
        // Read before the counter is disarmed and before the check below, so the test's own
        // reporting stays out of the count.
        const std::size_t count = AllocationCounter::Count();
        AllocationCounter::Disarm();
        if (warm == 1)
        {
            EXPECT_EQ(count, 0u);
        }
    }
    Engine().UnregisterStream(stream, StreamingClock::Now());
    WaitUntilIdle();
}

TEST(StreamingEngineLife, OneThreadForAllUsersEndingWithTheLast)
{
    // No fixture is used here because the test needs a process without an engine: Get returns null
    // until the first Acquire.
    EXPECT_EQ(StreamingEngine::Get(), nullptr);
    StreamingEngine::Acquire();
    StreamingEngine* first = StreamingEngine::Get();
    ASSERT_NE(first, nullptr);
    // This setting must not outlive the engine: after the last Release, a new Acquire starts at
    // preset 2 again.
    first->SetPreset(7);
    StreamingEngine::Acquire();
    EXPECT_EQ(StreamingEngine::Get(), first);
    EXPECT_EQ(StreamingEngine::GetUserCount(), 2);
    EXPECT_TRUE(ThreadNamedWithin("StreamingThread", true));
    StreamingEngine::Release();
    // One user is left after the first Release, so the engine and its thread must stay. The next
    // Release ends both.
    EXPECT_EQ(StreamingEngine::Get(), first);
    StreamingEngine::Release();
    EXPECT_EQ(StreamingEngine::Get(), nullptr);
    EXPECT_TRUE(ThreadNamedWithin("StreamingThread", false));
    StreamingEngine::Acquire();
    ASSERT_NE(StreamingEngine::Get(), nullptr);
    EXPECT_EQ(StreamingEngine::Get()->GetPreset(), 2) << "settings are read again";
    StreamingEngine::Release();
    EXPECT_TRUE(ThreadNamedWithin("StreamingThread", false));
}

TEST_F(StreamingTest, BlocksOfUpTo16KiBLieInTheSlabWhichTakesTheirSlotsBackAndUnmapsOnASettingsChange)
{
    std::vector<float> signal(2 * 30000);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<float>(static_cast<int>(i % 3001) - 1500) / 2048.0f;
    struct SlabCase
    {
        const char* file;
        int format;
        /** Whether its blocks fit a slot: 16 KiB of values do, a FLAC block of 4096 float frames does not. */
        bool inSlab;
    };
    // The 16-bit file has 4096 frames of four bytes and the float file 2048 frames of eight, 16
    // KiB each. The 24-bit FLAC file has 4096 frames of eight bytes, 32 KiB, twice what a slot is
    // meant for.
    for (const SlabCase test : {SlabCase{"slab16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
                                SlabCase{"slabfloat.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true},
                                SlabCase{"slab24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, false}})
    {
        SCOPED_TRACE(test.file);
        WriteFile(folder_.File(test.file), WriteSoundFile(test.format, 2, 48000, signal));
        const Path path(folder_.File(test.file).c_str());
        const std::shared_ptr<StreamedSample> sample = Stream(path);
        ASSERT_NE(sample, nullptr);
        const HugePageSlab& slab = Engine().GetBlockSlab();
        const int32_t stream = Engine().RegisterStream(sample);
        const uint64_t blockFrames = sample->GetBlockFrames();
        std::vector<BlockRequestRef> held;
        // Block 1 is read last, when both of its neighbours are already held, so guard frames are
        // checked for blocks that arrive before and after those beside them.
        for (uint64_t index : {0, 2, 1})
            held.push_back(ReadPooled(sample, index * blockFrames, stream));
        WaitUntilIdle();
        // Mapped slots less free ones are the slots in use: one for each of the three blocks, or
        // none when the blocks lie outside the slab.
        const std::size_t out = slab.GetNumMappedSlots() - slab.GetNumFreeSlots();
        EXPECT_EQ(out, test.inSlab ? 3u : 0u);
        {
            // Each block holds the file's frames, and its guard frames its neighbours' (or silence before the
            // first), wherever its memory lies.
            std::shared_ptr<SampleReader> reference = path.CreateSampleReader();
            ASSERT_NE(reference, nullptr);
            for (const BlockRequestRef& request : held)
            {
                ASSERT_NE(request->GetDelivered(), nullptr);
                const SampleDataBlock& block = *request->GetDelivered();
                SCOPED_TRACE(block.start);
                ASSERT_EQ(block.frames, blockFrames);
                // Block 0 has no file frames before it, so its lead is 0; the other blocks start
                // the comparison at their first guard frame. The file's 30000 frames reach well
                // past block 2, so the reads below return the full count.
                const uint64_t lead = std::min<uint64_t>(block.start, SampleDataBlock::kGuardFramesBefore);
                const uint64_t count = lead + blockFrames + SampleDataBlock::kGuardFramesAfter;
                // Values wider than 16 bits take four bytes, the 24-bit FLAC file's included.
                const std::size_t valueBytes = block.is16Bit ? 2 : 4;
                reference->Seek(block.start - lead);
                if (block.interleaved)
                {
                    std::vector<char> file(count * 2 * valueBytes);
                    ASSERT_EQ(reference->ReadFrames(file.data(), static_cast<uint32_t>(count), 0), count);
                    // Steps back from the block's first frame into its guard frames, so one
                    // comparison covers the guards in front, the block and the guards behind.
                    const char* from = static_cast<const char*>(block.GetInterleavedData()) - lead * 2 * valueBytes;
                    EXPECT_TRUE(std::equal(file.begin(), file.end(), from));
                    continue;
                }
                // With separate channels each one has guard frames of its own, so every channel is
                // compared over the same stretch, lead and tail included.
                std::vector<char> left(count * valueBytes), right(count * valueBytes);
                void* const planes[2] = {left.data(), right.data()};
                ASSERT_EQ(reference->ReadFramesPlanar(planes, static_cast<uint32_t>(count), 0), count);
                for (uint64_t channel = 0; channel < 2; ++channel)
                {
                    const std::vector<char>& file = channel == 0 ? left : right;
                    const char* from = static_cast<const char*>(block.GetChannelData(channel)) - lead * valueBytes;
                    EXPECT_TRUE(std::equal(file.begin(), file.end(), from)) << "channel " << channel;
                }
            }
        }
        held.clear();
        Engine().UnregisterStream(stream, StreamingClock::Now());
        WaitUntilIdle();
        EXPECT_EQ(Engine().GetCachedBlockCount(), 3u) << "released blocks stay cached in their slots";
        EXPECT_EQ(slab.GetNumMappedSlots() - slab.GetNumFreeSlots(), test.inSlab ? 3u : 0u);
        // A settings change empties the cache and gives back every region no block lies in.
        Engine().SetCacheSize(StreamingEngine::kDefaultCacheSizeMB);
        // The settings change is served after the releases queued before it, so it finds all three
        // blocks in the cache and frees them. With no region left mapped, the next file's slot
        // count starts from zero.
        WaitUntilIdle();
        EXPECT_EQ(Engine().GetLiveBlockCount(), 0u);
        EXPECT_EQ(slab.GetNumMappedSlots(), 0u);
    }
}
