// The three-band equaliser: the peak's measured response at both widths, the fixed shelves' corners, unity at
// 0 dB, the memory kept through a reset and in a voice's clone, and stable sections at low rates where the
// peak and the high shelf lie above half the rate.
#include "EqResponse.h"

#include "Vyr/Effects/EQ/ThreeBandEq.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace three_band_eq_test
{
using vyr::ThreeBandEq;
using vyr::test::effects::EffectHarness;
using vyr::test::effects::MeasureDb;

std::shared_ptr<ThreeBandEq> MakeEq(float lowGain, float midGain, float midQ, float highGain)
{
    vyr::RegisterEffectElementTypes();
    auto eq = std::make_shared<ThreeBandEq>();
    eq->SetParameter(ThreeBandEq::GetLowGainId(), lowGain);
    eq->SetParameter(ThreeBandEq::GetMidGainId(), midGain);
    eq->SetParameter(ThreeBandEq::GetMidQId(), midQ);
    eq->SetParameter(ThreeBandEq::GetHighGainId(), highGain);
    return eq;
}

TEST(ThreeBandEqTest, ThePeakMeasuresAsDesignedAtBothWidths)
{
    // +12 dB at 2500 Hz (48 kHz): +7.4 and +7.2 dB an octave either side at MidQ 0, +0.3 dB at MidQ 1.
    struct Case
    {
        float midQ;
        float hertz;
        double db;
    };
    const Case cases[] = {{0.0f, 2500.0f, 12.0}, {0.0f, 1250.0f, 7.4}, {0.0f, 5000.0f, 7.2},
                          {1.0f, 2500.0f, 12.0}, {1.0f, 1250.0f, 0.3}, {1.0f, 5000.0f, 0.3}};
    for (const Case& c : cases)
        EXPECT_NEAR(MeasureDb(MakeEq(0.0f, 12.0f, c.midQ, 0.0f), c.hertz), c.db, 0.1)
            << "MidQ " << c.midQ << ", " << c.hertz << " Hz";
}

TEST(ThreeBandEqTest, TheShelvesStayAtTheirCornersWhereverThePeakIs)
{
    for (const float midFreq : {120.0f, 2500.0f, 12000.0f})
    {
        auto eq = MakeEq(12.0f, 0.0f, 0.0f, -12.0f);
        eq->SetParameter(ThreeBandEq::GetMidFreqId(), midFreq);
        EXPECT_NEAR(MeasureDb(eq, 80.0f), 6.0, 0.1) << "half the low gain at 80 Hz, MidFreq " << midFreq;
        EXPECT_NEAR(MeasureDb(eq, 10000.0f), -6.0, 0.1)
            << "half the high gain at 10 kHz, MidFreq " << midFreq;
    }
    for (const float hertz : {30.0f, 1000.0f, 15000.0f})
        EXPECT_NEAR(MeasureDb(MakeEq(0.0f, 0.0f, 0.3f, 0.0f), hertz), 0.0, 1e-3)
            << "unity at 0 dB, " << hertz;
}

TEST(ThreeBandEqTest, StableWhereThePeakAndTheHighShelfLieAboveHalfTheRate)
{
    // At 16 kHz the 10 kHz shelf and a 12 kHz peak lie above half the rate: both are designed below it.
    auto eq = MakeEq(0.0f, 18.0f, 1.0f, 24.0f);
    eq->SetParameter(ThreeBandEq::GetMidFreqId(), 12000.0f);
    const double db = MeasureDb(eq, 1000.0f, 16000.0f);
    EXPECT_TRUE(std::isfinite(db));
    EXPECT_LT(std::abs(db), 3.0);
}

TEST(ThreeBandEqTest, ResetKeepsTheMemoryAndAVoiceCloneStartsAtRest)
{
    auto eq = MakeEq(6.0f, 6.0f, 0.5f, 6.0f);
    EffectHarness harness(eq, vyr::ChannelLayout::Stereo);
    harness.RunMono(std::vector<float>(100, 1.0f));
    const auto& live = harness.LiveState<vyr::ThreeBandEqState>();
    const float remembered = live.peak.y1[1];
    ASSERT_NE(remembered, 0.0f);
    eq->ResetState();
    EXPECT_EQ(live.peak.y1[1], remembered);
    EXPECT_EQ(live.channelCount, 2);

    vyr::MemoryPool pool(4096);
    const auto* clone = static_cast<vyr::ThreeBandEqState*>(eq->GetPrototypeState()->Clone(pool));
    EXPECT_EQ(clone->peak.y1[1], 0.0f) << "the prototype is never processed";
    EXPECT_FLOAT_EQ(clone->peak.gainDb, 6.0f);
    EXPECT_EQ(eq->GetTailLength(harness.Context()), 4800);
}
} // namespace three_band_eq_test
