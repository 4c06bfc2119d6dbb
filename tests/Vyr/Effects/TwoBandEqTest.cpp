// The two-band equaliser: measured shelf gains, flat at 0 dB, legacy attributes, memory kept through a
// reset, and a stable high shelf at rates where its corner lies above half the rate.
#include "support/EffectKit/EffectHarness.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/TwoBandEq.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::TwoBandEq;
using vyr::test::effects::EffectHarness;

/** Steady-state gain in dB of a sine through the equaliser. */
float MeasureDb(const std::shared_ptr<TwoBandEq>& eq, float hertz, float rate = 48000.0f)
{
    EffectHarness harness(eq, vyr::ChannelLayout::Mono, rate);
    // One second of signal. The energies below are summed over its second half, after the filters'
    // response to the sine's sudden start has died away.
    const std::size_t length = static_cast<std::size_t>(rate);
    std::vector<float> input(length);
    for (std::size_t n = 0; n < length; ++n)
        input[n] = std::sin(2.0 * 3.14159265358979 * hertz * static_cast<double>(n) / rate);
    const std::vector<float> out = harness.RunMono(input, 512);
    double in = 0.0;
    double outEnergy = 0.0;
    for (std::size_t n = length / 2; n < length; ++n)
    {
        in += static_cast<double>(input[n]) * input[n];
        outEnergy += static_cast<double>(out[n]) * out[n];
    }
    // The sums are energies, so the factor is 10, not 20. Dividing by the input's energy over the
    // same samples cancels the sine's own level, so a unity filter reads 0 dB.
    return static_cast<float>(10.0 * std::log10(outEnergy / in));
}

// Both gains are in dB. The corner frequencies stay at their defaults, 80 Hz for the low shelf and
// 10 kHz for the high one, and the expected values below rely on that.
std::shared_ptr<TwoBandEq> MakeEq(float lowGain, float highGain)
{
    vyr::RegisterEffectElementTypes();
    auto eq = std::make_shared<TwoBandEq>();
    eq->SetParameter(TwoBandEq::GetLowGainId(), lowGain);
    eq->SetParameter(TwoBandEq::GetHighGainId(), highGain);
    return eq;
}

TEST(TwoBandEqTest, LowShelfGainsMatchTheDesign)
{
    // 12 dB at 80 Hz: +6 at the corner, +11.2 at 20 Hz, +0.75 at 320 Hz (48 kHz).
    struct Case
    {
        float hertz;
        float db;
    };
    // Each frequency gets a new equaliser, so no filter memory carries over from the tone before.
    // The corner shows half of the shelf's gain in dB, 6 of 12.
    for (const Case c : {Case{80.0f, 6.0f}, Case{20.0f, 11.2f}, Case{320.0f, 0.75f}})
        EXPECT_NEAR(MeasureDb(MakeEq(12.0f, 0.0f), c.hertz), c.db, 0.1f) << c.hertz << " Hz";
}

TEST(TwoBandEqTest, HighShelfAndFlatSettings)
{
    EXPECT_NEAR(MeasureDb(MakeEq(0.0f, -24.0f), 10000.0f), -12.0f, 0.1f) << "half the gain at the corner";
    EXPECT_NEAR(MeasureDb(MakeEq(0.0f, 0.0f), 1000.0f), 0.0f, 0.001f);
    // 5 Hz lies four octaves below the corner, where the shelf has all but reached its full gain:
    // 10^(24 / 20) = 15.85.
    EXPECT_NEAR(MeasureDb(MakeEq(24.0f, 0.0f), 5.0f), 24.0f, 0.2f) << "the plateau: amplitude 15.85";
}

TEST(TwoBandEqTest, HighShelfStaysStableBelowFortyKilohertz)
{
    // HighFreq 20 kHz lies above half of 32 kHz: the corner is kept below half the rate.
    auto eq = MakeEq(0.0f, 12.0f);
    eq->SetParameter(TwoBandEq::GetHighFreqId(), 20000.0f);
    // The limit here is 16 kHz. A tone of 1 kHz lies far below the shelf, so a stable filter
    // leaves it near 0 dB, whereas a diverging one would drive the energy, and with it the result,
    // to infinity or not a number.
    const float db = MeasureDb(eq, 1000.0f, 32000.0f);
    EXPECT_TRUE(std::isfinite(db));
    EXPECT_LT(std::abs(db), 1.0f);
}

TEST(TwoBandEqTest, ResetKeepsTheMemory)
{
    auto eq = MakeEq(12.0f, 0.0f);
    EffectHarness harness(eq, vyr::ChannelLayout::Mono);
    // A hundred samples of 1 through a boosted low shelf move its memory away from the zeros of a
    // fresh state, so a reset that cleared it would show in the comparison.
    harness.RunMono(std::vector<float>(100, 1.0f));
    const float remembered = harness.LiveState<vyr::TwoBandEqState>().lowShelf.y1[0];
    eq->ResetState();
    EXPECT_EQ(harness.LiveState<vyr::TwoBandEqState>().lowShelf.y1[0], remembered);
    // A tenth of a second at 48 kHz.
    EXPECT_EQ(eq->GetTailLength(harness.Context()), 4800);
}

TEST(TwoBandEqTest, LegacyAttributesOnlyInLegacyDocuments)
{
    vyr::RegisterEffectElementTypes();
    // The same text is loaded under both formats. A legacy document maps the older names to the
    // parameters; a current one ignores them, so the defaults of 80 Hz and 0 dB remain.
    for (const int format : {vyr::DocumentFormat::legacy, vyr::DocumentFormat::current})
    {
        tinyxml2::XMLDocument document;
        document.Parse("<TwoBandEq EQLowFreq=\"150\" EQHighGain=\"-3\"/>");
        std::shared_ptr<vyr::Element> made = vyr::ElementFactory::Instance().Create(vyr::String("TwoBandEq"));
        made->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, format);
        const bool legacy = format == vyr::DocumentFormat::legacy;
        EXPECT_FLOAT_EQ(made->GetParameter<float>(TwoBandEq::GetLowFreqId()), legacy ? 150.0f : 80.0f);
        EXPECT_FLOAT_EQ(made->GetParameter<float>(TwoBandEq::GetHighGainId()), legacy ? -3.0f : 0.0f);
    }
}
} // namespace
