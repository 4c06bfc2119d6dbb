// The frequency shifter's shifts on either side of its filters, mirroring at 0 Hz, the channel spread, the
// equal-power mix and the wet gain, and design frequencies above half a low rate.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"
#include "PitchSignals.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Pitch/FreqShifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace freq_shifter_test
{
using vyr::FreqShifter;
using vyr::test::effects::EffectHarness;

// Taking kSettled off leaves 16000 samples to measure.
constexpr std::size_t kLength = 24000;
// The sideband filters ring for a few thousand samples; measure after them.
constexpr std::size_t kSettled = 8000;

// Measures the tone at one frequency after the filters have settled.
double Amplitude(const std::vector<float>& out, double hertz)
{
    return vyr::test::pitch::Amplitude(out, hertz, kSettled);
}

std::vector<float> Sine(double hertz, std::size_t length = kLength)
{
    return vyr::test::pitch::Sine(hertz, length);
}

// Catches energy at any frequency, where Amplitude looks at a single one. The signal must be
// longer than kSettled: the difference in the divisor is unsigned and would be zero or wrap round
// for a shorter one.
double Rms(const std::vector<float>& out)
{
    double sum = 0.0;
    for (std::size_t i = kSettled; i < out.size(); ++i)
        sum += static_cast<double>(out[i]) * out[i];
    return std::sqrt(sum / static_cast<double>(out.size() - kSettled));
}

std::shared_ptr<FreqShifter> MakeShifter(float coarse, bool mirror = false)
{
    vyr::RegisterEffectElementTypes();
    auto shifter = std::make_shared<FreqShifter>();
    shifter->SetParameter(FreqShifter::GetCoarseFreqId(), coarse);
    shifter->SetParameter(FreqShifter::GetMirrorId(), mirror);
    return shifter;
}

TEST(FreqShifterTest, ShiftsAndMirrors)
{
    struct Component
    {
        double hertz;
        double amplitude;
    };
    // A case lists the tones that must be there with their amplitudes, and the frequencies that
    // must be quiet.
    struct Case
    {
        float input;
        float coarse;
        bool mirror;
        std::vector<Component> present;
        std::vector<double> absent;
    };
    // The expected tones follow from adding the shift: 1000 - 1500 = -500, which is dropped or
    // comes back as 500. For 100 Hz shifted by 300 the sum is 400, and the mirrored part is |100 -
    // 300| = 200.
    const std::vector<Case> cases{
        {1000.0f, 0.0f, false, {{1000.0, 1.0}}, {}},
        {1000.0f, 0.0f, true, {{1000.0, 1.0}}, {}},
        {1000.0f, 100.0f, false, {{1100.0, 1.0}}, {1000.0, 900.0}},
        {1000.0f, 100.0f, true, {{1100.0, 1.0}}, {1000.0, 900.0}},
        // Removed before it can cross 0 Hz, or reflected there.
        {1000.0f, -1500.0f, false, {}, {500.0, 1000.0}},
        {1000.0f, -1500.0f, true, {{500.0, 1.0}}, {1000.0}},
        // The band below the shift comes back reflected at 0 Hz only with Mirror.
        {100.0f, 300.0f, true, {{400.0, 1.0}, {200.0, 1.0}}, {100.0}},
        {100.0f, 300.0f, false, {{400.0, 1.0}}, {200.0, 100.0}},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new element, so no filter state carries over from the one before.
        EffectHarness harness(MakeShifter(c.coarse, c.mirror), vyr::ChannelLayout::Mono);
        const auto out = harness.RunMono(Sine(c.input), 32);
        const std::string label = std::to_string(c.input) + " Hz by " + std::to_string(c.coarse) +
                                  (c.mirror ? ", mirrored" : "");
        for (const Component& p : c.present)
            EXPECT_NEAR(Amplitude(out, p.hertz), p.amplitude, 0.01) << label << " at " << p.hertz;
        for (const double hertz : c.absent)
            EXPECT_LT(Amplitude(out, hertz), 0.005) << label << " at " << hertz;
        // With no tone expected the whole output must be quiet, so leftovers at a frequency not
        // listed fail as well.
        if (c.present.empty())
            EXPECT_LT(Rms(out), 0.005) << label;
    }
}

TEST(FreqShifterTest, ChannelSpreadSharedOutAcrossChannels)
{
    struct Case
    {
        vyr::ChannelLayout layout;
        std::vector<double> shifts;
    };
    // The 100 Hz are spread evenly from -50 to +50 over the channels. Three channels get -50, 0
    // and 50, and a single one stays in the middle, unshifted.
    const Case cases[] = {{vyr::ChannelLayout::Mono, {0.0}},
                          {vyr::ChannelLayout::Stereo, {-50.0, 50.0}},
                          {vyr::ChannelLayout::Lrc, {-50.0, 0.0, 50.0}}};
    for (const Case& c : cases)
    {
        // The coarse shift is zero, so the shift that remains is the channel's share of the
        // spread.
        auto shifter = MakeShifter(0.0f);
        shifter->SetParameter(FreqShifter::GetChannelSpreadId(), 100.0f);
        EffectHarness harness(shifter, c.layout);
        const auto out = harness.Run({Sine(1000.0f)}, 32);
        // The loop indexes the expected shifts by output channel, so a different count has to end
        // the test first.
        ASSERT_EQ(out.size(), c.shifts.size());
        for (std::size_t w = 0; w < out.size(); ++w)
        {
            EXPECT_NEAR(Amplitude(out[w], 1000.0 + c.shifts[w]), 1.0, 0.01) << "channel " << w;
            // A channel with no shift is meant to keep its tone at 1000 Hz, so the check for
            // absence applies to the shifted ones.
            if (c.shifts[w] != 0.0)
                EXPECT_LT(Amplitude(out[w], 1000.0), 0.005) << "channel " << w;
        }
    }
}

TEST(FreqShifterTest, MixAndWetGain)
{
    // Mix 0 is the input exactly, even with the pre-high-pass on: the dry copy is taken before it.
    auto dry = MakeShifter(250.0f);
    dry->SetParameter(FreqShifter::GetMixId(), 0.0f);
    dry->SetParameter(FreqShifter::GetPreHighPassEnabledId(), true);
    dry->SetParameter(FreqShifter::GetPreHighPassFreqId(), 2000.0f);
    EffectHarness dryHarness(dry, vyr::ChannelLayout::Mono);
    // 4000 samples are fewer than kSettled, which does no harm here: the output is compared
    // directly and no amplitude is measured.
    const auto input = Sine(440.0f, 4000);
    EXPECT_EQ(dryHarness.RunMono(input, 32), input);

    struct Case
    {
        float mix;
        float wetGain;
        double shifted;
        double original;
    };
    // An equal-power mix gives each side sqrt(0.5) = 0.707 at the halfway point. Fully wet, 12 dB
    // of gain is 10^(12/20) = 3.98, and nothing of the 1000 Hz input may be left.
    const Case cases[] = {{0.5f, 0.0f, std::sqrt(0.5), std::sqrt(0.5)}, {1.0f, 12.0f, std::pow(10.0, 0.6), 0.0}};
    for (const Case& c : cases)
    {
        auto shifter = MakeShifter(100.0f);
        shifter->SetParameter(FreqShifter::GetMixId(), c.mix);
        shifter->SetParameter(FreqShifter::GetWetGainId(), c.wetGain);
        EffectHarness harness(shifter, vyr::ChannelLayout::Mono);
        const auto out = harness.RunMono(Sine(1000.0f), 32);
        EXPECT_NEAR(Amplitude(out, 1100.0), c.shifted, 0.01 * c.shifted) << "mix " << c.mix;
        // The expected amplitude is zero at mix 1, where a purely relative tolerance would allow
        // nothing, hence the fixed part of 0.005.
        EXPECT_NEAR(Amplitude(out, 1000.0), c.original, 0.005 + 0.01 * c.original) << "mix " << c.mix;
    }
}

TEST(FreqShifterTest, CrossoverKeepsTheLowBandUnshifted)
{
    auto shifter = MakeShifter(300.0f);
    shifter->SetParameter(FreqShifter::GetCrossoverEnabledId(), true);
    shifter->SetParameter(FreqShifter::GetCrossoverFreqId(), 1000.0f);
    EffectHarness harness(shifter, vyr::ChannelLayout::Mono);
    std::vector<float> input = Sine(100.0f);
    const std::vector<float> high = Sine(5000.0f);
    // Halving the sum keeps the input within -1..1 and gives either tone an amplitude of 0.5, the
    // value expected of both bands below.
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * (input[i] + high[i]);
    const auto out = harness.RunMono(input, 32);
    EXPECT_NEAR(Amplitude(out, 100.0), 0.5, 0.01) << "the low band, unshifted";
    EXPECT_NEAR(Amplitude(out, 5300.0), 0.5, 0.01) << "the high band, shifted";
    // The shifted low band, 0.4 of the crossover: a fourth-order Butterworth high-pass leaves 1 / sqrt(1 + 2.5^8).
    EXPECT_NEAR(Amplitude(out, 400.0), 0.5 / std::sqrt(1.0 + std::pow(2.5, 8.0)), 0.002);
}

TEST(FreqShifterTest, DesignFrequenciesStayBelowHalfALowRate)
{
    // 20 kHz is above half of 32 kHz, where the Butterworth sections would be unstable.
    auto shifter = MakeShifter(100.0f);
    shifter->SetParameter(FreqShifter::GetPreHighPassEnabledId(), true);
    shifter->SetParameter(FreqShifter::GetPreHighPassFreqId(), 20000.0f);
    shifter->SetParameter(FreqShifter::GetCrossoverEnabledId(), true);
    shifter->SetParameter(FreqShifter::GetCrossoverFreqId(), 20000.0f);
    // Half the rate is 16 kHz, so both 20 kHz settings lie above it.
    EffectHarness harness(shifter, vyr::ChannelLayout::Mono, 32000.0f);
    const auto out = harness.RunMono(vyr::test::effects::Noise(32000, 3), 32);
    // An unstable filter shows itself by growing without limit or ending in infinities or NaN. One
    // second of noise gives it time to do so, and the bound of 10 leaves a stable one plenty of
    // room.
    for (const float x : out)
        ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < 10.0f);
    // 32768 samples are a little over one second at this rate.
    EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), 32768);
}
} // namespace
