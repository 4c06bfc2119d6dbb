// The three-band compressor through the headless host and the built bundle: the demo state's held noise,
// rendered at 48 kHz without an insert and with a "ThreeBandComp" in the first part's inserts. With every
// band neutral (ratio 1) the level in every third-octave band is the dry one (the bands sum to an all-pass);
// with "Solo1" the bands below LowMidFreq and above MidHighFreq fall off at the slope of the crossovers'
// second-order sections.
#include "SineInsertRender.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
/** The demo state (a held noise) with `insert` in the first part's insert chain. */
std::vector<std::uint8_t> NoiseStateWithInsert(const std::string& insert)
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("<NoiseOscillator "), std::string::npos);
    const std::size_t place = xml.find("<BusRouters>", xml.find("<Part Name=\"Part 0\""));
    EXPECT_NE(place, std::string::npos);
    if (!insert.empty())
        xml.insert(place, "<Inserts>" + insert + "</Inserts>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

/** A4 at velocity 100 held for 30 seconds (28800 ticks at 480 a quarter note and 120 beats per minute). */
std::string WriteLongA4Midi(const std::filesystem::path& folder)
{
    const unsigned char midi[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,
                                  0x01, 0xE0, 'M',  'T',  'r',  'k',  0,    0,    0,    14,   0x00, 0x90,
                                  0x45, 0x64, 0x81, 0xE1, 0x00, 0x80, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const std::filesystem::path path = folder / "a4-long.mid";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(midi), sizeof midi);
    return path.string();
}

constexpr std::size_t kFftSize = 16384;

struct BandLevels
{
    /** Power per band. */
    std::vector<double> power;
    /** The spread of a band's power between two renders of the noise, in dB: eight standard deviations of the
        difference of two estimates, each over the band's bins in every frame (halved for the overlap). The
        noise is seeded afresh in each render and is not quite stationary: five fail one render in ten. */
    std::vector<double> toleranceDb;
};

/** Power per band (centres, a third of an octave wide) of the held note: Hann-windowed frames overlapping by
    half, summed, so that the noise's own spread between renders averages out. */
BandLevels ThirdOctaveLevels(const std::vector<float>& out, const std::vector<double>& centres)
{
    const std::size_t from = static_cast<std::size_t>(0.5 * kSampleRate);
    const std::size_t to = static_cast<std::size_t>(29.5 * kSampleRate);
    EXPECT_GE(out.size(), to);
    std::vector<float> frame(kFftSize);
    std::vector<fftwf_complex> spectrum(kFftSize / 2 + 1);
    std::vector<double> power(spectrum.size(), 0.0);
    std::size_t frames = 0;
    fftwf_plan plan =
        fftwf_plan_dft_r2c_1d(static_cast<int>(kFftSize), frame.data(), spectrum.data(), FFTW_ESTIMATE);
    for (std::size_t at = from; at + kFftSize <= std::min(to, out.size()); at += kFftSize / 2)
    {
        for (std::size_t n = 0; n < kFftSize; ++n)
            frame[n] = out[at + n] *
                       static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / (kFftSize - 1)));
        fftwf_execute(plan);
        ++frames;
        for (std::size_t k = 0; k < spectrum.size(); ++k)
            power[k] += static_cast<double>(spectrum[k][0]) * spectrum[k][0] +
                        static_cast<double>(spectrum[k][1]) * spectrum[k][1];
    }
    fftwf_destroy_plan(plan);
    BandLevels levels;
    for (double centre : centres)
    {
        const double edge = std::pow(2.0, 1.0 / 6.0);
        const auto first = static_cast<std::size_t>(std::ceil(centre / edge * kFftSize / kSampleRate));
        const auto last = static_cast<std::size_t>(std::floor(centre * edge * kFftSize / kSampleRate));
        double sum = 0.0;
        for (std::size_t k = first; k <= last && k < power.size(); ++k)
            sum += power[k];
        levels.power.push_back(sum);
        const double estimates = 0.5 * static_cast<double>(frames * (last - first + 1));
        levels.toleranceDb.push_back(8.0 * std::sqrt(2.0) * 10.0 / std::log(10.0) / std::sqrt(estimates));
    }
    return levels;
}

double Db(double powerRatio)
{
    return 10.0 * std::log10(powerRatio);
}

class MultibandEndToEndTest : public SineInsertRenderTest
{
  protected:
    MultibandEndToEndTest() : SineInsertRenderTest("vyr-multiband-e2e-", 0x64) {}
};

TEST_F(MultibandEndToEndTest, NeutralBandsKeepEveryThirdOctaveAndASoloedMidBandFallsOffAtTheCrossovers)
{
    std::vector<double> centres;
    for (int k = -8; k <= 12; ++k)
        centres.push_back(1000.0 * std::pow(2.0, k / 3.0)); // 160 Hz to 16 kHz
    // The noise is seeded afresh in every render: the levels are compared, not the samples.
    const std::string midi = WriteLongA4Midi(folder);
    const std::vector<float> dry = Render(NoiseStateWithInsert(""), "dry", midi);
    const std::vector<float> neutral =
        Render(NoiseStateWithInsert(
                   "<ThreeBandComp Name=\"3 Band Compressor\" LowMidFreq=\"400\" MidHighFreq=\"3200\" "
                   "Ratio0=\"1\" Ratio1=\"1\" Ratio2=\"1\"/>"),
               "neutral", midi);
    const std::vector<float> solo = Render(
        NoiseStateWithInsert(
            "<ThreeBandComp Name=\"3 Band Compressor\" LowMidFreq=\"400\" MidHighFreq=\"3200\" Solo1=\"1\" "
            "Ratio0=\"1\" Ratio1=\"1\" Ratio2=\"1\"/>"),
        "solo", midi);
    ASSERT_EQ(neutral.size(), dry.size());
    ASSERT_EQ(solo.size(), dry.size());

    const BandLevels dryBands = ThirdOctaveLevels(dry, centres);
    const std::vector<double>& dryLevels = dryBands.power;
    const std::vector<double> neutralLevels = ThirdOctaveLevels(neutral, centres).power;
    const std::vector<double> soloLevels = ThirdOctaveLevels(solo, centres).power;
    for (std::size_t b = 0; b < centres.size(); ++b)
    {
        ASSERT_GT(dryLevels[b], 0.0) << centres[b];
        EXPECT_NEAR(Db(neutralLevels[b] / dryLevels[b]), 0.0, dryBands.toleranceDb[b]) << centres[b] << " Hz";
        EXPECT_LT(dryBands.toleranceDb[b], 1.5) << "enough of the noise for " << centres[b] << " Hz";
        // The soloed mid band: the high-pass at 400 Hz and the low-pass at 3.2 kHz, both squared first-order
        // Butterworth responses (12 dB per octave away from each crossover), on the bilinear transform's
        // warped frequency axis.
        const auto warped = [&](double hertz) { return std::tan(std::numbers::pi * hertz / kSampleRate); };
        const double below = std::pow(warped(centres[b]) / warped(400.0), 2.0);
        const double above = std::pow(warped(centres[b]) / warped(3200.0), 2.0);
        const double expected = 20.0 * std::log10(below / (1.0 + below) / (1.0 + above));
        if (centres[b] <= 250.0 || centres[b] >= 8000.0)
            EXPECT_NEAR(Db(soloLevels[b] / dryLevels[b]), expected, 1.5) << centres[b] << " Hz";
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
