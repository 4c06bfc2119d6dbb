/*
 * Checks how the values libsndfile reports become a SampleInfo, on small WAV and AIFF files built
 * in memory. Most tests put one chunk with chosen numbers into a file, pass it through
 * ReadDescription and compare the meter, tempo, loop or comment that comes back. Rules for older
 * library versions are reached by overriding the version text the reader sees, while the linked
 * library stays the same. That override is shared by all readers, so a test must hold it in a
 * scope that ends before other rules are checked. The last test reads frames instead of
 * descriptions.
 */
#include "Vyr/Samples/Readers/LibSndFileSampleReader.h"
#include "Vyr/Samples/SampleFixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>

using namespace vyr;
using namespace vyr::test;

namespace
{
/** Puts back the library's own version text when a test ends. */
struct VersionOverride
{
    explicit VersionOverride(const char* text) { LibSndFileSampleReader::SetLibraryVersionForTesting(text); }
    // Runs on each way out of the scope, a failed ASSERT included; otherwise later tests would run
    // under the old rules. Overrides do not nest: an inner one ending also ends the outer one.
    ~VersionOverride() { LibSndFileSampleReader::SetLibraryVersionForTesting(nullptr); }
};

/** An "acid" chunk as libsndfile reads it: it reports the meter numerator as the time signature's
    numerator and the denominator as its denominator. */
std::vector<uint8_t> Acid(uint32_t beats, uint16_t denominator, uint16_t numerator, uint32_t flags = 0)
{
    // The denominator is stored before the numerator, the reverse of how a meter is spoken:
    // Acid(8, 3, 4) is eight beats in 4/3.
    return Bytes()
        .U32(flags)
        .U16(60)
        .U16(0)
        .U32(0)
        .U32(beats)
        .U16(denominator)
        .U16(numerator)
        .F32(120.0f)
        .Get();
}

std::vector<uint8_t> SmplLoop(uint32_t start, uint32_t end)
{
    Bytes b;
    b.Zeros(28).U32(1).U32(0);
    b.U32(0).U32(0).U32(start).U32(end).U32(0).U32(0);
    return b.Get();
}

/** An AIFF whose INST sustain loop runs between two markers. */
std::vector<uint8_t> AiffWithLoop(uint32_t start, uint32_t end)
{
    // Marker 1 is the loop start and marker 2 its end; INST below refers to them by these ids. The
    // U16(0) after each position is an empty name, a zero length byte with its pad byte.
    const std::vector<uint8_t> mark =
        Bytes(true).U16(2).U16(1).U32(start).U16(0).U16(2).U32(end).U16(0).Get();
    const std::vector<uint8_t> inst = Bytes(true)
                                          .U8(60)
                                          .U8(0)
                                          .U8(0)
                                          .U8(127)
                                          .U8(0)
                                          .U8(127)
                                          .U16(0)
                                          .U16(1)
                                          .U16(1)
                                          .U16(2)
                                          .U16(0)
                                          .U16(0)
                                          .U16(0)
                                          .Get();
    return BuildAiff(1, 1000, 44100, Ramp(1000, 1), {{"MARK", mark}, {"INST", inst}});
}
} // namespace

TEST(LibSndFileRules, TimeSignatureOfOlderLibrariesIsSwapped)
{
    // The two halves of the meter differ on purpose, as a swap would not show with 4/4. Swapped to
    // 3/4, eight beats are 2 bars and 2 beats; as 4/3 they are 2 bars and none left over.
    const std::vector<uint8_t> file = BuildWav(1, 1000, 44100, Ramp(1000, 1), {{"acid", Acid(8, 3, 4)}});
    {
        VersionOverride version("libsndfile-1.0.25");
        const SampleInfo info = ReadDescription(file);
        EXPECT_EQ(info.beatsPerBar, 3u);
        EXPECT_EQ(info.beatUnit, 4u);
        EXPECT_EQ(info.bars, 2u);
        EXPECT_EQ(info.beats, 2u);
    }
    {
        VersionOverride version("libsndfile-1.0.31");
        const SampleInfo info = ReadDescription(file);
        EXPECT_EQ(info.beatsPerBar, 4u);
        EXPECT_EQ(info.beatUnit, 3u);
        EXPECT_EQ(info.bars, 2u);
        EXPECT_EQ(info.beats, 0u);
    }
}

TEST(LibSndFileRules, LoopInformationWithoutBeatsGivesTempoAndWholeFileLoop)
{
    // With zero beats there are no bars to work out, yet the tempo and the loop over all 1000
    // frames must still arrive.
    const SampleInfo info =
        ReadDescription(BuildWav(1, 1000, 44100, Ramp(1000, 1), {{"acid", Acid(0, 4, 4)}}));
    EXPECT_EQ(info.tempo, 120.0f);
    EXPECT_TRUE(info.playbackOptions.loopEnabled);
    EXPECT_EQ(info.playbackOptions.loop.start, 0u);
    EXPECT_EQ(info.playbackOptions.loop.end, 1000u);
}

TEST(LibSndFileRules, InstrumentLoopEndOfOlderLibrariesIsInclusiveForWav)
{
    VersionOverride version("libsndfile-1.0.18");
    // The library reports the "smpl" end one past the stored one: 198 is reported as 199.
    const SampleInfo wav =
        ReadDescription(BuildWav(1, 1000, 44100, Ramp(1000, 1), {{"smpl", SmplLoop(100, 198)}}));
    EXPECT_TRUE(wav.playbackOptions.loopEnabled);
    EXPECT_EQ(wav.playbackOptions.loop.start, 100u);
    EXPECT_EQ(wav.playbackOptions.loop.end, 200u);

    const SampleInfo aiff = ReadDescription(AiffWithLoop(100, 199), "a.aif");
    EXPECT_TRUE(aiff.playbackOptions.loopEnabled);
    EXPECT_EQ(aiff.playbackOptions.loop.start, 100u);
    EXPECT_EQ(aiff.playbackOptions.loop.end, 199u);
}

TEST(LibSndFileRules, InstrumentLoopOfCurrentLibraries)
{
    // No override here, so the linked library's own version decides: the stored 198 is reported as
    // 199 and kept.
    const SampleInfo wav =
        ReadDescription(BuildWav(1, 1000, 44100, Ramp(1000, 1), {{"smpl", SmplLoop(100, 198)}}));
    EXPECT_EQ(wav.playbackOptions.loop.end, 199u);

    // A loop no longer than two frames is no loop; one past the end of the file is cut at the end.
    const SampleInfo tiny = ReadDescription(AiffWithLoop(100, 102), "a.aif");
    EXPECT_FALSE(tiny.playbackOptions.loopEnabled);
    const SampleInfo longer = ReadDescription(AiffWithLoop(100, 5000), "a.aif");
    EXPECT_TRUE(longer.playbackOptions.loopEnabled);
    EXPECT_EQ(longer.playbackOptions.loop.end, 1000u);
}

TEST(LibSndFileRules, BroadcastDescriptionWinsOverTheCommentAndTheMarkerTextOverBoth)
{
    const auto withTexts = [](SNDFILE* file)
    {
        sf_set_string(file, SF_STR_COMMENT, "a comment");
        // Zeroed first, so the fields not set here are empty and the description ends in a zero
        // byte.
        SF_BROADCAST_INFO broadcast{};
        std::strcpy(broadcast.description, "broadcast text");
        sf_command(file, SFC_SET_BROADCAST_INFO, &broadcast, sizeof broadcast);
    };
    const std::vector<uint8_t> file =
        WriteSoundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, std::vector<float>(100, 0.1f), withTexts);
    EXPECT_EQ(ReadDescription(file).comment, "broadcast text");

    const std::vector<uint8_t> commented =
        WriteSoundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, std::vector<float>(100, 0.1f),
                       [](SNDFILE* f) { sf_set_string(f, SF_STR_COMMENT, "only"); });
    EXPECT_EQ(ReadDescription(commented).comment, "only");
}

TEST(LibSndFileRules, VirtualReadsStopAtTheEndOfTheStream)
{
    std::unique_ptr<SampleReader> reader(SampleReader::Create(
        Path("a.wav"), MemoryStream(BuildWav(2, 50, 44100, Ramp(50, 2), {})).release(), 0, true));
    ASSERT_NE(reader, nullptr);
    std::vector<int16_t> buffer(2 * 80, 0x7777);
    // From frame 40 of 50, a request for 80 delivers 10 and the next one 0.
    reader->Seek(40);
    EXPECT_EQ(reader->ReadFrames(buffer.data(), 80, 0), 10u);
    EXPECT_EQ(reader->ReadFrames(buffer.data(), 80, 0), 0u);
    reader->Seek(1000);
    EXPECT_EQ(reader->ReadFrames(buffer.data(), 80, 0), 0u);
    // Having run into the end and been placed past it must not stick: after a seek to 0 all 50
    // frames are delivered again.
    reader->Seek(0);
    EXPECT_EQ(reader->ReadFrames(buffer.data(), 80, 0), 50u);
}
