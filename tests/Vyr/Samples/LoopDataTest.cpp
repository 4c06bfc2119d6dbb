/*
 * Builds binary loop-data blocks byte by byte and checks what Loop::ReadLoopData makes of them.
 * Block turns a BlockLayout into bytes, so a test can change one field and leave the rest valid,
 * and Reads serves where the verdict alone matters. The last two tests derive a tempo from region
 * and beat counts, through ComputeTempo and through SampleInfo::SetLupexChunk. Sizes and offsets
 * in the tests follow from the order of writes in Block and must change with it.
 */
#include "Vyr/Samples/SampleFixtures.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/Scoopex/Loop.h"

#include <gtest/gtest.h>

using namespace vyr;
using namespace vyr::test;
using vyr::Scoopex::ComputeTempo;
using vyr::Scoopex::Loop;
using vyr::Scoopex::LoopTiming;
using vyr::Scoopex::SliceMarker;
using vyr::Scoopex::SlicePlayback;
using vyr::Scoopex::SliceSettings;

namespace
{
struct BlockLayout
{
    uint32_t version = 2;
    // The sentinel is -2 because -1 is itself a size that RefusedBlocks writes.
    int32_t payloadSize = -2; // -2: the true size
    uint32_t markerCount = 1;
    // Kept apart from markerCount so that a block can claim more markers than it carries.
    uint32_t markersWritten = 1;
    uint8_t flagByte = 1;
};

std::vector<uint8_t> Block(const BlockLayout& layout)
{
    Bytes b;
    // The header takes 23 bytes: tag at 0, version at 4, size at 8, a float at 12, three flags
    // from 16 and the marker count at 19. The size is patched in once the length is known.
    b.Tag("YCl\x01")
        .U32(layout.version)
        .I32(0)
        .F32(0.25f)
        .U8(layout.flagByte)
        .U8(0)
        .U8(1)
        .U32(layout.markerCount);
    for (uint32_t i = 0; i < layout.markersWritten; ++i)
        b.I32(1).U32(10 + i).U32(20 + i).U8(1).U8(0).U8(layout.flagByte).F32(0.5f);
    b.U32(100).U32(88300).U32(1).U32(0).U32(4).U32(4).F32(90.0f);
    b.F32(0.01f).F32(0.02f).F32(0.03f);
    // Version 2 adds these 5 bytes: 90 bytes plus 19 for each marker, against 85 plus 19 in
    // version 1.
    if (layout.version >= 2)
        b.F32(0.7f).U8(1);
    b.F32(0.4f).F32(0.6f).U8(1).F32(-2.0f).F32(5.0f).F32(-3.0f).U8(1);
    std::vector<uint8_t> bytes = b.Get();
    // The size counts from its own field at offset 8, so the default block of 109 bytes stores
    // 101.
    const int32_t payload =
        layout.payloadSize == -2 ? static_cast<int32_t>(bytes.size() - 8) : layout.payloadSize;
    // Lowest byte first; the unsigned cast turns -1 into four 0xFF bytes.
    for (int i = 0; i < 4; ++i)
        bytes[8 + static_cast<std::size_t>(i)] =
            static_cast<uint8_t>(static_cast<uint32_t>(payload) >> (8 * i));
    return bytes;
}

bool Reads(const std::vector<uint8_t>& bytes)
{
    SliceSettings settings;
    LoopTiming timing;
    SlicePlayback playback;
    return Loop::ReadLoopData(bytes, settings, timing, playback);
}
} // namespace

TEST(LoopData, VersionTwoBlockFillsTheRecords)
{
    const std::vector<uint8_t> bytes = Block({});
    ASSERT_EQ(bytes.size(), 90u + 19u);
    SliceSettings settings;
    LoopTiming timing;
    SlicePlayback playback;
    ASSERT_TRUE(Loop::ReadLoopData(bytes, settings, timing, playback));
    EXPECT_EQ(settings.sensitivity, 0.25f);
    EXPECT_TRUE(settings.useSampleSlices);
    EXPECT_FALSE(settings.useTransients);
    EXPECT_TRUE(settings.useOtherMarkers);
    ASSERT_EQ(settings.markers.size(), 1u);
    EXPECT_EQ(settings.markers[0].kind, SliceMarker::Transient);
    EXPECT_EQ(settings.markers[0].detectedPosition, 10u);
    EXPECT_EQ(settings.markers[0].position, 20u);
    EXPECT_TRUE(settings.markers[0].forced);
    EXPECT_TRUE(settings.markers[0].disabled);
    EXPECT_EQ(settings.markers[0].strength, 0.5f);
    EXPECT_EQ(settings.regionStart, 100u);
    EXPECT_EQ(settings.regionEnd, 88300u);
    EXPECT_EQ(timing.bars, 1u);
    EXPECT_EQ(timing.beatsPerBar, 4u);
    EXPECT_EQ(timing.tempo, 90.0f);
    EXPECT_TRUE(timing.timingFlag);
    EXPECT_EQ(playback.sustain, 0.7f);
    EXPECT_TRUE(playback.envelopeEnabled);
    EXPECT_EQ(playback.extensionTime, 0.6f);
    EXPECT_EQ(playback.gain, -3.0f);
}

TEST(LoopData, OlderVersionsHaveNoSustain)
{
    BlockLayout layout;
    layout.version = 1;
    const std::vector<uint8_t> bytes = Block(layout);
    ASSERT_EQ(bytes.size(), 85u + 19u);
    SliceSettings settings;
    LoopTiming timing;
    SlicePlayback playback;
    // Preset to a value the block does not hold, so the 0 below shows that the reader clears the
    // field.
    playback.sustain = 9.0f;
    ASSERT_TRUE(Loop::ReadLoopData(bytes, settings, timing, playback));
    EXPECT_EQ(playback.sustain, 0.0f);
    EXPECT_FALSE(playback.envelopeEnabled);
    EXPECT_EQ(playback.sliceExtension, 0.4f);
    EXPECT_EQ(playback.gain, -3.0f);
}

TEST(LoopData, RefusedBlocks)
{
    const auto with = [](auto change)
    {
        BlockLayout layout;
        change(layout);
        return Block(layout);
    };
    EXPECT_FALSE(Reads(with([](BlockLayout& s) { s.version = 3; })));
    std::vector<uint8_t> swapped = Block({});
    std::swap(swapped[0], swapped[3]);
    std::swap(swapped[1], swapped[2]);
    EXPECT_FALSE(Reads(swapped));
    const std::vector<uint8_t> whole = Block({});
    EXPECT_FALSE(Reads(std::vector<uint8_t>(whole.begin(), whole.begin() + 8)));
    EXPECT_FALSE(Reads(with([](BlockLayout& s) { s.payloadSize = -1; })));
    EXPECT_FALSE(Reads(with([](BlockLayout& s) { s.payloadSize = 90 + 19 - 8 + 1; })));
    // The size is an upper bound to check against the bytes present, not an exact match: 3 passes,
    // while 102 for 101 bytes does not.
    EXPECT_TRUE(Reads(with([](BlockLayout& s) { s.payloadSize = 3; })));
    EXPECT_FALSE(Reads(with([](BlockLayout& s) { s.markerCount = 1000001; })));
    // A short block claiming many markers is refused before the marker list grows to its claim.
    EXPECT_FALSE(Reads(with([](BlockLayout& s) { s.markerCount = 1000000; })));
    // These writes end at offset 19. The resize adds a zero count, and the three bytes set below
    // make it 0x000F4240, which is 1000000, with no marker bytes behind it.
    std::vector<uint8_t> tiny = Bytes().Tag("YCl\x01").U32(2).I32(10).F32(0.5f).U8(0).U8(0).U8(0).Get();
    tiny.resize(23);
    tiny[19] = 0x40;
    tiny[20] = 0x42;
    tiny[21] = 0x0F;
    EXPECT_FALSE(Reads(tiny));
}

TEST(LoopData, FlagBytesAreSigned)
{
    // Read as signed, a flag is set when above zero: 0x7F is 127, but 0x80 is -128 and 0xFF is -1.
    for (const auto& [byte, expected] :
         std::vector<std::pair<uint8_t, bool>>{{2, true}, {0x7F, true}, {0x80, false}, {0xFF, false}})
    {
        BlockLayout layout;
        layout.flagByte = byte;
        SliceSettings settings;
        LoopTiming timing;
        SlicePlayback playback;
        ASSERT_TRUE(Loop::ReadLoopData(Block(layout), settings, timing, playback));
        EXPECT_EQ(settings.useSampleSlices, expected) << int(byte);
    }
}

TEST(LoopData, TempoOfTheRegion)
{
    SliceSettings settings;
    settings.regionEnd = 88200;
    LoopTiming timing;
    timing.bars = 1;
    timing.beatsPerBar = 4;
    // 88200 frames at 44100 Hz last 2 seconds, and 4 beats in 2 seconds make 120 a minute.
    EXPECT_DOUBLE_EQ(ComputeTempo(44100, settings, timing), 120.0);
    EXPECT_EQ(ComputeTempo(0, settings, timing), 0.0);
    settings.regionStart = 88200;
    EXPECT_EQ(ComputeTempo(44100, settings, timing), 0.0);
    // The beat count does not wrap in 32 bits.
    settings.regionStart = 0;
    settings.regionEnd = 0xFFFFFFFFu;
    // The product is 2^32, which would be 0 in 32 bits. Over about 97391 seconds it gives some 2.6
    // million beats a minute.
    timing.bars = 0x10000;
    timing.beatsPerBar = 0x10000;
    timing.beats = 1;
    EXPECT_GT(ComputeTempo(44100, settings, timing), 1000.0);
}

TEST(LoopData, DescriptionTakesTempoAndLengthFromTheBlock)
{
    SampleInfo info(SampleInfo::FormatWav, 1, 88400, 16, 44100.0f);
    info.SetLupexChunk(Block({}));
    EXPECT_EQ(info.bars, 1u);
    EXPECT_EQ(info.beatsPerBar, 4u);
    EXPECT_EQ(info.beatUnit, 4u);
    // Computed from the region, 88300 - 100 = 88200 frames, and not taken from the 90 stored in
    // the block.
    EXPECT_FLOAT_EQ(info.tempo, 120.0f);

    SampleInfo untouched(SampleInfo::FormatWav, 1, 88400, 16, 44100.0f);
    untouched.tempo = 77.0f;
    untouched.SetLupexChunk({1, 2, 3});
    EXPECT_EQ(untouched.tempo, 77.0f);
    EXPECT_EQ(untouched.lupexChunk.size(), 3u);
}
