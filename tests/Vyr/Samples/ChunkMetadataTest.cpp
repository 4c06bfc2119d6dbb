#include "Vyr/Samples/Readers/ChunkMetadata.h"
#include "Vyr/Samples/Readers/LibSndFileSampleReader.h"
#include "Vyr/Samples/SampleFixtures.h"
#include "Vyr/Samples/SampleReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

using namespace vyr;
using namespace vyr::test;

namespace
{
struct SmplLoop
{
    int32_t type;
    int32_t start;
    int32_t end;
};

std::vector<uint8_t> Smpl(const char* manufacturer, const char* product, const std::vector<SmplLoop>& loops,
                          const std::vector<uint8_t>& samplerData, int32_t statedCount = INT_MIN)
{
    Bytes b;
    b.Tag(manufacturer).Tag(product).U32(0).U32(60).U32(0).U32(0).U32(0);
    b.I32(statedCount == INT_MIN ? static_cast<int32_t>(loops.size()) : statedCount);
    b.U32(static_cast<uint32_t>(samplerData.size()));
    for (const SmplLoop& loop : loops)
        b.U32(0).I32(loop.type).I32(loop.start).I32(loop.end).U32(0).U32(0);
    b.Append(samplerData);
    return b.Get();
}

/** Manufacturer extension B: version, start, stop, direction, release, [reserved], crossfade. */
std::vector<uint8_t> ExtensionB(uint32_t version, uint32_t start, uint32_t stop, int32_t direction,
                                int32_t release, uint32_t crossfadeOn, uint32_t length, float x, float y,
                                bool bigEndian = false)
{
    Bytes b(bigEndian);
    b.U32(version).U32(start).U32(stop).I32(direction).I32(release);
    if (version >= 2)
        b.U32(0);
    b.U32(crossfadeOn).U32(length).F32(x).F32(y);
    return b.Get();
}

SampleInfo Parsed(const std::vector<uint8_t>& payload, uint32_t frames, bool skipStandardLoop = false)
{
    SampleInfo info(SampleInfo::FormatWav, 1, frames, 16, 44100.0f);
    auto stream = MemoryStream(payload);
    ParseSmplChunk(*stream, info, skipStandardLoop);
    return info;
}

std::vector<uint8_t> LoopData(uint32_t markers, uint32_t regionEnd, uint32_t bars, uint32_t beats,
                              uint32_t perBar)
{
    Bytes b;
    b.Tag("YCl\x01")
        .U32(2)
        .I32(static_cast<int32_t>(82 + 19 * markers))
        .F32(0.5f)
        .U8(1)
        .U8(1)
        .U8(0)
        .U32(markers);
    for (uint32_t i = 0; i < markers; ++i)
        b.I32(1).U32(i * 100).U32(i * 100).U8(0).U8(0).U8(0).F32(1.0f);
    b.U32(0).U32(regionEnd).U32(bars).U32(beats).U32(perBar).U32(4).F32(120.0f);
    b.Zeros(4 * 3 + 4 + 1 + 4 + 4 + 1 + 4 * 3 + 1);
    return b.Get();
}
} // namespace

TEST(ChunkMetadata, StandardLoopEndIsInclusiveAndBounded)
{
    const SampleInfo info = Parsed(Smpl("\0\0\0\0", "\0\0\0\0", {{0, 1000, 1999}}, {}), 1500);
    EXPECT_TRUE(info.playbackOptions.loopEnabled);
    EXPECT_EQ(info.playbackOptions.loop.type, SampleLoop::Forward);
    EXPECT_EQ(info.playbackOptions.loop.start, 1000u);
    EXPECT_EQ(info.playbackOptions.loop.end, 1500u);

    const SampleInfo alternate = Parsed(Smpl("\0\0\0\0", "\0\0\0\0", {{1, 10, 99}}, {}), 1500);
    EXPECT_EQ(alternate.playbackOptions.loop.type, SampleLoop::Alternate);
    EXPECT_EQ(alternate.playbackOptions.loop.end, 100u);

    const SampleInfo skipped = Parsed(Smpl("\0\0\0\0", "\0\0\0\0", {{0, 10, 99}}, {}), 1500, true);
    EXPECT_FALSE(skipped.playbackOptions.loopEnabled);
}

TEST(ChunkMetadata, SystemExtensionSetsRegionAndCrossfadeOfTheLoop)
{
    const SampleInfo info = Parsed(
        Smpl("VSB ", "VYR ", {{0, 100, 399}}, ExtensionB(2, 10, 99999, 1, 0, 1, 64, 0.5f, 0.6666f)), 1500);
    EXPECT_EQ(info.playbackOptions.start, 10u);
    EXPECT_EQ(info.playbackOptions.stop, 1500);
    EXPECT_EQ(info.playbackOptions.playDirection, 1);
    EXPECT_EQ(info.playbackOptions.playRelease, 0);
    EXPECT_TRUE(info.playbackOptions.loop.crossfadeEnabled);
    EXPECT_EQ(info.playbackOptions.loop.crossfadeLength, 64u);
    EXPECT_EQ(info.playbackOptions.loop.fadeIn.size(), 64u);

    // Without a loop the crossfade has nothing to apply to; version 0 means nothing follows.
    const SampleInfo noLoop =
        Parsed(Smpl("VSB ", "VYR ", {}, ExtensionB(1, 10, 20, 0, 1, 1, 64, 0.5f, 0.6f)), 1500);
    EXPECT_EQ(noLoop.playbackOptions.start, 10u);
    EXPECT_FALSE(noLoop.playbackOptions.loop.crossfadeEnabled);
    const SampleInfo version0 =
        Parsed(Smpl("VSB ", "VYR ", {}, ExtensionB(0, 10, 20, 0, 1, 1, 64, 0.5f, 0.6f)), 1500);
    EXPECT_EQ(version0.playbackOptions.start, 0u);
}

TEST(ChunkMetadata, OlderSamplerExtensionMapsItsLoopTypes)
{
    const std::vector<uint8_t> data = Bytes().U32(0).U32(32).F32(0.4f).F32(0.7f).U32(5).Get();
    struct Case
    {
        int32_t type;
        SampleLoop::Type expected;
        int32_t playRelease;
        bool crossfade;
    };
    const Case cases[] = {
        {32, SampleLoop::OneShot, 1, false},   {33, SampleLoop::Forward, 1, false},
        {34, SampleLoop::Alternate, 1, false}, {36, SampleLoop::Forward, 0, false},
        {37, SampleLoop::Forward, 1, true},    {38, SampleLoop::Alternate, 1, true},
        {39, SampleLoop::OneShot, 1, false},   {40, SampleLoop::Forward, 0, false},
        {41, SampleLoop::Alternate, 0, false}, {42, SampleLoop::Alternate, 0, false},
        {0, SampleLoop::Forward, 1, false},
    };
    for (const Case& c : cases)
    {
        for (const bool reversed : {false, true})
        {
            const SampleInfo info = Parsed(
                Smpl(reversed ? " RYV" : "VYR ", reversed ? "5cvH" : "Hvc5", {{c.type, 100, 900}}, data),
                1500);
            EXPECT_EQ(info.playbackOptions.loop.type, c.expected) << c.type;
            EXPECT_EQ(info.playbackOptions.loop.end, 900u) << c.type;
            EXPECT_EQ(info.playbackOptions.playRelease, c.playRelease) << c.type;
            EXPECT_EQ(info.playbackOptions.loop.crossfadeEnabled, c.crossfade) << c.type;
            EXPECT_EQ(info.playbackOptions.start, 5u) << c.type;
            if (c.crossfade)
            {
                EXPECT_EQ(info.playbackOptions.loop.crossfadeLength, 32u) << c.type;
            }
        }
    }
    // Type 35 plays the sample in reverse and keeps the loop the standard pass set.
    const SampleInfo reverse = Parsed(Smpl("VYR ", "Hvc5", {{35, 100, 899}}, data), 1500);
    EXPECT_EQ(reverse.playbackOptions.playDirection, 1);
    EXPECT_EQ(reverse.playbackOptions.loop.end, 900u);
}

TEST(ChunkMetadata, ImpossibleLoopCountsIgnoreTheChunk)
{
    for (const int32_t count : {-1, INT_MIN + 1, 1000000, 2})
    {
        const SampleInfo info = Parsed(Smpl("VSB ", "VYR ", {{0, 10, 99}}, {}, count), 1500);
        EXPECT_FALSE(info.playbackOptions.loopEnabled) << count;
    }
}

TEST(ChunkMetadata, InstrumentChunkSetsTuningAndRanges)
{
    SampleInfo info(SampleInfo::FormatWav, 1, 10, 16, 44100.0f);
    auto stream = MemoryStream({48, static_cast<uint8_t>(-12), 0, 36, 72, 10, 100});
    ParseInstChunk(*stream, info);
    EXPECT_EQ(info.rootKey, 48);
    EXPECT_EQ(info.fineTune, -12);
    EXPECT_EQ(info.lowKey, 36);
    EXPECT_EQ(info.highKey, 72);
    EXPECT_EQ(info.lowVelocity, 10);
    EXPECT_EQ(info.highVelocity, 100);

    SampleInfo untouched(SampleInfo::FormatWav, 1, 10, 16, 44100.0f);
    auto shortStream = MemoryStream({48, 1, 0});
    ParseInstChunk(*shortStream, untouched);
    EXPECT_EQ(untouched.rootKey, 60);
}

TEST(ChunkMetadata, WavFileChunksReachTheDescription)
{
    const std::vector<Chunk> chunks{
        {"inst", {50, 5, 0, 20, 90, 1, 120}},
        {"smpl", Smpl("VSB ", "VYR ", {{0, 100, 199}}, ExtensionB(1, 7, 300, 0, 1, 1, 16, 0.5f, 0.6666f))},
        {"clm ", Bytes().Text("<!>2048 10000000 wavetable (www.example.com)", false).Get()},
        {"Zavi", {1, 2, 3}},
        {"Lupx", LoopData(2, 88200, 1, 0, 4)},
        {"Lupx", LoopData(0, 44100, 9, 0, 4)},
    };
    const SampleInfo info = ReadDescription(BuildWav(1, 1000, 44100, Ramp(1000, 1), chunks));
    EXPECT_EQ(info.rootKey, 50);
    EXPECT_EQ(info.fineTune, 5);
    EXPECT_EQ(info.lowKey, 20);
    EXPECT_EQ(info.highVelocity, 120);
    EXPECT_TRUE(info.playbackOptions.loopEnabled);
    EXPECT_EQ(info.playbackOptions.loop.start, 100u);
    EXPECT_EQ(info.playbackOptions.loop.end, 200u);
    EXPECT_EQ(info.playbackOptions.start, 7u);
    EXPECT_EQ(info.playbackOptions.stop, 300);
    EXPECT_TRUE(info.playbackOptions.loop.crossfadeEnabled);
    EXPECT_EQ(info.comment, "<!>2048 10000000 wavetable (www.example.com)");
    EXPECT_EQ(info.zaviChunk, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(info.lupexChunk, LoopData(2, 88200, 1, 0, 4));
    EXPECT_FALSE(info.lupexFirst);
    EXPECT_EQ(info.bars, 1u);
    EXPECT_EQ(info.beatsPerBar, 4u);
    EXPECT_FLOAT_EQ(info.tempo, 120.0f);
}

TEST(ChunkMetadata, LoopAnalysisBeforeTheStretchChunkSetsTheFlag)
{
    const SampleInfo first = ReadDescription(
        BuildWav(1, 10, 44100, Ramp(10, 1), {{"Qorv", LoopData(0, 10, 1, 0, 4)}, {"Zavi", {1}}}));
    EXPECT_TRUE(first.lupexFirst);
    EXPECT_FALSE(first.lupexChunk.empty());
}

TEST(ChunkMetadata, ChunksBeforeTheFormatChunkAreNotRead)
{
    const SampleInfo info = ReadDescription(
        BuildWav(1, 1500, 44100, Ramp(1500, 1), {{"clm ", Bytes().Text("early", false).Get()}}, true));
    EXPECT_TRUE(info.comment.IsEmpty());
}

TEST(ChunkMetadata, UnityNoteOfTheSamplerChunkIsNotTheRootKey)
{
    LibSndFileSampleReader::SetLibraryVersionForTesting(nullptr);
    // The chunk says unity note 60; a "smpl" without "inst" leaves the root key to the decoder, which
    // reports the unity note of libsndfile's own parse. The chunk walk itself never sets it.
    SampleInfo info(SampleInfo::FormatWav, 1, 1500, 16, 44100.0f);
    info.rootKey = 33;
    auto stream = MemoryStream(Smpl("\0\0\0\0", "\0\0\0\0", {{0, 1, 99}}, {}));
    ParseSmplChunk(*stream, info, false);
    EXPECT_EQ(info.rootKey, 33);
}

TEST(ChunkMetadata, AiffChunksReachTheDescription)
{
    const std::vector<uint8_t> basc =
        Bytes(true).U32(1).U16(0).U16(10).U16(0).U16(0).U16(4).U16(4).U16(0).Get();
    Bytes trns(true);
    trns.Zeros(72).U32(3);
    for (uint32_t i = 0; i < 3; ++i)
        trns.U32(0).U32(100 * (i + 1)).Zeros(16);
    const std::vector<uint8_t> appl =
        Bytes(true).Tag("VYR ").Append(ExtensionB(1, 12, 34, 1, 0, 0, 0, 0.0f, 0.0f, true)).Get();
    const SampleInfo info = ReadDescription(
        BuildAiff(1, 500, 44100, Ramp(500, 1), {{"basc", basc}, {"trns", trns.Get()}, {"APPL", appl}}),
        "a.aif");
    EXPECT_EQ(info.format, SampleInfo::FormatAiff);
    EXPECT_EQ(info.bars, 2u);
    EXPECT_EQ(info.beats, 2u);
    EXPECT_EQ(info.beatsPerBar, 4u);
    EXPECT_EQ(info.beatUnit, 4u);
    EXPECT_EQ(info.markers, (std::vector<uint32_t>{100, 200, 300}));
    EXPECT_EQ(info.playbackOptions.start, 12u);
    EXPECT_EQ(info.playbackOptions.stop, 34);
    EXPECT_EQ(info.playbackOptions.playDirection, 1);

    const std::vector<uint8_t> xfad = Bytes(true).Tag("Hvc5").Tag("xFad").U32(77).Zeros(16).Get();
    EXPECT_EQ(ReadDescription(BuildAiff(1, 500, 44100, Ramp(500, 1), {{"APPL", xfad}}), "a.aif")
                  .playbackOptions.start,
              77u);
}

TEST(ChunkMetadata, TransientCountsTheChunkCannotHoldLeaveTheMarkers)
{
    for (const uint32_t count : {0u, 50001u, 4u})
    {
        Bytes trns(true);
        trns.Zeros(72).U32(count);
        for (uint32_t i = 0; i < 3; ++i)
            trns.U32(0).U32(100 * (i + 1)).Zeros(16);
        const SampleInfo info =
            ReadDescription(BuildAiff(1, 500, 44100, Ramp(500, 1), {{"trns", trns.Get()}}), "a.aif");
        EXPECT_TRUE(info.markers.empty()) << count;
    }
}

TEST(ChunkMetadata, CafInformationGivesMusicalLengthAndKey)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> information;
        uint32_t bars;
        uint32_t beats;
        uint32_t perBar;
        uint8_t rootKey;
    };
    const Case cases[] = {
        {"beat count without a signature", {"beat count", "8"}, 0, 0, 0, 60},
        {"beat count and signature", {"beat count", "10", "time signature", "4/4"}, 2, 2, 4, 60},
        {"key signature", {"key signature", "A3"}, 0, 0, 0, 69},
        {"unknown keys", {"artist", "someone", "beat count", "x"}, 0, 0, 0, 60},
    };
    for (const Case& c : cases)
    {
        const SampleInfo info = ReadDescription(BuildCaf(100, 44100, c.information), "a.caf");
        EXPECT_EQ(info.format, SampleInfo::FormatCaf) << c.name;
        EXPECT_EQ(info.frames, 100u) << c.name;
        EXPECT_EQ(info.bars, c.bars) << c.name;
        EXPECT_EQ(info.beats, c.beats) << c.name;
        EXPECT_EQ(info.beatsPerBar, c.perBar) << c.name;
        EXPECT_EQ(info.rootKey, c.rootKey) << c.name;
    }
}

TEST(ChunkMetadata, AcidChunkGivesTempoAndAWholeFileLoop)
{
    const std::vector<uint8_t> acid =
        Bytes().U32(0).U16(0).U16(0).U32(0).U32(0).U16(4).U16(4).F32(97.5f).Get();
    const std::vector<uint8_t> bytes = BuildWav(1, 800, 44100, Ramp(800, 1), {{"acid", acid}});
    std::unique_ptr<SampleReader> reader(
        SampleReader::Create(Path("a.wav"), MemoryStream(bytes).release(), 0, true));
    ASSERT_NE(reader, nullptr);
    SampleInfo info(SampleInfo::FormatWav, 1, 800, 16, 44100.0f);
    ReadAcidMetadata(*reader, info);
    EXPECT_EQ(info.tempo, 97.5f);
    EXPECT_TRUE(info.playbackOptions.loopEnabled);
    EXPECT_EQ(info.playbackOptions.loop.end, 800u);

    const std::vector<uint8_t> oneShot =
        Bytes().U32(3).U16(62).U16(0).U32(0).U32(8).U16(4).U16(4).F32(90.0f).Get();
    std::unique_ptr<SampleReader> second(SampleReader::Create(
        Path("b.wav"), MemoryStream(BuildWav(1, 800, 44100, Ramp(800, 1), {{"acid", oneShot}})).release(), 0,
        true));
    SampleInfo described(SampleInfo::FormatWav, 1, 800, 16, 44100.0f);
    ReadAcidMetadata(*second, described);
    EXPECT_EQ(described.bars, 2u);
    EXPECT_EQ(described.rootKey, 62);
    EXPECT_EQ(described.tempo, 90.0f);
    EXPECT_FALSE(described.playbackOptions.loopEnabled);
}
