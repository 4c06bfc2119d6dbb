// The analog chorus through the headless host and the built bundle, 48 kHz: the demo state with its noise
// replaced by a sine (an FM oscillator with operator A alone) renders A4 held for two seconds, with an
// "AnalogChorus" in the first part's inserts and without (the sends and the master effects are off in the
// demo state). The chorus runs its delay path in mono with the wet signal inverted on the right: L + R is the
// plain render's L + R times the chorus's dry gain, and L - R carries the wet signal alone, its pitch
// swinging at the mapped modulation rate (3 Hz at the default Speed). A state naming the legacy "Chorus2"
// renders the same.
#include "BundleTestSupport.h"

#include "DemoStates.h"
#include "Editor/HeadlessHostRun.h"
#include "HostOutputFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr float kChorusDryGain = 0.924f;

/** The demo state playing a sine, with `insert` (when given) in the first part's insert chain. */
std::vector<std::uint8_t> ChorusState(const std::string& insert)
{
    return WithFirstPartInsert(DemoStateWithSine(), insert);
}

/** A4 held for two seconds (1,920 ticks at 480 a quarter note and 120 beats per minute). */
std::string WriteHeldA4(const std::filesystem::path& folder)
{
    const unsigned char midi[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,
                                  0x01, 0xE0, 'M',  'T',  'r',  'k',  0,    0,    0,    13,   0x00, 0x90,
                                  0x45, 0x64, 0x8F, 0x00, 0x80, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const std::filesystem::path path = folder / "a4-held.mid";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(midi), sizeof midi);
    return path.string();
}

/** The instantaneous frequency of a signal once per upward zero crossing, with the time of each. */
void CrossingFrequencies(const std::vector<float>& x, std::size_t from, std::size_t to,
                         std::vector<double>& times, std::vector<double>& hertz)
{
    double last = -1.0;
    for (std::size_t n = from + 1; n < to; ++n)
        if (x[n - 1] < 0.0f && x[n] >= 0.0f)
        {
            const double t = static_cast<double>(n - 1) + x[n - 1] / (x[n - 1] - x[n]);
            if (last >= 0.0)
            {
                times.push_back(0.5 * (t + last) / kSampleRate);
                hertz.push_back(kSampleRate / (t - last));
            }
            last = t;
        }
}

/** The rate (0.5 to 10 Hz, in steps of 0.05) at which the frequency track swings most. */
double StrongestSwing(const std::vector<double>& times, const std::vector<double>& hertz)
{
    double mean = 0.0;
    for (double f : hertz)
        mean += f;
    mean /= static_cast<double>(hertz.size());
    double best = 0.0;
    double bestPower = -1.0;
    for (double rate = 0.5; rate <= 10.0; rate += 0.05)
    {
        double re = 0.0;
        double im = 0.0;
        for (std::size_t i = 0; i < hertz.size(); ++i)
        {
            re += (hertz[i] - mean) * std::cos(2.0 * M_PI * rate * times[i]);
            im += (hertz[i] - mean) * std::sin(2.0 * M_PI * rate * times[i]);
        }
        if (re * re + im * im > bestPower)
        {
            bestPower = re * re + im * im;
            best = rate;
        }
    }
    return best;
}

class ChorusEndToEndTest : public BundleTest
{
  protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("vyr-chorus-e2e-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    /** Both channels of the main output the headless host renders from `state` at 48 kHz. */
    std::vector<std::vector<float>> Render(const std::vector<std::uint8_t>& state, const std::string& name)
    {
        const std::filesystem::path statePath = folder / (name + ".xml");
        std::ofstream(statePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
        const std::filesystem::path output = folder / name;
        juce::StringArray args{VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE};
        args.addArray(juce::StringArray{juce::String(WriteHeldA4(folder)), juce::String(output.string()),
                                        "--sample-rate", "48000", "--block", juce::String(kTenMsBlockSize),
                                        "--tail", "0.5", "--state-in", juce::String(statePath.string())});
        const tzr::test::HeadlessHostRun run = tzr::test::RunHeadlessHost(args);
        EXPECT_EQ(run.status, 0) << run.output;
        return ReadMainOutChannels(output);
    }

    std::filesystem::path folder;
};

TEST_F(ChorusEndToEndTest, TheWetSignalCancelsInTheSumAndSwingsAtTheMappedRateInTheDifference)
{
    const auto plain = Render(ChorusState(""), "plain");
    const auto chorus = Render(ChorusState("<AnalogChorus Name=\"Chorus\"/>"), "chorus");
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(chorus.size(), 2u);
    ASSERT_GE(plain[0].size(), 96000u);
    ASSERT_EQ(chorus[0].size(), plain[0].size());

    const auto from = static_cast<std::size_t>(0.2 * kSampleRate);
    const auto to = static_cast<std::size_t>(1.9 * kSampleRate);
    float level = 0.0f;
    float largest = 0.0f;
    std::vector<float> wet(plain[0].size());
    for (std::size_t n = 0; n < plain[0].size(); ++n)
    {
        const float sum = plain[0][n] + plain[1][n];
        level = std::max(level, std::abs(sum));
        largest = std::max(largest, std::abs(chorus[0][n] + chorus[1][n] - kChorusDryGain * sum));
        wet[n] = 0.5f * (chorus[0][n] - chorus[1][n]);
    }
    ASSERT_GT(level, 0.05f) << "the sine is heard";
    EXPECT_LT(largest, 1e-5f * std::max(level, 1.0f)) << "L + R is the dry sum times the dry gain";

    float wetPeak = 0.0f;
    for (std::size_t n = from; n < to; ++n)
        wetPeak = std::max(wetPeak, std::abs(wet[n]));
    EXPECT_GT(wetPeak, 0.05f * level) << "L - R carries the wet signal";
    std::vector<double> times;
    std::vector<double> hertz;
    CrossingFrequencies(wet, from, to, times, hertz);
    ASSERT_GT(hertz.size(), 500u);
    EXPECT_NEAR(StrongestSwing(times, hertz), 3.0, 0.3) << "the delay's modulation at the mapped 3 Hz";

    const auto legacy = Render(ChorusState("<Chorus2 Name=\"Chorus\"/>"), "chorus2");
    ASSERT_EQ(legacy.size(), 2u);
    EXPECT_EQ(legacy[0], chorus[0]);
    EXPECT_EQ(legacy[1], chorus[1]);
}
} // namespace
} // namespace vyr::host
