// The loop data writer: block sizes, the payload size field and round trips through the reader.
#include "Vyr/Samples/Scoopex/Loop.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using vyr::Scoopex::Loop;
using vyr::Scoopex::LoopTiming;
using vyr::Scoopex::SliceMarker;
using vyr::Scoopex::SlicePlayback;
using vyr::Scoopex::SliceSettings;

// Reads the four bytes at offset 8 in the machine's byte order; the block must hold at least 12
// bytes. Copying avoids an unaligned access.
std::int32_t LoopWriterPayloadField(const std::vector<std::uint8_t>& block)
{
    std::int32_t value = 0;
    std::memcpy(&value, block.data() + 8, 4);
    return value;
}

TEST(LoopDataWriter, BlockSizesAndPayloadField)
{
    SliceSettings settings;
    // The three stale bytes show that the writer replaces the contents of the block: appending
    // would give 93 bytes instead of 90.
    std::vector<std::uint8_t> block{1, 2, 3};
    Loop::WriteLoopData(settings, {}, {}, block);
    ASSERT_EQ(block.size(), 90u);
    // The field counts what follows the first 8 bytes: 90 - 8 = 82. One marker adds 19 bytes,
    // which gives 109 and 101 below.
    EXPECT_EQ(LoopWriterPayloadField(block), 82);
    EXPECT_EQ(std::memcmp(block.data(), "YCl\x01", 4), 0);
    EXPECT_EQ(block[4], 2);
    settings.markers.push_back({});
    Loop::WriteLoopData(settings, {}, {}, block);
    ASSERT_EQ(block.size(), 109u);
    EXPECT_EQ(LoopWriterPayloadField(block), 101);
}

TEST(LoopDataWriter, RoundTripKeepsEveryField)
{
    SliceSettings settings;
    settings.sensitivity = 0.3f;
    settings.useSampleSlices = true;
    settings.useOtherMarkers = true;
    // Positions differ from detected positions, and the flags vary from marker to marker, so
    // swapped fields would show up in the comparison.
    settings.markers.push_back({SliceMarker::Transient, 10, 12, true, false, true, 0.25f});
    settings.markers.push_back({SliceMarker::SampleSlice, 400, 300, false, true, false, 0.75f});
    // Kind 7 is not one of the named kinds used above; it must come back unchanged rather than be
    // mapped or dropped.
    settings.markers.push_back({7, 5, 5, false, false, false, 1.0f});
    settings.regionStart = 3;
    settings.regionEnd = 88200;
    const LoopTiming timing{2, 1, 6, 8, 97.5f, true};
    const SlicePlayback playback{0.01f, 0.02f, 0.3f, 0.4f, true, 1.5f, 0.25f, true, -3.0f, 12.0f, -6.0f};
    std::vector<std::uint8_t> block;
    Loop::WriteLoopData(settings, timing, playback, block);

    SliceSettings readSettings;
    LoopTiming readTiming;
    SlicePlayback readPlayback;
    ASSERT_TRUE(Loop::ReadLoopData(block, readSettings, readTiming, readPlayback));
    EXPECT_EQ(readSettings, settings);
    EXPECT_EQ(readTiming, timing);
    EXPECT_EQ(readPlayback, playback);
}
} // namespace
