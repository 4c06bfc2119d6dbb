// The three-band shelf: the shelf pair's measured response, flat and uniform gains, changes taken at the next
// block, memory cleared by a reset, a clone's fresh sections, and stability where the mid/high crossover
// lies above half the rate.
#include "EqResponse.h"

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/Effects/EQ/ThreeBandShelves.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace three_band_shelves_test
{
using vyr::ThreeBandShelves;
using vyr::test::effects::EffectHarness;
using vyr::test::effects::MeasureDb;

std::shared_ptr<ThreeBandShelves> MakeShelves(float low, float mid, float high)
{
    vyr::RegisterEffectElementTypes();
    auto eq = std::make_shared<ThreeBandShelves>();
    eq->SetParameter(ThreeBandShelves::GetGainLowId(), low);
    eq->SetParameter(ThreeBandShelves::GetGainMidId(), mid);
    eq->SetParameter(ThreeBandShelves::GetGainHighId(), high);
    return eq;
}

TEST(ThreeBandShelvesTest, TheShelfPairMeasuresAsDesigned)
{
    struct Case
    {
        float hertz;
        double db;
    };
    // +12, 0, -12 dB over the default crossovers (200 Hz, 4 kHz) at 48 kHz.
    for (const Case& c : {Case{50.0f, 11.1}, Case{200.0f, 6.0}, Case{800.0f, 0.3}, Case{4000.0f, -6.0},
                          Case{16000.0f, -11.6}})
        EXPECT_NEAR(MeasureDb(MakeShelves(12.0f, 0.0f, -12.0f), c.hertz), c.db, 0.1) << c.hertz << " Hz";
    // A raised middle between crossovers this close reaches only +5.4 dB, at their geometric mean.
    EXPECT_NEAR(MeasureDb(MakeShelves(0.0f, 6.0f, 0.0f), 894.4f), 5.4, 0.1);
}

TEST(ThreeBandShelvesTest, EqualGainsAreAFlatGain)
{
    for (const float hertz : {40.0f, 1000.0f, 12000.0f})
    {
        EXPECT_NEAR(MeasureDb(MakeShelves(0.0f, 0.0f, 0.0f), hertz), 0.0, 1e-3) << hertz;
        EXPECT_NEAR(MeasureDb(MakeShelves(-7.0f, -7.0f, -7.0f), hertz), -7.0, 1e-3) << hertz;
    }
}

TEST(ThreeBandShelvesTest, AChangeTakesEffectAtTheNextBlock)
{
    auto eq = MakeShelves(0.0f, 0.0f, 0.0f);
    EffectHarness harness(eq, vyr::ChannelLayout::Mono);
    harness.RunMono(std::vector<float>(64, 1.0f), 64);
    auto& live = harness.LiveState<ThreeBandShelves::State>();
    const double before = live.coefficients.b0;
    eq->SetParameter(ThreeBandShelves::GetGainMidId(), 6.0f);
    EXPECT_TRUE(live.designDirty) << "the setter designs nothing";
    EXPECT_EQ(live.coefficients.b0, before);
    harness.RunMono(std::vector<float>(32, 1.0f), 32);
    EXPECT_FALSE(live.designDirty);
    vyr::BiquadCoefficients expected;
    vyr::DesignShelfPair(expected, 0.0, 6.0, 0.0, 200.0f * (1.0f / 48000.0f), 4000.0f * (1.0f / 48000.0f));
    EXPECT_DOUBLE_EQ(live.coefficients.b0, expected.b0);
    EXPECT_DOUBLE_EQ(live.coefficients.a2, expected.a2);
}

TEST(ThreeBandShelvesTest, ResetClearsTheMemoryAndAVoiceCloneStartsFresh)
{
    auto eq = MakeShelves(6.0f, 0.0f, 6.0f);
    EffectHarness harness(eq, vyr::ChannelLayout::Stereo);
    harness.RunMono(std::vector<float>(100, 1.0f));
    auto& live = harness.LiveState<ThreeBandShelves::State>();
    ASSERT_EQ(live.filters.size(), 2u);
    ASSERT_NE(live.filters[1].s1, 0.0f);
    eq->ResetState();
    EXPECT_EQ(live.filters[0].s1, 0.0f);
    EXPECT_EQ(live.filters[1].s2, 0.0f);
    EXPECT_TRUE(live.designDirty);

    vyr::MemoryPool pool(4096);
    auto* clone = static_cast<ThreeBandShelves::State*>(live.Clone(pool));
    EXPECT_TRUE(clone->filters.empty()) << "sections come with the clone's Prepare, from its pool";
    EXPECT_EQ(clone->filters.get_allocator().GetPool(), &pool);
    EXPECT_FLOAT_EQ(clone->gainLow, 6.0f);
    EXPECT_TRUE(clone->designDirty);
    EXPECT_EQ(eq->GetTailLength(harness.Context()), 4800);
}

TEST(ThreeBandShelvesTest, StableWhereTheMidHighCrossoverLiesAboveHalfTheRate)
{
    // 20 kHz at 32 kHz: tan(pi f) would be negative; the design is held below 0.49 of the rate.
    auto eq = MakeShelves(0.0f, 0.0f, 12.0f);
    eq->SetParameter(ThreeBandShelves::GetFreqMidHighId(), 20000.0f);
    for (const float hertz : {1000.0f, 12000.0f})
    {
        const double db = MeasureDb(eq, hertz, 32000.0f);
        EXPECT_TRUE(std::isfinite(db)) << hertz;
        EXPECT_LT(db, 12.5) << hertz;
    }
}
} // namespace three_band_shelves_test
