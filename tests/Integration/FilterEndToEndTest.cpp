// Filters through the built bundle: the demo program with a filter per voice in its keygroup over white
// noise (a sample of it, the same in every render), played from a MIDI file of keys 60 and 72. With a biquad
// low-pass at 1 kHz tracking the key fully, key 72 (cutoff 2 kHz) carries about twice the energy of key 60:
// white noise through a low-pass scales with the cutoff. The same holds for every low-pass of the edit page's
// filter menu; every choice of it renders finite sound, and the comb tuned to C3 rings at key 72's pitch. The
// ladder renders finite sound with each of its solvers. The harmonic resonators ring at the played key's
// period, and the digital filter at 96 dB per octave leaves the octave above its cutoff 80 dB below its pass
// band.
#include "FilterKeysRender.h"
#include "SamplePlayerDemoState.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
class FilterEndToEndTest : public KeysSixtyAndSeventyTwoTest
{
  protected:
    FilterEndToEndTest() : KeysSixtyAndSeventyTwoTest("vyr-filter-e2e-") {}

    /** The demo multi playing two seconds of white noise from a sample, at its own pitch for every key (the
        same samples each render: the demo's noise oscillator is seeded afresh every time, and the energies
        compared here would spread by more than the filters' differences), with `insert` per voice in its
        keygroup. */
    std::vector<std::uint8_t> StateWithFilter(const std::string& insert)
    {
        const std::filesystem::path noise = folder / "white-noise.wav";
        if (!std::filesystem::exists(noise))
        {
            std::mt19937 generator(1);
            std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
            std::vector<float> samples(2 * static_cast<std::size_t>(kSampleRate));
            for (float& sample : samples)
                sample = uniform(generator);
            const std::string wav = test::Float32MonoWavBytes(static_cast<int>(kSampleRate), samples);
            std::ofstream(noise, std::ios::binary)
                .write(wav.data(), static_cast<std::streamsize>(wav.size()));
        }
        const std::vector<std::uint8_t> bytes = SamplePlayerDemoState(noise.string(), false);
        std::string xml(bytes.begin(), bytes.end());
        const std::string player = "<SamplePlayer Name=\"Sample\" ";
        const std::size_t at = xml.find(player);
        EXPECT_NE(at, std::string::npos);
        xml.insert(at + player.size(), "NoteTracking=\"0\" ");
        const std::size_t place = xml.find("<Oscillators>", xml.find("<Keygroup "));
        EXPECT_NE(place, std::string::npos);
        if (!insert.empty())
            xml.insert(place, "<Inserts>" + insert + "</Inserts>");
        return std::vector<std::uint8_t>(xml.begin(), xml.end());
    }
};

TEST_F(FilterEndToEndTest, ABiquadTrackingTheKeyDoublesTheNoiseEnergyAnOctaveUp)
{
    const std::vector<float> dry = Play(StateWithFilter(""));
    EXPECT_NEAR(SecondOverFirst(dry), 1.0, 0.1) << "unfiltered, both notes carry the same energy";
    const std::vector<float> filtered = Play(StateWithFilter(
        "<BiquadFilter Name=\"Filter\" Mode=\"1\" Freq=\"1000\" Q=\"0\" KeyTracking=\"1\"/>"));
    EXPECT_LT(Energy(filtered, 0, kSecondNote), 0.2 * Energy(dry, 0, kSecondNote)) << "the low-pass filters";
    EXPECT_NEAR(SecondOverFirst(filtered), 2.0, 0.25);
    EXPECT_EQ(Energy(filtered, kLength - 4800, kLength), 0.0) << "silent after the second release";
}

/** Every choice of the edit page's filter menu, as the keygroup filter set-up makes it. */
struct MenuChoice
{
    const char* label;
    const char* type;
    const char* mode;
    bool lowPass;
};
constexpr MenuChoice kMenuChoices[] = {
    {"LP1", "MoogFilter", nullptr, true}, {"LP2", "IIRLFOFilter", nullptr, true},
    {"LP3", "BiquadFilter", "1", true},   {"HPF", "BiquadFilter", "0", false},
    {"Analog LP", "Retro", "0", true},    {"Analog BP", "Retro", "2", false},
    {"Analog HP", "Retro", "1", false},   {"Rez LP", "Rez", "0", true},
    {"Rez BP", "Rez", "2", false},        {"Rez HP", "Rez", "1", false},
    {"Comb+", "CombFilter", "0", false},  {"Comb-", "CombFilter", "1", false}};

std::string MenuFilter(const MenuChoice& choice, const char* freq, const char* q)
{
    return std::string("<") + choice.type + " Name=\"Filter\"" +
           (choice.mode != nullptr ? std::string(" Mode=\"") + choice.mode + "\"" : std::string()) +
           " Freq=\"" + freq + "\" Q=\"" + q + "\" KeyTracking=\"1\"/>";
}

TEST_F(FilterEndToEndTest, EveryChoiceOfTheFilterMenuPlaysAndEachLowPassTracksTheKey)
{
    const double dry = Energy(Play(StateWithFilter("")), 0, kSecondNote);
    for (const MenuChoice& choice : kMenuChoices)
    {
        const std::vector<float> out = Play(StateWithFilter(MenuFilter(choice, "1000", "0")));
        std::size_t bad = 0;
        for (const float x : out)
            bad += std::isfinite(x) ? 0u : 1u;
        EXPECT_EQ(bad, 0u) << choice.label;
        EXPECT_GT(Energy(out, kSecondNote, kLength), 1e-4 * dry) << choice.label << " sounds";
        if (choice.lowPass)
        {
            EXPECT_LT(Energy(out, 0, kSecondNote), 0.2 * dry) << choice.label << " filters";
            EXPECT_NEAR(SecondOverFirst(out), 2.0, 0.3) << choice.label;
        }
    }
}

TEST_F(FilterEndToEndTest, ACombTunedToC3RingsAtTheKeysPitch)
{
    const std::vector<float> out = Play(StateWithFilter(MenuFilter(kMenuChoices[10], "261.63", "0.9")));
    // Key 72's held note, once the comb has settled.
    const std::size_t from = kSecondNote + 4800;
    const std::size_t to = kSecondNote + 60000;
    auto correlation = [&](std::size_t lag)
    {
        double sum = 0.0;
        for (std::size_t n = from; n < to; ++n)
            sum += static_cast<double>(out[n]) * out[n + lag];
        return sum;
    };
    std::vector<double> r(151, 0.0);
    std::size_t best = 30;
    for (std::size_t lag = 30; lag <= 150; ++lag)
    {
        r[lag] = correlation(lag);
        if (r[lag] > r[best])
            best = lag;
    }
    ASSERT_GT(best, 30u);
    ASSERT_LT(best, 150u);
    // The peak between whole lags, from the parabola through its neighbours.
    const double peak = static_cast<double>(best) +
                        0.5 * (r[best - 1] - r[best + 1]) / (r[best - 1] - 2.0 * r[best] + r[best + 1]);
    EXPECT_NEAR(peak, 48000.0 / 523.25, 1.0) << "C4's period";
    for (const float x : out)
        ASSERT_TRUE(std::isfinite(x));
}

TEST_F(FilterEndToEndTest, TheLadderRendersFiniteSoundWithEverySolver)
{
    const double dry = Energy(Play(StateWithFilter("")), 0, kSecondNote);
    for (const char* algorithm : {"0", "1", "2"})
        for (const char* type : {"0", "1"})
        {
            const std::vector<float> out = Play(StateWithFilter(
                std::string("<MoogLadder Name=\"Ladder\" Freq=\"800\" Q=\"0.8\" ResonanceTrim=\"0.2\" "
                            "KeyTracking=\"1\" VoltageRef=\"0.5\" Oversampling=\"3\" Algorithm=\"") +
                algorithm + "\" OversamplingType=\"" + type + "\"/>"));
            std::size_t bad = 0;
            for (const float x : out)
                bad += std::isfinite(x) ? 0u : 1u;
            EXPECT_EQ(bad, 0u) << "algorithm " << algorithm << ", type " << type;
            // An 800 Hz cutoff keeps a few percent of white noise's energy, the resonance a fifth of the
            // pass-band.
            EXPECT_GT(Energy(out, 0, kSecondNote), 1e-4 * dry)
                << "algorithm " << algorithm << ", type " << type;
            EXPECT_GT(Energy(out, kSecondNote, kLength), 1e-4 * dry)
                << "algorithm " << algorithm << ", type " << type;
        }
}
/** The lag between `low` and `high` at which the autocorrelation of out[from, to) peaks, between whole lags
    from the parabola through its neighbours. */
double AutocorrelationPeak(const std::vector<float>& out, std::size_t from, std::size_t to, std::size_t low,
                           std::size_t high)
{
    std::vector<double> r(high + 2, 0.0);
    std::size_t best = low;
    for (std::size_t lag = low - 1; lag <= high + 1; ++lag)
    {
        for (std::size_t n = from; n < to; ++n)
            r[lag] += static_cast<double>(out[n]) * out[n + lag];
        if (lag >= low && lag <= high && r[lag] > r[best])
            best = lag;
    }
    return static_cast<double>(best) +
           0.5 * (r[best - 1] - r[best + 1]) / (r[best - 1] - 2.0 * r[best] + r[best + 1]);
}

TEST_F(FilterEndToEndTest, HarmonicResonatorsRingAtThePlayedKey)
{
    // Band 1 alone (the descriptions' default) at coarse 0, Mix 1, tuned by the key.
    const std::vector<float> out = Play(StateWithFilter(
        "<HarmonicResonators Name=\"Resonators\" KeyTracking=\"1\" Mix=\"1\" Decay=\"1000\"/>"));
    for (const float x : out)
        ASSERT_TRUE(std::isfinite(x));
    EXPECT_NEAR(AutocorrelationPeak(out, 9600, 60000, 150, 220), 48000.0 / 261.63, 1.0) << "key 60";
    EXPECT_NEAR(AutocorrelationPeak(out, kSecondNote + 9600, kSecondNote + 60000, 70, 110), 48000.0 / 523.25,
                1.0)
        << "key 72";
}

TEST_F(FilterEndToEndTest, TheDigitalFilterAtNinetySixDecibelsClearsTheOctavesAboveItsCutoff)
{
    const std::vector<float> out =
        Play(StateWithFilter("<DigitalFilter Name=\"Filter\" Type=\"0\" Slope=\"7\" Freq=\"1000\"/>"));
    for (const float x : out)
        ASSERT_TRUE(std::isfinite(x));
    // Energy per band from a Hann-windowed transform of key 60's held note.
    constexpr std::size_t kWindow = 16384;
    const std::size_t from = 9600;
    std::vector<double> windowed(kWindow);
    for (std::size_t n = 0; n < kWindow; ++n)
        windowed[n] = out[from + n] * (0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(n) / kWindow));
    const auto bandEnergy = [&](double lowHz, double highHz)
    {
        double sum = 0.0;
        const auto first = static_cast<std::size_t>(std::ceil(lowHz * kWindow / kSampleRate));
        const auto last = static_cast<std::size_t>(std::floor(highHz * kWindow / kSampleRate));
        for (std::size_t k = first; k <= last; ++k)
        {
            // Goertzel at bin k.
            const double coefficient = 2.0 * std::cos(2.0 * M_PI * static_cast<double>(k) / kWindow);
            double s1 = 0.0;
            double s2 = 0.0;
            for (const double x : windowed)
            {
                const double s = x + coefficient * s1 - s2;
                s2 = s1;
                s1 = s;
            }
            sum += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        }
        return sum / static_cast<double>(last - first + 1);
    };
    const double pass = bandEnergy(100.0, 500.0);
    const double stop = bandEnergy(2000.0, 4000.0);
    ASSERT_GT(pass, 0.0);
    EXPECT_LT(10.0 * std::log10(stop / pass), -80.0);
}
} // namespace
} // namespace vyr::host
