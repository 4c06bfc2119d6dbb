/*
 * Checks the calculations that streaming rests on without acquiring the engine: frames per block,
 * which descriptions can stream, how stored presets are clamped, and the order in which a
 * BlockWalker visits blocks. The walker tests all go through one helper that turns the frame
 * positions it yields into block indices, so each expectation is a short list of indices. Most of
 * them place a start, stop or loop end a few frames inside a block, where an error of one block
 * would show.
 */
#include "Vyr/Samples/SamplePlaybackOptions.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vyr;

namespace
{
SampleInfo Description(int32_t format, uint32_t channels, uint32_t bits, float rate = 44100.0f,
                       uint32_t frames = 1000000)
{
    return SampleInfo(format, channels, frames, bits, rate);
}

// Collects at most count block indices, the first position's block included. The cap ends the walk
// for loops, where Next can go on returning true; a plain walk ends earlier, once Next returns
// false.
std::vector<uint64_t> Walk(const SamplePlaybackOptions& options, uint64_t blockFrames, uint64_t length,
                           std::size_t count)
{
    BlockWalker walker(options, blockFrames, length, options.playDirection == 0);
    std::vector<uint64_t> blocks{walker.GetFirstPosition() / blockFrames};
    uint64_t position = walker.GetFirstPosition();
    while (blocks.size() < count && walker.Next(position, position))
        blocks.push_back(position / blockFrames);
    return blocks;
}
} // namespace

TEST(StreamedSample, BlockLengthsHoldAbout16KiBOfValuesAndFlacHas4096Frames)
{
    struct Case
    {
        int32_t format;
        uint32_t channels;
        uint32_t bits;
        std::vector<int32_t> parts;
        uint64_t expected;
    };
    // A block holds 8192 values of 16 bits or 4096 wider ones, shared among the channels and
    // rounded down: 8192 / 6 gives 1365. 24 bits count as four bytes, so one channel gives 4096. A
    // single FLAC part gives the whole multi-file sample 4096 frames, and zero channels count as
    // one.
    const std::vector<Case> cases = {
        {SampleInfo::FormatWav, 2, 16, {}, 4096},
        {SampleInfo::FormatWav, 1, 16, {}, 8192},
        {SampleInfo::FormatWav, 6, 16, {}, 1365},
        {SampleInfo::FormatWav, 2, 32, {}, 2048},
        {SampleInfo::FormatAiff, 1, 24, {}, 4096},
        {SampleInfo::FormatFlac, 2, 16, {}, 4096},
        {SampleInfo::FormatFlac, 1, 24, {}, 4096},
        {SampleInfo::FormatMultiFile, 2, 16, {SampleInfo::FormatFlac, SampleInfo::FormatFlac}, 4096},
        {SampleInfo::FormatMultiFile, 2, 16, {SampleInfo::FormatWav, SampleInfo::FormatFlac}, 4096},
        {SampleInfo::FormatMultiFile, 4, 16, {SampleInfo::FormatWav}, 2048},
        // Channel counts past the values of a block: at least one frame, never 0.
        {SampleInfo::FormatWav, 9000, 16, {}, 1},
        {SampleInfo::FormatWav, 5000, 32, {}, 1},
        {SampleInfo::FormatWav, 0, 16, {}, 8192},
    };
    for (const Case& c : cases)
    {
        SampleInfo info = Description(c.format, c.channels, c.bits);
        info.partFormats = c.parts;
        EXPECT_EQ(StreamedSample::ComputeBlockFrames(info), c.expected)
            << "format " << c.format << " channels " << c.channels << " bits " << c.bits;
    }
}

TEST(StreamedSample, DescriptionsWithoutChannelsOrWithTooManyDoNotStream)
{
    EXPECT_FALSE(StreamedSample::CanStream(Description(SampleInfo::FormatWav, 0, 16)));
    EXPECT_FALSE(StreamedSample::CanStream(Description(SampleInfo::FormatWav, 8193, 16)));
    EXPECT_TRUE(StreamedSample::CanStream(Description(SampleInfo::FormatWav, 8192, 16)));
    // A description that cannot stream still gets a block length of at least 1, and SetBlockFrames
    // raises 0 to 1, so dividing a position by the block length stays defined.
    StreamedSample sample(Description(SampleInfo::FormatWav, 9000, 32), Path("/x.wav"), true);
    EXPECT_GE(sample.GetBlockFrames(), 1u);
    sample.SetBlockFrames(0);
    EXPECT_EQ(sample.GetBlockFrames(), 1u);
    EXPECT_EQ(sample.GetMemorySizeMB(), 0.0f);
    EXPECT_EQ(sample.GetStorageKind(), Sample::Streamed);
}

TEST(StreamingPresets, StoredValuesOutsideTheTableBecomeTheSlowPreset)
{
    const std::vector<std::pair<int, int>> cases = {{7, 3}, {-1, 3}, {1, 1}, {0, 0}, {2, 2}, {3, 3}, {1 << 30, 3}};
    for (const auto& [stored, used] : cases)
        EXPECT_EQ(StreamingEngine::ClampPreset(stored), used) << stored;
    // The flag selects a second set of preload times: the slow preset, used here for 7 and -1,
    // loads 0.6 s without it and 0.3 s with it. The look-ahead, checked without the flag, is 0.6 s
    // whatever the preset.
    EXPECT_EQ(StreamingEngine::GetPresetTimes(7, false).preloadSeconds, 0.6f);
    EXPECT_EQ(StreamingEngine::GetPresetTimes(-1, true).preloadSeconds, 0.3f);
    EXPECT_EQ(StreamingEngine::GetPresetTimes(0, true).preloadSeconds, 0.1f);
    EXPECT_EQ(StreamingEngine::GetPresetTimes(1, false).preloadSeconds, 0.3f);
    for (int preset = -1; preset < 8; ++preset)
        EXPECT_EQ(StreamingEngine::GetPresetTimes(preset, false).lookAheadSeconds, 0.6f);
}

TEST(BlockWalker, PlainForwardStopsBeforeTheStopFrame)
{
    // The stop, 12298, lies ten frames into block 3, which starts at 12288. Block 3 is therefore
    // still visited and block 4 is not.
    SamplePlaybackOptions options(0, 3 * 4096 + 10);
    EXPECT_EQ(Walk(options, 4096, 100000, 10), (std::vector<uint64_t>{0, 1, 2, 3}));
}

TEST(BlockWalker, ReverseStartsAtTheStopFrameAndStopsBeforeTheStartFrame)
{
    // The stop, 16484, lies in block 4 and the start, 5000, in block 1, so the walk runs down from
    // 4 to 1 and never reaches block 0.
    SamplePlaybackOptions options(5000, 4 * 4096 + 100);
    options.playDirection = 1;
    EXPECT_EQ(Walk(options, 4096, 100000, 10), (std::vector<uint64_t>{4, 3, 2, 1}));
}

TEST(BlockWalker, AlternatingLoopTurnsAtEachEnd)
{
    SamplePlaybackOptions options(0, 100000);
    options.loopEnabled = true;
    // Frame 6000 lies in block 1, so the loop covers two blocks. A turn does not repeat the block
    // it happens in: 1 is followed by 0, not by another 1.
    options.loop = SampleLoop(SampleLoop::Alternate, 0, 6000);
    EXPECT_EQ(Walk(options, 4096, 100000, 6), (std::vector<uint64_t>{0, 1, 0, 1, 0, 1}));
}

TEST(BlockWalker, ForwardLoopJumpsBackToTheBlockOfTheLoopStart)
{
    SamplePlaybackOptions options(0, 100000);
    options.loopEnabled = true;
    // The loop ends at 12289, one frame into block 3, and starts in block 1. Block 0 is visited
    // once, on the way in, and each later pass begins at block 1.
    options.loop = SampleLoop(SampleLoop::Forward, 5000, 3 * 4096 + 1);
    EXPECT_EQ(Walk(options, 4096, 100000, 7), (std::vector<uint64_t>{0, 1, 2, 3, 1, 2, 3}));
    options.loop.type = SampleLoop::OneShot; // counts as no loop
    EXPECT_EQ(Walk(options, 4096, 100000, 7).size(), 7u);
}

TEST(BlockWalker, AStopOfZeroCountsFromTheEnd)
{
    // With 8193 frames, the last one is alone in block 2, and that block must still be visited.
    SamplePlaybackOptions options(0, 0);
    EXPECT_EQ(Walk(options, 4096, 2 * 4096 + 1, 10), (std::vector<uint64_t>{0, 1, 2}));
}
