// Audio files as envelope curves: level per hop with its follower, brightness from the spectral centroid, and
// pitch by blocks, on files the tests write; rates and files that leave nothing to analyse give empty curves.
#include "Vyr/Samples/CurveAnalysis.h"

#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Samples/SampleFixtures.h"
#include "Vyr/Samples/VolumeSampleReaders.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vyr::test
{
namespace
{
class CurveAnalysisTest : public ::testing::Test
{
  protected:
    CurveAnalysisTest()
    {
        VFSHolder::GetInstance()->MountNativeVolumes();
        InstallVolumeSampleReaders();
    }

    /** A float WAV of the mono frames at the rate, as a path. */
    Path Write(const std::string& name, const std::vector<float>& frames, uint32_t rate = 44100,
               uint32_t channels = 1)
    {
        return Path(WriteFile(folder.File(name),
                              WriteSoundFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, rate, frames)));
    }

    static std::vector<float> Sine(double hz, uint32_t frames, double rate = 44100.0, float level = 0.5f)
    {
        std::vector<float> x(frames);
        for (uint32_t n = 0; n < frames; ++n)
            x[n] = level * static_cast<float>(std::sin(2.0 * M_PI * hz * n / rate));
        return x;
    }

    ScratchFolder folder;
};

TEST_F(CurveAnalysisTest, LevelPerHopWithTheFollower)
{
    std::vector<float> frames(1000, 0.5f);
    float rate = 0.0f;
    // Attack 0 and release 0 leave the values as measured: the last hop averages 232 frames and 24 zeros.
    const std::vector<float> rms =
        AnalyzeLevelCurve(Write("level.wav", frames), 256, false, rate, 0.0f, 0.0f);
    ASSERT_EQ(rms.size(), 4u);
    EXPECT_NEAR(rate, 44100.0f / 256.0f, 1e-3f);
    EXPECT_NEAR(rms[0], 0.5f, 1e-6f);
    EXPECT_NEAR(rms[3], std::sqrt(0.25f * 232.0f / 256.0f), 1e-6f);
    const std::vector<float> peaks =
        AnalyzeLevelCurve(Write("level.wav", frames), 256, true, rate, 0.0f, 0.0f);
    EXPECT_EQ(peaks[3], 0.5f);

    // A step from silence: with attack 1 ms and release 100 ms (about 0.0017 and 0.938 per value at hop 256),
    // the follower closes the step at once and lets go over many values.
    std::vector<float> step(256 * 40, 0.0f);
    for (std::size_t n = 0; n < 256 * 20; ++n)
        step[n] = 1.0f;
    const std::vector<float> followed =
        AnalyzeLevelCurve(Write("step.wav", step), 256, true, rate, 1.0f, 100.0f);
    ASSERT_EQ(followed.size(), 40u);
    EXPECT_NEAR(followed[0], 1.0f - 0.0017f, 2e-4f);
    const float release = std::exp(-1.0986122886681098f / 17.2265625f);
    EXPECT_NEAR(followed[20], followed[19] * release, 1e-5f);
    EXPECT_NEAR(followed[21], followed[19] * release * release, 1e-5f);
}

TEST_F(CurveAnalysisTest, BrightnessFromTheSpectralCentroid)
{
    // 32 cycles per hop of 1024 at 44100 Hz: all power in bin 32.
    const std::vector<CurvePoint> tone =
        AnalyzeBrightnessCurve(Write("tone.wav", Sine(1378.125, 1024 * 8)), 1024);
    ASSERT_EQ(tone.size(), 8u);
    for (const CurvePoint& point : tone)
        EXPECT_NEAR(point.value, 0.6128f, 0.002f);
    EXPECT_NEAR(tone[2].time, 2048.0f / 44100.0f, 1e-6f);

    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> noise(1024 * 32);
    for (float& x : noise)
        x = uniform(random);
    float mean = 0.0f;
    for (const CurvePoint& point : AnalyzeBrightnessCurve(Write("noise.wav", noise), 1024))
        mean += point.value / 32.0f;
    EXPECT_NEAR(mean, 0.914f, 0.01f);

    for (const CurvePoint& point :
         AnalyzeBrightnessCurve(Write("silence.wav", std::vector<float>(4096, 0.0f)), 1024))
        EXPECT_EQ(point.value, 0.0f);
}

TEST_F(CurveAnalysisTest, SixteenBitFilesMeasureAsTheirValuesInFloat)
{
    // Stereo with unlike channels and a short last hop; 16-bit values and the same values as floats.
    float toneBrightness = 0.0f;
    for (const uint32_t channels : {1u, 2u})
    {
        const uint32_t frames = 1024 * 3 + 333;
        std::vector<int16_t> shorts(std::size_t{frames} * channels);
        std::vector<float> floats(shorts.size());
        std::mt19937 random(channels);
        std::uniform_int_distribution<int> uniform(-32768, 32767);
        for (std::size_t i = 0; i < shorts.size(); ++i)
        {
            const double tone = 20000.0 * std::sin(0.05 * static_cast<double>(i / channels));
            shorts[i] = static_cast<int16_t>(i % channels == 0 ? std::lround(tone) : uniform(random));
            floats[i] = static_cast<float>(shorts[i]) / 32768.0f;
        }
        const Path pcm(WriteFile(folder.File("pcm.wav"), BuildWav(channels, frames, 44100, shorts, {})));
        const Path real = Write("float.wav", floats, 44100, channels);
        float rate = 0.0f;
        for (const bool peak : {false, true})
            EXPECT_EQ(AnalyzeLevelCurve(pcm, 256, peak, rate, 1.0f, 100.0f),
                      AnalyzeLevelCurve(real, 256, peak, rate, 1.0f, 100.0f))
                << channels << (peak ? " peak" : " RMS");
        const std::vector<CurvePoint> fromShorts = AnalyzeBrightnessCurve(pcm, 1024);
        const std::vector<CurvePoint> fromFloats = AnalyzeBrightnessCurve(real, 1024);
        ASSERT_EQ(fromShorts.size(), 4u);
        ASSERT_EQ(fromFloats.size(), 4u);
        for (std::size_t k = 0; k < fromShorts.size(); ++k)
            EXPECT_EQ(fromShorts[k].value, fromFloats[k].value) << channels << " " << k;
        // Both channels count: the noise beside the tone makes the hop brighter.
        if (channels == 1)
            toneBrightness = fromShorts[0].value;
        else
            EXPECT_GT(fromShorts[0].value, toneBrightness + 0.2f);
    }
}

TEST_F(CurveAnalysisTest, PitchOfVoicedBlocksOnly)
{
    const std::vector<CurvePoint> a4 = AnalyzePitchCurve(Write("a4.wav", Sine(440.0, 44100)));
    ASSERT_FALSE(a4.empty());
    for (const CurvePoint& point : a4)
        EXPECT_NEAR(point.value, 69.0f, 0.05f);
    EXPECT_TRUE(AnalyzePitchCurve(Write("low.wav", Sine(30.0, 44100))).empty()) << "30 Hz is unvoiced";
    EXPECT_TRUE(AnalyzePitchCurve(Write("high.wav", Sine(5000.0, 44100))).empty()) << "5 kHz is unvoiced";

    // C4 from 0.4 s on: the curve starts at 0 with that note; then D4 after a gap of silence (no point
    // there).
    std::vector<float> late(44100, 0.0f);
    const std::vector<float> c4 = Sine(261.6256, 1764 * 5);
    std::copy(c4.begin(), c4.end(), late.begin() + 1764 * 10);
    const std::vector<float> d4 = Sine(293.6648, 1764 * 5);
    std::copy(d4.begin(), d4.end(), late.begin() + 1764 * 17);
    const std::vector<CurvePoint> curve = AnalyzePitchCurve(Write("late.wav", late));
    ASSERT_GE(curve.size(), 3u);
    EXPECT_EQ(curve.front().time, 0.0f);
    EXPECT_NEAR(curve.front().value, 60.0f, 0.05f);
    EXPECT_NEAR(curve[1].time, 0.4f, 1e-4f);
    EXPECT_NEAR(curve.back().value, 62.0f, 0.05f);
    for (std::size_t i = 1; i < curve.size(); ++i)
        EXPECT_GE(curve[i].time, curve[i - 1].time);

    // Voiced, unvoiced (5 kHz), voiced blocks: the old pitch holds up to the third block, then steps.
    std::vector<float> stepped = Sine(261.6256, 1764);
    const std::vector<float> high = Sine(5000.0, 1764);
    stepped.insert(stepped.end(), high.begin(), high.end());
    const std::vector<float> d = Sine(293.6648, 1764);
    stepped.insert(stepped.end(), d.begin(), d.end());
    const std::vector<CurvePoint> steps = AnalyzePitchCurve(Write("stepped.wav", stepped));
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].time, 0.0f);
    EXPECT_NEAR(steps[1].time, 0.08f, 1e-4f);
    EXPECT_NEAR(steps[1].value, steps[0].value, 1e-6f);
    EXPECT_NEAR(steps[2].time, 0.08f, 1e-4f);
    EXPECT_NEAR(steps[2].value, 62.0f, 0.05f);
}

TEST_F(CurveAnalysisTest, FilesThatLeaveNothingToAnalyseGiveEmptyCurves)
{
    float rate = 1.0f;
    EXPECT_TRUE(AnalyzeLevelCurve(Path(folder.File("none.wav")), 256, false, rate, 1.0f, 100.0f).empty());
    EXPECT_EQ(rate, 0.0f);
    const Path empty = Write("empty.wav", {});
    EXPECT_TRUE(AnalyzeLevelCurve(empty, 256, false, rate, 1.0f, 100.0f).empty());
    EXPECT_TRUE(AnalyzeBrightnessCurve(empty, 1024).empty());
    EXPECT_TRUE(AnalyzePitchCurve(empty).empty());
    const Path tone = Write("tone.wav", Sine(440.0, 4096));
    EXPECT_TRUE(AnalyzeLevelCurve(tone, 0, false, rate, 1.0f, 100.0f).empty()) << "a hop of 0";
    EXPECT_TRUE(AnalyzeBrightnessCurve(tone, 0).empty());
    EXPECT_TRUE(AnalyzePitchCurve(Write("slow.wav", Sine(1.0, 100, 10.0), 10)).empty())
        << "10 Hz: no 40 ms block";

    std::vector<float> broken = Sine(440.0, 4096);
    broken[100] = std::numeric_limits<float>::quiet_NaN();
    broken[2000] = std::numeric_limits<float>::infinity();
    const Path damaged = Write("damaged.wav", broken);
    for (float value : AnalyzeLevelCurve(damaged, 256, false, rate, 1.0f, 100.0f))
        EXPECT_TRUE(std::isfinite(value));
    for (const CurvePoint& point : AnalyzeBrightnessCurve(damaged, 1024))
        EXPECT_TRUE(std::isfinite(point.value));
}
} // namespace
} // namespace vyr::test
