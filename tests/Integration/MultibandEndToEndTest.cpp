// The three-band compressor through the headless host and the built bundle: the demo state with a sine in
// place of its noise, playing a scale of notes from 165 Hz to 10.5 kHz one after another, rendered at 48 kHz
// without an insert and with a "ThreeBandComp" in the first part's inserts. With every band neutral (ratio 1)
// each note keeps its dry level (the bands sum to an all-pass); with "Solo1" each note falls off at the slope
// of the crossovers' second-order sections. A sine renders the same every time, so the renders compare
// closely.
#include "SineInsertRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
/** Every fourth key from E3 to E9, each held for 0.75 s and followed by 0.75 s of silence (720 ticks each at
    480 a quarter note and 120 beats per minute), so that each note's release has faded before the next. */
constexpr int kFirstKey = 52;
constexpr int kKeyStep = 4;
constexpr int kKeys = 19;
constexpr double kSlotSeconds = 1.5;

std::string WriteScaleMidi(const std::filesystem::path& folder)
{
    std::vector<unsigned char> track;
    for (int k = 0; k < kKeys; ++k)
    {
        const auto key = static_cast<unsigned char>(kFirstKey + kKeyStep * k);
        const unsigned char silence[] = {0x85, 0x50}; // 720 ticks
        if (k == 0)
            track.push_back(0x00);
        else
            track.insert(track.end(), std::begin(silence), std::end(silence));
        track.insert(track.end(), {0x90, key, 0x64, 0x85, 0x50, 0x80, key, 0x00});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<unsigned char> midi = {'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                                       0,   0,   1,   0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const auto size = static_cast<std::uint32_t>(track.size());
    midi.insert(midi.end(), {static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
                             static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)});
    midi.insert(midi.end(), track.begin(), track.end());
    const std::filesystem::path path = folder / "scale.mid";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(midi.data()), static_cast<std::streamsize>(midi.size()));
    return path.string();
}

/** The RMS level of each note once its envelope has settled (0.4 s to 0.7 s after its note-on). */
std::vector<double> NoteLevels(const std::vector<float>& out)
{
    std::vector<double> levels;
    for (int k = 0; k < kKeys; ++k)
    {
        const auto from = static_cast<std::size_t>((k * kSlotSeconds + 0.4) * kSampleRate);
        const auto to = static_cast<std::size_t>((k * kSlotSeconds + 0.7) * kSampleRate);
        EXPECT_LE(to, out.size());
        double sum = 0.0;
        for (std::size_t n = from; n < to && n < out.size(); ++n)
            sum += static_cast<double>(out[n]) * out[n];
        levels.push_back(std::sqrt(sum / static_cast<double>(to - from)));
    }
    return levels;
}

class MultibandEndToEndTest : public SineInsertRenderTest
{
  protected:
    MultibandEndToEndTest() : SineInsertRenderTest("vyr-multiband-e2e-", 0x64) {}
};

TEST_F(MultibandEndToEndTest, NeutralBandsKeepEveryNoteAndASoloedMidBandFallsOffAtTheCrossovers)
{
    const std::string midi = WriteScaleMidi(folder);
    const std::vector<float> dry = Render(SineStateWithInsert("", "1"), "dry", midi);
    const std::vector<float> neutral =
        Render(SineStateWithInsert(
                   "<ThreeBandComp Name=\"3 Band Compressor\" LowMidFreq=\"400\" MidHighFreq=\"3200\" "
                   "Ratio0=\"1\" Ratio1=\"1\" Ratio2=\"1\"/>",
                   "1"),
               "neutral", midi);
    const std::vector<float> solo =
        Render(SineStateWithInsert(
                   "<ThreeBandComp Name=\"3 Band Compressor\" LowMidFreq=\"400\" MidHighFreq=\"3200\" "
                   "Solo1=\"1\" Ratio0=\"1\" Ratio1=\"1\" Ratio2=\"1\"/>",
                   "1"),
               "solo", midi);
    ASSERT_EQ(neutral.size(), dry.size());
    ASSERT_EQ(solo.size(), dry.size());

    const std::vector<double> dryLevels = NoteLevels(dry);
    const std::vector<double> neutralLevels = NoteLevels(neutral);
    const std::vector<double> soloLevels = NoteLevels(solo);
    const auto db = [](double ratio) { return 20.0 * std::log10(ratio); };
    const auto warped = [](double hertz) { return std::tan(std::numbers::pi * hertz / kSampleRate); };
    for (int k = 0; k < kKeys; ++k)
    {
        const double hertz = 440.0 * std::pow(2.0, (kFirstKey + kKeyStep * k - 69) / 12.0);
        ASSERT_GT(dryLevels[k], 0.01) << hertz << " Hz";
        EXPECT_NEAR(db(neutralLevels[k] / dryLevels[k]), 0.0, 0.1) << hertz << " Hz";
        // The soloed mid band: the high-pass at 400 Hz and the low-pass at 3.2 kHz, both squared first-order
        // Butterworth responses (12 dB per octave away from each crossover), on the bilinear transform's
        // warped frequency axis.
        const double below = std::pow(warped(hertz) / warped(400.0), 2.0);
        const double above = std::pow(warped(hertz) / warped(3200.0), 2.0);
        const double expected = db(below / (1.0 + below) / (1.0 + above));
        EXPECT_NEAR(db(soloLevels[k] / dryLevels[k]), expected, 0.5) << hertz << " Hz";
    }
}
} // namespace
} // namespace vyr::host

namespace vyr::host
{
namespace
{
float SettledPeak(const std::vector<float>& out)
{
    float peak = 0.0f;
    for (std::size_t n = static_cast<std::size_t>(0.3 * kSampleRate);
         n < static_cast<std::size_t>(0.9 * kSampleRate) && n < out.size(); ++n)
        peak = std::max(peak, std::abs(out[n]));
    return peak;
}

class MultibandSineEndToEndTest : public SineInsertRenderTest
{
  protected:
    MultibandSineEndToEndTest() : SineInsertRenderTest("vyr-multiband-sine-e2e-", 0x7F) {}
};

TEST_F(MultibandSineEndToEndTest, TheCrossoverFilterTheBandLimiterAndTheMasteringChainLoadAndPlay)
{
    // A loud A4 (440 Hz), the program at gain 8.
    const std::vector<float> dry = Render(SineStateWithInsert("", "1.9952623"), "dry");
    const float dryPeak = SettledPeak(dry);
    ASSERT_GT(dryPeak, 0.4f);

    // The crossover filter's low band at 2 kHz passes the tone; its high band there takes it away.
    const auto crossover = [](const char* type)
    {
        return std::string("<CrossOverFilter Name=\"Crossover Filter\" LowFrequency=\"2000\" "
                           "HighFrequency=\"2000\" Type=\"") +
               type + "\"/>";
    };
    const float low = SettledPeak(Render(SineStateWithInsert(crossover("0"), "1.9952623"), "low"));
    const float high = SettledPeak(Render(SineStateWithInsert(crossover("2"), "1.9952623"), "high"));
    EXPECT_NEAR(20.0f * std::log10(low / dryPeak), 0.0f, 0.5f);
    EXPECT_LT(20.0f * std::log10(high / dryPeak), -40.0f);

    // The tone lies in the three-band limiter's mid band: raised by 9 dB there, it is held at the margin.
    const float limited = SettledPeak(Render(
        SineStateWithInsert("<ThreeBandLimiter Name=\"3 Band Limiter\" Threshold1=\"-12\" Margin1=\"-3\"/>",
                            "1.9952623"),
        "limited"));
    // Unlimited it would reach 2.8 times the dry peak; the other bands' share of the tone rides on top.
    EXPECT_LT(limited, 1.15f * std::pow(10.0f, -3.0f / 20.0f));
    EXPECT_GT(limited, 0.6f);

    // The mastering chain ends in its limiter: nothing passes its -0.1 dB margin, and the tone is heard.
    const std::vector<float> mastered =
        Render(SineStateWithInsert("<VYRMastering Name=\"VYR Mastering\" TubeAmount=\"4\" CompThres=\"-10\" "
                                   "LimiterThres=\"-6\"/>",
                                   "1.9952623"),
               "mastered");
    ASSERT_EQ(mastered.size(), dry.size());
    float peak = 0.0f;
    for (float x : mastered)
    {
        ASSERT_TRUE(std::isfinite(x));
        peak = std::max(peak, std::abs(x));
    }
    EXPECT_LE(peak, std::pow(10.0f, -0.1f / 20.0f) * 1.0001f);
    EXPECT_GT(SettledPeak(mastered), 0.5f);
}
} // namespace
} // namespace vyr::host
