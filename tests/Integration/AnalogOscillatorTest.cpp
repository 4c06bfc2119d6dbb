// The "Analog" oscillator through the built bundle: the demo program with its noise oscillator replaced by an
// Analog one plays A4 at 440 Hz, spreads eight copies over both channels, and a saved state plays back the
// same samples.
#include "BundleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{

// Each test builds a state, starts an instance from it and measures the samples that Play
// collects.
class AnalogOscillatorTest : public BundleTest
{
  protected:
    // The state is loaded before Prepare. A failed load or Prepare marks the test as failed but
    // still returns the instance; null means only that none could be made.
    std::unique_ptr<Vst3Instance> Start(const std::vector<std::uint8_t>& state)
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        EXPECT_NE(instance, nullptr);
        // GoogleTest's ASSERT macros need a void function, so the null case is an EXPECT followed
        // by a return.
        if (instance == nullptr)
            return nullptr;
        EXPECT_TRUE(instance->LoadState(state));
        std::string error;
        EXPECT_TRUE(instance->Prepare(kSampleRate, kBlockSize, true, false, error)) << error;
        return instance;
    }

    /** Both channels of the main output over `blocks` blocks, with a note-on of `key` in the first. */
    static std::vector<std::vector<float>> Play(Vst3Instance& instance, int key, int blocks)
    {
        std::vector<std::vector<float>> out(2);
        for (int b = 0; b < blocks; ++b)
        {
            // A fresh list for each block: only the first carries the note-on, and no note-off
            // follows, so the key stays held to the end.
            std::vector<MidiMessage> midi;
            if (b == 0)
                midi.push_back(MidiMessage{0, 0x90, static_cast<std::uint8_t>(key), 100});
            EXPECT_TRUE(instance.Process(kBlockSize, midi, Transport{}));
            for (int c = 0; c < 2; ++c)
            {
                const float* samples = instance.GetOutput(0, c);
                out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(), samples,
                                                        samples + kBlockSize);
            }
        }
        return out;
    }
};

// Averages over all whole periods between the first and last rising crossing after skip; fewer
// than two crossings give 0.
double ZeroCrossingFrequency(const std::vector<float>& x, std::size_t skip)
{
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::size_t n = skip; n + 1 < x.size(); ++n)
        if (x[n] < 0.0f && x[n + 1] >= 0.0f)
        {
            // Linear interpolation between the two samples: -0.25 followed by 0.75 crosses at n +
            // 0.25. The divisor is below zero here, so it cannot be 0.
            const double at = static_cast<double>(n) + x[n] / (x[n] - x[n + 1]);
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    // The first crossing is not counted, so crossings equals the number of periods: three
    // crossings 100 samples apart give 2 periods over 200 samples.
    return crossings > 0 ? kSampleRate * crossings / (last - first) : 0.0;
}

// A plain sum of squares, not divided by the length, so thresholds depend on how many blocks were
// played.
double Energy(const std::vector<float>& x)
{
    double sum = 0.0;
    for (const float v : x)
        sum += static_cast<double>(v) * v;
    return sum;
}
} // namespace

TEST_F(AnalogOscillatorTest, OneSawCopyPlaysA4At440Hertz)
{
    auto instance = Start(DemoStateWithAnalogOscillator("Waveform=\"1\" NumOscillators=\"1\""));
    ASSERT_NE(instance, nullptr);
    // Key 69 is A4. The first 4096 samples are left out of the measurement, which keeps the note's
    // onset from affecting it.
    const auto out = Play(*instance, 69, 40);
    EXPECT_NEAR(ZeroCrossingFrequency(out[0], 4096), 440.0, 0.5);
}

TEST_F(AnalogOscillatorTest, EightStereoCopiesAtHardSpreadFillBothChannelsDifferently)
{
    auto instance = Start(DemoStateWithAnalogOscillator(
        "Waveform=\"1\" NumOscillators=\"8\" Stereo=\"1\" StereoSpread=\"1\" StereoSpreadMode=\"1\" PhaseSpread=\"1\""));
    ASSERT_NE(instance, nullptr);
    const auto out = Play(*instance, 60, 20);
    EXPECT_GT(Energy(out[0]), 1.0);
    EXPECT_GT(Energy(out[1]), 1.0);
    // Two identical channels would pass both energy checks, so the largest gap between samples at
    // the same position is tested too.
    float difference = 0.0f;
    for (std::size_t n = 0; n < out[0].size(); ++n)
        difference = std::max(difference, std::abs(out[0][n] - out[1][n]));
    EXPECT_GT(difference, 0.01f);
}

TEST_F(AnalogOscillatorTest, ASavedStatePlaysTheSameSamples)
{
    auto original = Start(DemoStateWithAnalogOscillator("Waveform=\"1\" NumOscillators=\"4\" PhaseSpread=\"1\" MultiOscSpread=\"0.3\""));
    ASSERT_NE(original, nullptr);
    std::vector<std::uint8_t> saved;
    // Saved before any note is played, so both instances start their note from the same point.
    ASSERT_TRUE(original->SaveState(saved));
    const auto expected = Play(*original, 64, 10);
    original->Release();

    auto restored = Start(saved);
    ASSERT_NE(restored, nullptr);
    const auto played = Play(*restored, 64, 10);
    // Two silent runs would also match, so the expected one must contain sound.
    EXPECT_GT(Energy(expected[0]), 1.0);
    ASSERT_EQ(played[0].size(), expected[0].size());
    // The comparison is exact, without tolerance, and ASSERT stops at the first differing sample
    // instead of reporting thousands.
    for (std::size_t n = 0; n < expected[0].size(); ++n)
        ASSERT_EQ(played[0][n], expected[0][n]) << n;
}
} // namespace vyr::host
