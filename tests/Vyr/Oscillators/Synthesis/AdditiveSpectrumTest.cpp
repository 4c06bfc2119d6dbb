// The additive oscillator's spectrum at 44.1 kHz: the partial list and its amplitudes with the defaults,
// nothing at or above half the rate, the dissonance settings, the weightings at their ends and the filter.
#include "Vyr/Oscillators/AdditiveSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using vyr::AdditiveSpectrum;

// Half of this rate, 22050 Hz, is the limit behind the partial counts expected below.
constexpr float kRate = 44100.0f;

/** A spectrum with every setting at the oscillator's defaults, for a fundamental in Hz. */
std::unique_ptr<AdditiveSpectrum> DefaultSpectrum(float hertz)
{
    auto spectrum = std::make_unique<AdditiveSpectrum>();
    spectrum->sampleRate = kRate;
    // Frequencies in the spectrum are in cycles per sample: 440 Hz becomes about 0.00998. The
    // checks multiply by kRate to get back to hertz.
    spectrum->fundamental = hertz / kRate;
    return spectrum;
}

TEST(AdditiveSpectrum, DefaultsAt440HzHoldFiftyPartialsOfASawThroughTheFilter)
{
    auto s = DefaultSpectrum(440.0f);
    s->Update();
    // Partial 50 lies at 22000 Hz, just under half the rate, and partial 51 would lie at 22440 Hz.
    // The assertion also guards the indexing below.
    ASSERT_EQ(s->partialCount, 50u);
    for (std::uint32_t k = 0; k < 50; ++k)
    {
        const double n = k + 1.0;
        // A saw's 1/n times the fourth-order low-pass at 20 kHz. For n = 50 that is 0.02 / sqrt(1
        // + 1.1^8), about 0.0113, the figure checked again after the loop.
        const double expected = (1.0 / n) / std::sqrt(1.0 + std::pow(440.0 * n / 20000.0, 8.0));
        EXPECT_NEAR(s->amplitude[k], expected, 1e-4 * expected + 1e-6) << n;
        EXPECT_NEAR(s->partialFrequency[k] * kRate, 440.0 * n, 0.01) << n;
    }
    EXPECT_NEAR(s->amplitude[0], 1.0f, 1e-5f);
    EXPECT_NEAR(s->amplitude[49], 0.0113f, 0.0002f);
    // Update leaves no flag set, so a later change to an input needs its flag raised before the
    // next Update, as the test of three voices does.
    EXPECT_EQ(s->stale, 0);
}

TEST(AdditiveSpectrum, NothingAtOrAboveHalfTheRate)
{
    for (const float hertz : {22050.0f, 30000.0f})
    {
        auto s = DefaultSpectrum(hertz);
        s->Update();
        EXPECT_EQ(s->partialCount, 0u) << hertz;
    }
    // The second partial falls exactly on 22050 Hz. The limit itself is excluded, so only the
    // fundamental stays.
    auto s = DefaultSpectrum(11025.0f);
    s->Update();
    EXPECT_EQ(s->partialCount, 1u);
}

TEST(AdditiveSpectrum, DissonanceZeroStacksEveryPartialOnTheFundamental)
{
    auto s = DefaultSpectrum(1000.0f);
    s->dissonance = 0.0f;
    s->Update();
    // With every partial at 1000 Hz none reaches half the rate, so the default maximum of 256 is
    // the only limit left.
    ASSERT_EQ(s->partialCount, 256u);
    for (std::uint32_t k = 0; k < 256; ++k)
        EXPECT_EQ(s->partialFrequency[k], s->fundamental) << k;
}

TEST(AdditiveSpectrum, QuantisedDissonanceTakesTheNearerQuarterOrSixth)
{
    struct Case
    {
        float dissonance;
        float used;
    };
    // The nearest of both grids wins. For 0.3 the quarter 0.25 is 0.05 away and the sixth 1/3 only
    // 0.033, so 1/3 is used; for 2.9 the sixth 17/6 is 0.067 away and the quarter 3.0 is 0.1 away.
    const Case cases[] = {{0.3f, 1.0f / 3.0f}, {0.4f, 1.0f / 3.0f}, {0.45f, 0.5f}, {1.0f, 1.0f},
                          {0.125f, 1.0f / 6.0f}, {0.2f, 1.0f / 6.0f}, {2.9f, 17.0f / 6.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(AdditiveSpectrum::QuantizedDissonance(c.dissonance), c.used, 1e-6f) << c.dissonance;

    auto s = DefaultSpectrum(100.0f);
    s->dissonance = 0.3f;
    s->quantizeDissonance = true;
    s->Update();
    // Index 3 is the fourth partial, three steps of the used dissonance above the fundamental: 100
    // * (1 + 3 * 1/3) = 200 Hz. Without quantising it would lie at 190 Hz.
    EXPECT_NEAR(s->partialFrequency[3] * kRate, 100.0 * (1.0 + 3.0 / 3.0), 0.01);
}

TEST(AdditiveSpectrum, EvenOddAtItsEndsWithAndWithoutKeepBass)
{
    struct Case
    {
        float evenOdd;
        bool keepBass;
        bool fundamental;
        bool even;
        bool odd;
    };
    // Keep Bass brings back the fundamental alone: in the third row partials 3 and 5 stay silent
    // although partial 1 sounds.
    const Case cases[] = {{1.0f, false, true, false, true},
                          {-1.0f, false, false, true, false},
                          {-1.0f, true, true, true, false},
                          {1.0f, true, true, false, true}};
    for (const Case& c : cases)
    {
        auto s = DefaultSpectrum(200.0f);
        s->evenOdd = c.evenOdd;
        s->keepBass = c.keepBass;
        s->Update();
        SCOPED_TRACE(testing::Message() << "EvenOdd " << c.evenOdd << ", keep bass " << c.keepBass);
        EXPECT_EQ(s->amplitude[0] > 0.0f, c.fundamental);
        if (c.keepBass)
            EXPECT_EQ(s->amplitude[0], 1.0f);
        // Index k holds partial k + 1, so indices 1 and 3 are the even partials 2 and 4, and
        // indices 2 and 4 the odd partials 3 and 5.
        EXPECT_EQ(s->amplitude[1] > 0.0f, c.even);
        EXPECT_EQ(s->amplitude[3] > 0.0f, c.even);
        EXPECT_EQ(s->amplitude[2] > 0.0f, c.odd);
        EXPECT_EQ(s->amplitude[4] > 0.0f, c.odd);
    }
}

TEST(AdditiveSpectrum, HarmonicShiftOfAnOctaveKeepsOnlyEvenPartials)
{
    auto s = DefaultSpectrum(200.0f);
    s->harmonicShift = 12.0f;
    // Slope 1 lifts the upper partials so that one threshold serves all twenty. With the default
    // 1/n, partial 20 would stand at 0.05 and fail the 0.5 test though it is kept.
    s->slope = 1.0f;
    s->Update();
    for (std::uint32_t k = 0; k < 20; ++k)
        EXPECT_EQ(s->amplitude[k] > 0.5f, (k + 1) % 2 == 0) << k + 1;

    // Without a shift every slot has weight 1, the last one included.
    auto plain = DefaultSpectrum(20.0f);
    // At 20 Hz partial 256 lies at 5120 Hz, so all 256 slots hold partials below half the rate.
    plain->Update();
    for (std::uint32_t k = 0; k < 256; ++k)
        ASSERT_EQ(plain->shiftWeight[k], 1.0f) << k;
}

TEST(AdditiveSpectrum, MaxPartialsOneLeavesTheFundamental)
{
    auto s = DefaultSpectrum(100.0f);
    // At 100 Hz there is room for 220 partials, so it is this setting that cuts the list to one.
    s->maxPartials = 1;
    s->Update();
    EXPECT_EQ(s->partialCount, 1u);
    EXPECT_NEAR(s->amplitude[0], 1.0f, 1e-5f);
}

TEST(AdditiveSpectrum, ResonantLowPassOfOrderTwoIsTheTwoPoleMagnitude)
{
    for (const float q : {0.7f, 1.0f, 4.0f})
        for (const float x : {0.1f, 0.5f, 1.0f, 2.0f, 8.0f})
        {
            // x is the frequency relative to the cutoff, both given in cycles per sample. At x = 1
            // the expected gain equals q, so q = 4 gives a peak of 4.
            const float gain = AdditiveSpectrum::FilterGain(3, x * 0.01f, 0.01f, q, 2.0f);
            const double expected = 1.0 / std::sqrt(std::pow(1.0 - x * x, 2.0) + std::pow(x / q, 2.0));
            EXPECT_NEAR(gain, expected, 2e-3 * expected) << "q " << q << ", x " << x;
        }
    // Far above a low cutoff the high-pass passes everything and the others nothing, never NaN.
    EXPECT_NEAR(AdditiveSpectrum::FilterGain(2, 0.49f, 20.0f / 192000.0f, 1.0f, 8.0f), 1.0f, 1e-6f);
    // The frequency is 4704 times the cutoff, and the sixteenth power that order 8 brings is about
    // 10^59, beyond a float's range. The gain must still come out as exactly 0.
    EXPECT_EQ(AdditiveSpectrum::FilterGain(0, 0.49f, 20.0f / 192000.0f, 1.0f, 8.0f), 0.0f);
    EXPECT_EQ(AdditiveSpectrum::FilterGain(1, 0.49f, 20.0f / 192000.0f, 1.0f, 8.0f), 0.0f);
    // A type outside 0 to 5 gives no signal at all, even at the cutoff.
    EXPECT_EQ(AdditiveSpectrum::FilterGain(9, 0.01f, 0.01f, 1.0f, 4.0f), 0.0f);
}

TEST(AdditiveSpectrum, ThreeVoicesSpreadByDetuneAndBeating)
{
    auto s = DefaultSpectrum(1000.0f);
    s->voiceCount = 3;
    s->detune = 10.0f;
    s->beating = 4.0f;
    s->Update();
    const float f = s->partialFrequency[1];
    EXPECT_FLOAT_EQ(s->voiceFrequency[1][1], f);
    // With three voices the middle one keeps the partial's own frequency. Detune moves the outer
    // ones in proportion to the partial, beating by a fixed number of hertz: at 2000 Hz that is
    // about 11.6 + 4 Hz to each side.
    EXPECT_NEAR(s->voiceFrequency[0][1], f * (1.0f - 10.0f * 0.00057762268f) - 4.0f / kRate, 1e-9f);
    EXPECT_NEAR(s->voiceFrequency[2][1], f * (1.0f + 10.0f * 0.00057762268f) + 4.0f / kRate, 1e-9f);

    s->voiceCount = 2;
    // The first Update cleared the flags, so the new voice count has to be announced. The partial
    // list does not depend on it, which is why f stays valid.
    s->stale |= AdditiveSpectrum::kVoiceFrequencies;
    s->Update();
    // Two voices have no middle one. Each takes half the beating, 2 Hz, so neighbours still lie 4
    // Hz apart as with three voices, while the detune keeps its full amount per side.
    EXPECT_NEAR(s->voiceFrequency[0][1], f * (1.0f - 10.0f * 0.00057762268f) - 2.0f / kRate, 1e-9f);
    EXPECT_NEAR(s->voiceFrequency[1][1], f * (1.0f + 10.0f * 0.00057762268f) + 2.0f / kRate, 1e-9f);
}
} // namespace
