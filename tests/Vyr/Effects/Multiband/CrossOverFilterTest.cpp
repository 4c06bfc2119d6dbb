// The crossover filter: its band edges and gain from the crossover design, the semitone minimum of the mid
// band and its silence factor, reversed frequencies, frequencies beyond half the rate or at 0, a type change
// resuming the old memory, and a frequency change that keeps the memory.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/DSP/CrossoverDesign.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Multiband/CrossOverFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using vyr::CrossOverFilter;
using vyr::CrossOverFilterState;
using vyr::test::effects::EffectHarness;

// Type 0 is the band below the low frequency, 1 the band between the two and 2 the band above the
// high frequency. The pair is passed on as given, so a test can hand in reversed or negative
// values.
std::shared_ptr<CrossOverFilter> MakeCrossover(float low, float high, std::int32_t type)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<CrossOverFilter>();
    filter->SetParameter(CrossOverFilter::GetLowFrequencyId(), low);
    filter->SetParameter(CrossOverFilter::GetHighFrequencyId(), high);
    filter->SetParameter(CrossOverFilter::GetTypeId(), type);
    return filter;
}

// The design takes frequencies as fractions of the rate, so 200 Hz at 48 kHz goes in as 0.00417.
// Its gain is kept apart from the section coefficients, which lets a test compare it with the
// state's gain alone.
double BandGain(double f1, double f2, double rate)
{
    vyr::CrossoverDesign d;
    vyr::DesignCrossoverSections(d, 1, f1 / rate, f2 / rate);
    return d.gain;
}

TEST(CrossOverFilterTest, DefaultsAreTheMidBandBetween200And2000Hz)
{
    // Built without MakeCrossover, which would overwrite the defaults under test.
    auto filter = std::make_shared<CrossOverFilter>();
    EffectHarness harness(filter);
    // The sections are read after a run, once the processing has worked them out from the
    // parameters.
    harness.RunMono(vyr::test::effects::Noise(256, 1, 0.5f), 64);
    auto& state = harness.LiveState<CrossOverFilterState>();
    EXPECT_EQ(state.type, 1);
    EXPECT_EQ(state.lowFrequency, 200.0f);
    EXPECT_EQ(state.highFrequency, 2000.0f);
    // The geometric centre (632.5 Hz) leaves the edges where they are.
    EXPECT_FLOAT_EQ(state.gain, static_cast<float>(BandGain(200.0, 2000.0, 48000.0)));
    vyr::CrossoverDesign d;
    vyr::DesignCrossoverSections(d, 1, 200.0 / 48000.0, 2000.0 / 48000.0);
    // The design stores its feedback with the oldest sample first and the opposite sign, so a1 is
    // -feedback[3] and a4 is -feedback[0]. Checking one end in each half of the pair catches a
    // reversed order.
    EXPECT_DOUBLE_EQ(state.midSectionsA[0].a1, -d.feedback[3]);
    EXPECT_DOUBLE_EQ(state.midSectionsB[1].a4, -d.feedback[0]);
}

TEST(CrossOverFilterTest, TheMidBandIsAtLeastASemitoneAndFadesOutAsItsEdgesMeet)
{
    struct Case
    {
        float low;
        float high;
        double f1;
        double f2;
        float factor;
    };
    // The widened band is centred on the geometric mean, and its edges lie half a semitone to
    // either side: 2^(-1/24) = 0.9715319 and 2^(1/24) = 1.0293022. For 1000 and 1050 Hz the centre
    // is 1024.7 Hz and the edges are 995.5 and 1054.7 Hz. The factor 0.0471937 equals 0.05 /
    // 2^(1/12), so it falls to 0 as the two frequencies meet.
    const double c1050 = std::sqrt(1000.0 * 1050.0);
    for (const Case& c : {Case{1000.0f, 1000.0f, 971.5319, 1029.3022, 0.0f},
                          Case{1000.0f, 1050.0f, 0.9715319 * c1050, 1.0293022 * c1050, 0.0471937f}})
    {
        SCOPED_TRACE(c.high);
        EffectHarness harness(MakeCrossover(c.low, c.high, 1));
        const std::vector<float> out = harness.RunMono(vyr::test::effects::Noise(512, 2, 0.5f), 64);
        const auto& state = harness.LiveState<CrossOverFilterState>();
        // The tolerance is taken from the gain before the fade, so it does not shrink to nothing
        // when the factor is 0.
        EXPECT_NEAR(state.gain, BandGain(c.f1, c.f2, 48000.0) * c.factor,
                    1e-4 * BandGain(c.f1, c.f2, 48000.0));
        if (c.factor == 0.0f)
            for (float x : out)
                ASSERT_EQ(x, 0.0f);
    }
}

TEST(CrossOverFilterTest, ReversedFrequenciesSilenceTheMidBandOnly)
{
    // The gain has to be exactly 0 here, not merely small, for the output to compare equal to 0.
    EffectHarness mid(MakeCrossover(3000.0f, 300.0f, 1));
    for (float x : mid.RunMono(vyr::test::effects::Noise(512, 3, 0.5f), 64))
        ASSERT_EQ(x, 0.0f);
    for (std::int32_t type : {0, 2})
    {
        EffectHarness band(MakeCrossover(3000.0f, 300.0f, type));
        band.RunMono(vyr::test::effects::Noise(64, 3, 0.5f), 64);
        vyr::CrossoverDesign d;
        // The outer bands have one edge each and ignore the other frequency: type 0 keeps its 3000
        // Hz and type 2 its 300 Hz, even though they are reversed. The unused second edge is
        // passed as 0.
        vyr::DesignCrossoverSections(d, type, (type == 0 ? 3000.0 : 300.0) / 48000.0, 0.0);
        EXPECT_FLOAT_EQ(band.LiveState<CrossOverFilterState>().gain, static_cast<float>(d.gain)) << type;
    }
}

TEST(CrossOverFilterTest, FrequenciesBeyondHalfTheRateOrAtZeroStayStable)
{
    struct Case
    {
        float low;
        float high;
        std::int32_t type;
        float rate;
    };
    // 20 kHz at 32 kHz lies beyond half the rate; a modulated frequency can reach 0 or below.
    for (const Case& c : {Case{200.0f, 20000.0f, 2, 32000.0f}, Case{20000.0f, 20000.0f, 0, 32000.0f},
                          Case{5000.0f, 20000.0f, 1, 32000.0f}, Case{-50.0f, 2000.0f, 0, 48000.0f},
                          Case{0.0f, 2000.0f, 1, 48000.0f}, Case{200.0f, -1.0f, 2, 48000.0f}})
    {
        SCOPED_TRACE(::testing::Message() << c.low << " " << c.high << " type " << c.type);
        EffectHarness harness(MakeCrossover(c.low, c.high, c.type), vyr::ChannelLayout::Stereo, c.rate);
        // The run is long so that a pole outside the unit circle has time to grow past the bound
        // of 4, eight times the 0.5 written into the input. A check for finite values alone could
        // miss slow growth.
        std::vector<float> in = vyr::test::effects::Noise(20000, 4, 0.5f);
        for (std::size_t n = 0; n < in.size(); n += 2)
            in[n] = 0.5f; // A strong component at half the rate.
        const std::vector<float> out = harness.RunMono(in, 128);
        for (float x : out)
            ASSERT_TRUE(std::isfinite(x) && std::abs(x) < 4.0f) << x;
    }
}

TEST(CrossOverFilterTest, ChangingTypeResumesTheOldSectionsWithTheirMemory)
{
    auto filter = MakeCrossover(300.0f, 3000.0f, 1);
    EffectHarness harness(filter);
    harness.RunMono(vyr::test::effects::Noise(300, 5, 0.5f), 64);
    // This reference is used across the later runs, so the type change has to work on the same
    // state object.
    auto& state = harness.LiveState<CrossOverFilterState>();
    // A copy, not a reference, since the comparison at the end needs the values as they are now.
    const vyr::FourthOrderSection before = state.midSectionsA[0];
    // With zero memory the final comparison would also hold for sections that had been cleared.
    ASSERT_NE(before.s0, 0.0);
    filter->SetParameter(CrossOverFilter::GetTypeId(), 0);
    harness.RunMono(vyr::test::effects::Noise(300, 6, 0.5f), 64);
    // Shows that the low band really ran in between, on sections of its own, leaving those of the
    // mid band alone.
    EXPECT_NE(state.lowSections[0].s1a, 0.0);
    filter->SetParameter(CrossOverFilter::GetTypeId(), 1);
    // Called directly instead of through a block, because processing samples would move the memory
    // on before it could be compared.
    state.UpdateSections(false);
    EXPECT_EQ(state.midSectionsA[0].s0, before.s0);
    EXPECT_EQ(state.midSectionsA[0].s3, before.s3);
}

TEST(CrossOverFilterTest, AFrequencyChangeKeepsTheMemoryAndMakesNoStep)
{
    auto filter = MakeCrossover(400.0f, 2000.0f, 0);
    EffectHarness harness(filter);
    std::vector<float> sine(4800);
    for (std::size_t n = 0; n < sine.size(); ++n)
        sine[n] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 100.0 * n / 48000.0));
    // The first part ends at sample 2400, a whole number of 32-sample blocks, so the change falls
    // on a block border.
    std::vector<float> out = harness.RunMono(std::vector<float>(sine.begin(), sine.begin() + 2400), 32);
    // From 400 to 420 Hz the squared ratio is 1.1025, so an output near 0.5 may jump by about
    // 0.05. The sine's own slope adds at most 0.0065 per sample, which keeps the total below the
    // limit of 0.08.
    filter->SetParameter(CrossOverFilter::GetLowFrequencyId(), 420.0f);
    const std::vector<float> rest = harness.RunMono(std::vector<float>(sine.begin() + 2400, sine.end()), 32);
    // The parts are joined so that the difference across the change itself is checked too.
    out.insert(out.end(), rest.begin(), rest.end());
    // A cleared history would drop the 0.5 sine to 0 at once. The kept one moves by the change of the
    // factored-out gain (the square of the frequency ratio) and then glides on.
    for (std::size_t n = 2000; n < 2800; ++n)
        ASSERT_LT(std::abs(out[n] - out[n - 1]), 0.08f) << n;
    EXPECT_NE(harness.LiveState<CrossOverFilterState>().lowSections[0].s1a, 0.0);
}
} // namespace
