// Wavetable sources: sample files (one cycle per channel, rows by name suffix or marker text), the three
// ".wt" kinds with their length rules and damaged headers, the built-in "sine", and the size caps.
#include "WavetableTestSupport.h"

#include "Vyr/Oscillators/Wavetable/MipMap.h"
#include "Vyr/Oscillators/Wavetable/WavetableFiles.h"
#include "Vyr/Samples/WavetableMarkers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using vyr::MipMap;
using vyr::String;
using vyr::test::wavetable::Cycle;
using vyr::test::wavetable::WavetableFiles;

// Writes small sources into a test folder, loads each by its path and checks the shape and content
// of the table, or that the load gives null. The helper's write methods return the path they
// wrote, so most checks pass that straight to Load. Refusals mostly differ from a loadable source
// in one respect, such as a single sample too many or a bad header field, so that this alone
// explains the null. Level 0 is read where amplitude matters, and the other levels where
// band-limiting or their lengths do.
class WavetableFilesTest : public ::testing::Test
{
  protected:
    static std::unique_ptr<MipMap> Load(const String& name) { return vyr::test::wavetable::LoadTable(name); }

    WavetableFiles files;
};

// Lays the frames end to end, each with a slightly larger amplitude than the one before (0.50,
// 0.51, 0.52 and so on).
std::vector<double> Rows(int frames, int frameSize)
{
    std::vector<double> values;
    for (int f = 0; f < frames; ++f)
    {
        const std::vector<double> cycle = Cycle(frameSize, {0.5 + 0.01 * f});
        values.insert(values.end(), cycle.begin(), cycle.end());
    }
    return values;
}

// A suffix that gives no usable row size leaves the file a single cycle: Pad_1000 has only 768
// samples, and Odd_7 and Long_123456 also load as one frame although their data was built from
// several rows. The level count follows the cycle length rounded up to a power of two, with 11 as
// the least here: 2048 is 2^11 and gives 11, 3000 rounds up to 4096 and gives 12, and rows of 256
// still give 11.
TEST_F(WavetableFilesTest, SampleFilesBecomeFramesByChannelSuffixOrMarker)
{
    struct Case
    {
        const char* name;
        std::vector<double> values;
        int channels;
        std::string marker;
        std::uint32_t frames;
        std::uint32_t levels;
    };
    // The marker states the row size 256. Marked.wav has no number in its name, so its four frames
    // can only come from this text.
    const std::string marker = std::string("<!>256 ") + vyr::WavetableMarkers::kSecondEditor;
    const std::vector<Case> cases{
        {"Saw.wav", Cycle(2048, {0.5, 0.25}), 1, "", 1, 11},
        {"Stereo.wav", Cycle(1024, {0.5}), 2, "", 2, 11},
        {"Pad_256.wav", Rows(8, 256), 1, "", 8, 11},
        {"Pad_1000.wav", Rows(3, 256), 1, "", 1, 11},
        {"Odd_7.wav", Rows(8, 7), 1, "", 1, 11},
        {"Long_123456.wav", Rows(2, 2048), 1, "", 1, 12},
        {"Marked.wav", Rows(4, 256), 1, marker, 4, 11},
        {"Cycle3000.wav", Cycle(3000, {0.5}), 1, "", 1, 12},
    };
    for (const Case& c : cases)
    {
        std::vector<std::pair<std::string, std::string>> chunks;
        if (!c.marker.empty())
            chunks.emplace_back("clm ", c.marker);
        // Chunk identifiers in a WAV file are four characters long, hence the trailing space in
        // the one added above.
        const String path = files.WriteWav(c.name, c.values, c.channels, chunks);
        const auto table = Load(path);
        ASSERT_NE(table, nullptr) << c.name;
        EXPECT_EQ(table->GetNumFrames(), c.frames) << c.name;
        EXPECT_EQ(table->GetNumLevels(), c.levels) << c.name;
        EXPECT_EQ(table->name, path);
    }
}

TEST_F(WavetableFilesTest, RowFilesTakeTheFirstChannelInOrder)
{
    // Two frames of 2048: a quiet sine, then a loud one; the right channel is silent.
    std::vector<double> values;
    // Samples are interleaved, left then right, with zeros on the right.
    for (int f = 0; f < 2; ++f)
        for (const double v : Cycle(2048, {f == 0 ? 0.25 : 0.75}))
        {
            values.push_back(v);
            values.push_back(0.0);
        }
    const auto table = Load(files.WriteWav("Rows_2048.wav", values, 2));
    ASSERT_NE(table, nullptr);
    // Two frames would also result from one frame per channel, so the count proves little by
    // itself. The peaks below decide it: read per channel, frame 1 would be the silent right side.
    ASSERT_EQ(table->GetNumFrames(), 2u);
    const auto peak = [&](std::uint32_t frame)
    {
        float p = 0.0f;
        for (const float v : table->GetLevel(0, frame))
            p = std::max(p, std::abs(v));
        return p;
    };
    EXPECT_NEAR(peak(0), 0.25f, 1e-3f);
    EXPECT_NEAR(peak(1), 0.75f, 1e-3f);
}

TEST_F(WavetableFilesTest, BuiltInSineIsFoundByItsExactName)
{
    const auto sine = Load(String("sine"));
    ASSERT_NE(sine, nullptr);
    EXPECT_EQ(sine->GetNumFrames(), 1u);
    EXPECT_EQ(sine->GetNumLevels(), 12u);
    // The built-in name is matched with its case; any other spelling is looked up like an ordinary
    // source and finds nothing.
    EXPECT_EQ(Load(String("Sine")), nullptr);
    EXPECT_EQ(Load(files.PathOf("missing.wav")), nullptr);
}

// The last argument is the number of floats really written. The header promises 2048 * 4 = 8192,
// so 8191 and 8193 must both fail: the length is tested for equality, not as a minimum.
TEST_F(WavetableFilesTest, VawtFilesMustEndExactlyAfterTheirData)
{
    const String exact = files.WriteVawt("exact.wt", 2048, 4, 2048 * 4);
    // The ".wt" ending is common to all kinds, so the kind has to come from the file's content.
    EXPECT_EQ(vyr::GetWtKind(vyr::Path(exact)), vyr::WtKind::Vawt);
    const auto table = Load(exact);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetNumFrames(), 4u);

    EXPECT_EQ(Load(files.WriteVawt("short.wt", 2048, 4, 2048 * 4 - 1)), nullptr);
    // One float more than the header says.
    EXPECT_EQ(Load(files.WriteVawt("long.wt", 2048, 4, 2048 * 4 + 1)), nullptr);
}

TEST_F(WavetableFilesTest, PcmFilesNeedTheirMinimumLength)
{
    // 1 * 64 frames of 256 samples need 16384 values; the last check below writes one fewer.
    const String ok = files.WritePcm16("pcm.wt", 256, 1, 64, 256 * 64);
    EXPECT_EQ(vyr::GetWtKind(vyr::Path(ok)), vyr::WtKind::Pcm16);
    const auto table = Load(ok);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetNumFrames(), 64u);
    // Pins the scale from 16-bit integers to floats, which the frame count would not show.
    EXPECT_NEAR(table->GetLevel(0, 0)[1], 0.25f, 1e-4f);
    EXPECT_EQ(Load(files.WritePcm16("pcmshort.wt", 256, 1, 64, 256 * 64 - 1)), nullptr);
}

TEST_F(WavetableFilesTest, DamagedWtHeadersAreRefused)
{
    struct Case
    {
        const char* name;
        String path;
    };
    // Negative PCM fields are dangerous to a minimum-length test: -256 * 1 * 4 asks for -1024
    // samples, which any file satisfies, so the sign must be checked first. The vawt file with too
    // many frames carries all the data its header promises, leaving the frame count as the only
    // reason to refuse it.
    const std::vector<Case> cases{
        // 4 x 2^30 x 4 wraps to 0 in 32 bits: a 12-byte file would pass the length test.
        {"vawt overflow", files.WriteVawt("overflow.wt", 0x40000000u, 4, 0)},
        {"vawt zero frames", files.WriteVawt("noframes.wt", 2048, 0, 0)},
        {"vawt zero samples", files.WriteVawt("nosamples.wt", 0, 4, 0)},
        {"vawt too many frames",
         files.WriteVawt("many.wt", 2, MipMap::kMaxFrames + 1, 2 * (MipMap::kMaxFrames + 1))},
        {"pcm negative samples", files.WritePcm16("negs.wt", -256, 1, 4, 16)},
        {"pcm negative frames", files.WritePcm16("negf.wt", 256, 1, -4, 16)},
        {"pcm negative width", files.WritePcm16("negw.wt", 256, -1, 4, 0)},
        {"pcm zero frames", files.WritePcm16("zerof.wt", 256, 1, 0, 0)},
        {"unknown kind", files.Write("other.wt", std::string(100, 'x'))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Load(c.path), nullptr) << c.name;
}

TEST_F(WavetableFilesTest, SamplesThatAreNotFiniteOrNearTheFloatLimitGiveAFiniteTable)
{
    // A fuzzed vawt file: values near the float limit overflowed the transforms into infinities.
    const float values[] = {std::nanf(""), INFINITY, -INFINITY, 3e38f, -3e38f, 1e-45f, 0.5f};
    // 128 floats match the header's 2 * 64, so the length rule passes and the values themselves
    // are put to the test. Since 64 % 7 is 1, the second frame starts one value later in the
    // pattern than the first.
    const std::unique_ptr<MipMap> table =
        Load(files.WriteVawt("wild.wt", 64, 2, 128, [&](std::size_t i) { return values[i % 7]; }));
    ASSERT_NE(table, nullptr);
    // Every level is checked, not just the widest, because band-limiting can overshoot the samples
    // it starts from; the factor 2 leaves room for that.
    for (std::uint32_t f = 0; f < table->GetNumFrames(); ++f)
        for (std::uint32_t L = 0; L < table->GetNumLevels(); ++L)
            for (const float v : table->GetLevel(L, f))
                ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 2.0f * MipMap::kMaxSampleMagnitude)
                    << "frame " << f << " level " << L << ": " << v;
}

TEST_F(WavetableFilesTest, HarmonicFilesAreNormalisedByTheirLargestMagnitude)
{
    // Only frame 0 has a harmonic. The other 32 frames are silent, and frame 1 must stay exactly 0
    // rather than be divided by a peak of its own.
    const auto sine =
        Load(files.WriteHarmonic("h.wt", [](int f, int h) { return f == 0 && h == 1 ? 1.0f : 0.0f; }));
    ASSERT_NE(sine, nullptr);
    ASSERT_EQ(sine->GetNumFrames(), 33u);
    float peak0 = 0.0f;
    float peak1 = 0.0f;
    for (const float v : sine->GetLevel(0, 0))
        peak0 = std::max(peak0, std::abs(v));
    for (const float v : sine->GetLevel(0, 1))
        peak1 = std::max(peak1, std::abs(v));
    EXPECT_NEAR(peak0, 1.0f, 2e-3f);
    EXPECT_EQ(peak1, 0.0f);

    // Never above 0 on the way: a positive-only normaliser would divide by 0.
    const auto negative =
        Load(files.WriteHarmonic("neg.wt", [](int, int h) { return h == 2 ? -1.0f : 0.0f; }));
    ASSERT_NE(negative, nullptr);
    for (const float v : negative->GetLevel(0, 0))
        ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 1.01f) << v;
    // With every harmonic 0 there is no magnitude to divide by, so the file is refused rather than
    // loaded as silence.
    EXPECT_EQ(Load(files.WriteHarmonic("zero.wt", [](int, int) { return 0.0f; })), nullptr);
}

// The number in a file name orders the series, but the cycle length decides the level: 512 is 2048
// / 4, so Glass_1 becomes level 2, not level 1. Levels without a file are rebuilt at 16 times
// their plain length: level 1 has 16 * 1024 = 16384 samples and level 3 has 16 * 256. The 4 added
// to each size is the guard samples.
TEST_F(WavetableFilesTest, LevelFoldersPlaceFileLevelsAndRebuildTheRest)
{
    ASSERT_TRUE(files.folder.Child("Glass").createDirectory());
    files.WriteWav("Glass/Glass_0.wav", Cycle(2048, {0.5, 0.0, 0.2}));
    // A lone sine of amplitude 0.4 peaks differently from Glass_0, so a level 1 taken from this
    // file would miss the peak compared below.
    files.WriteWav("Glass/Glass_1.wav", Cycle(512, {0.4}));
    const auto glass = Load(files.PathOf("Glass"));
    ASSERT_NE(glass, nullptr);
    ASSERT_EQ(glass->GetNumFrames(), 1u);
    ASSERT_EQ(glass->GetNumLevels(), 11u);
    EXPECT_EQ(glass->GetLevel(0, 0).size(), 2048u + 4u);
    EXPECT_EQ(glass->GetLevel(1, 0).size(), 16384u + 4u);
    EXPECT_EQ(glass->GetLevel(2, 0).size(), 512u + 4u);
    EXPECT_EQ(glass->GetLevel(3, 0).size(), 16u * 256u + 4u);
    EXPECT_DOUBLE_EQ(glass->GetInverseCycleLength(), 16.0 / 2048.0);
    // Level 1 is level 0 band-limited below harmonic 512: the third harmonic stays.
    float peak = 0.0f;
    for (const float v : glass->GetLevel(1, 0))
        peak = std::max(peak, std::abs(v));
    float filePeak = 0.0f;
    for (const float v : glass->GetLevel(0, 0))
        filePeak = std::max(filePeak, std::abs(v));
    EXPECT_NEAR(peak, filePeak, 2e-3f);

    // Without index 0 the series does not start, whatever follows.
    ASSERT_TRUE(files.folder.Child("Gap").createDirectory());
    files.WriteWav("Gap/Gap_1.wav", Cycle(512, {0.4}));
    EXPECT_EQ(Load(files.PathOf("Gap")), nullptr);
    // An empty file has no octave.
    ASSERT_TRUE(files.folder.Child("Empty").createDirectory());
    files.WriteWav("Empty/Empty_0.wav", {});
    EXPECT_EQ(Load(files.PathOf("Empty")), nullptr);
}

// Each oversized source is one step past its limit and holds a plain constant 0.1, so nothing but
// its size stands against it. The text file shows that a ".wav" name is not enough without sound
// data inside.
TEST_F(WavetableFilesTest, OversizedSourcesAreRefusedBeforeTheyAreRead)
{
    // 257 rows of 64 samples: more frames than a table holds.
    EXPECT_EQ(Load(files.WriteWav("Many_64.wav", std::vector<double>(64 * (MipMap::kMaxFrames + 1), 0.1))),
              nullptr);
    // One cycle longer than the longest a table stretches.
    EXPECT_EQ(Load(files.WriteWav("Long.wav", std::vector<double>(MipMap::kMaxCycleLength + 1, 0.1))),
              nullptr);
    // An existing file no reader takes.
    EXPECT_EQ(Load(files.Write("text.wav", "not a sound")), nullptr);
}
} // namespace
