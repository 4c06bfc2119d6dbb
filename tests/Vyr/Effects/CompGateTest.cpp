// The compressor and the gate: target gains, ramp lengths, the strict threshold, linked channels, the mix,
// the parameters each binds, legacy attributes, and ramps of at least one sample.
#include "support/EffectKit/EffectHarness.h"

#include "Vyr/Effects/CompGate.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::Compressor;
using CompressorState = vyr::CompGateState<vyr::CompGateType::Compressor>;
using vyr::Gate;
using GateState = vyr::CompGateState<vyr::CompGateType::Gate>;
using vyr::test::effects::EffectHarness;

// Registration comes before the ids are read, on every call, so a test can use an id without any
// set-up of its own.
const vyr::CompGateParameters& Ids()
{
    vyr::RegisterEffectElementTypes();
    return vyr::GetCompGateParameterIds();
}

/** One sample of `peak`, then a long run of a small probe level whose output shows the gain. */
std::vector<float> PeakThenProbe(float peak, std::size_t length)
{
    // The probe of 0.01 stays below the threshold of 0.5 and never triggers by itself, so out /
    // 0.01 is the gain at that sample.
    std::vector<float> x(length, 0.01f);
    x[0] = peak;
    return x;
}

TEST(CompGateTest, CompressorRatioZeroRampsToTheComputedGainAndBack)
{
    auto compressor = std::make_shared<Compressor>();
    compressor->SetParameter(Ids().ratio, 0.0f);
    EffectHarness harness(compressor, vyr::ChannelLayout::Mono);
    // The length is the attack of 960 samples, the release of 2,400 and 100 more to see the gain
    // stay at 1.
    const std::vector<float> out = harness.RunMono(PeakThenProbe(1.0f, 960 + 2400 + 100));
    // g = (1 + (0.5 - 1) x 1.001) / 1 = 0.4995, reached after 960 samples (20 ms at 48 kHz).
    EXPECT_NEAR(out[960] / 0.01f, 0.4995f, 1e-4f);
    // The ramp is linear: half of the 0.5005 drop is gone after 480 samples, which leaves 0.74975.
    EXPECT_NEAR(out[480] / 0.01f, 1.0f - 0.5005f / 2.0f, 1e-3f) << "halfway down the attack";
    EXPECT_NEAR(out[960 + 2400] / 0.01f, 1.0f, 1e-4f) << "back at 1 after the 2,400-sample release";
    EXPECT_NEAR(out[960 + 1200] / 0.01f, 0.4995f + 0.5005f / 2.0f, 1e-3f);
}

TEST(CompGateTest, CompressorRatioOneBarelyReduces)
{
    auto compressor = std::make_shared<Compressor>();
    EffectHarness harness(compressor, vyr::ChannelLayout::Mono);
    const std::vector<float> out = harness.RunMono(PeakThenProbe(1.0f, 1000));
    // The ratio is taken from the 1.001 of the previous test: at 1 the factor is 0.001, so g = 1 +
    // (0.5 - 1) x 0.001 = 0.9995.
    EXPECT_NEAR(out[960] / 0.01f, 0.9995f, 1e-5f);
}

TEST(CompGateTest, ExactlyTheThresholdDoesNotTrigger)
{
    auto compressor = std::make_shared<Compressor>();
    compressor->SetParameter(Ids().ratio, 0.0f);
    EffectHarness harness(compressor, vyr::ChannelLayout::Mono);
    // 0.5 is exact in binary floating point, so the peak meets the threshold as a true tie and not
    // as a value just beside it.
    const std::vector<float> out = harness.RunMono(PeakThenProbe(0.5f, 200));
    EXPECT_FLOAT_EQ(out[100], 0.01f);
}

TEST(CompGateTest, StereoPeakInOneChannelReducesBoth)
{
    auto compressor = std::make_shared<Compressor>();
    compressor->SetParameter(Ids().ratio, 0.0f);
    EffectHarness harness(compressor, vyr::ChannelLayout::Stereo);
    std::vector<float> left = PeakThenProbe(1.0f, 1000);
    std::vector<float> right(1000, 0.01f);
    const auto out = harness.Run({left, right});
    EXPECT_FLOAT_EQ(out[0][960], out[1][960]);
    // The right channel never passes the threshold itself. Its 0.01 falls to about 0.005 only
    // because the left channel's peak sets the gain for both.
    EXPECT_LT(out[1][960], 0.006f);
}

TEST(CompGateTest, GateOpensOnAPeakAndEndsClosed)
{
    auto gate = std::make_shared<Gate>();
    EffectHarness harness(gate, vyr::ChannelLayout::Mono);
    std::vector<float> x(960 + 2400 + 200, 0.01f);
    // A gate that has not yet been triggered passes even levels below its threshold; it closes
    // only at the end of a first attack and release.
    EXPECT_FLOAT_EQ(harness.RunMono({0.01f, 0.01f})[1], 0.01f) << "unity before the first trigger";
    x[0] = 0.9f;
    const std::vector<float> out = harness.RunMono(x);
    EXPECT_FLOAT_EQ(out[500], 0.01f) << "open through the attack (the hold)";
    EXPECT_FLOAT_EQ(out[960 + 2400 + 100], 0.0f) << "closed after the release";
    EXPECT_EQ(harness.LiveState<GateState>().currentGain, 0.0f);

    gate->SetParameter(Ids().mix, 0.5f);
    // The gate is still closed from the run before, and 0.2 does not open it. The dry half is then
    // all that is left: 0.2 x (0.5 + 0.5 x 0) = 0.1.
    const std::vector<float> half = harness.RunMono(std::vector<float>(64, 0.2f));
    EXPECT_FLOAT_EQ(half[10], 0.1f) << "mix 0.5 at gain 0 halves";
}

TEST(CompGateTest, RampLengthsAtFortyEightKilohertz)
{
    auto compressor = std::make_shared<Compressor>();
    compressor->SetParameter(Ids().ratio, 0.0f);
    // 0.0001 s x 48000 = 4.8, cut to 4 samples.
    compressor->SetParameter(Ids().attack, 0.0001f);
    EffectHarness harness(compressor, vyr::ChannelLayout::Mono);
    // Two samples are run, the peak and one probe, and each takes one from the countdown.
    harness.RunMono(PeakThenProbe(1.0f, 2));
    EXPECT_EQ(harness.LiveState<CompressorState>().attackCountdown, 2u)
        << "4 samples (4.8 truncated), two gone";
    // The tail is a full second at this rate, far beyond the four-sample attack set above.
    EXPECT_EQ(compressor->GetTailLength(harness.Context()), 48000);
}

TEST(CompGateTest, RampsShorterThanASampleLastOneSample)
{
    // A value set below the range (or a very low rate) would give a ramp of 0 samples and an infinite step.
    auto gate = std::make_shared<Gate>();
    // Naming Element in the call picks the base version and bypasses any override, which lets a
    // value below the range reach the effect.
    gate->Element::SetParameterDeferred(Ids().attack, 0.0f, true);
    gate->Element::SetParameterDeferred(Ids().release, 0.0f, true);
    EffectHarness harness(gate, vyr::ChannelLayout::Mono, 8000.0f);
    const std::vector<float> out = harness.RunMono(PeakThenProbe(0.9f, 16));
    for (float x : out)
        EXPECT_TRUE(std::isfinite(x));
    // The peak is at index 0 and each ramp takes one sample, so index 5 is well past the release.
    EXPECT_EQ(out[5], 0.0f) << "closed one sample after the one-sample hold";
}

TEST(CompGateTest, RatioAndMakeUpBelongToTheCompressorOnly)
{
    auto compressor = std::make_shared<Compressor>();
    auto gate = std::make_shared<Gate>();
    EXPECT_NE(compressor->FindParameterInfo(Ids().ratio), nullptr);
    EXPECT_EQ(gate->FindParameterInfo(Ids().ratio), nullptr);
    EXPECT_EQ(gate->FindParameterInfo(Ids().makeUp), nullptr);
    const auto generic = vyr::Element::GetGenericIds();
    // A generic index counts from each effect's own first parameter, so index 0 is the ratio on
    // one and the threshold on the other.
    EXPECT_EQ(compressor->ResolveParameterId(generic.GetId(0)), Ids().ratio);
    EXPECT_EQ(gate->ResolveParameterId(generic.GetId(0)), Ids().threshold);
    // An index that stands for nothing on the gate comes back unchanged, so a caller can tell that
    // it was not resolved.
    EXPECT_EQ(gate->ResolveParameterId(generic.GetId(3)), generic.GetId(3));
}

TEST(CompGateTest, LegacyRatioAttributeOnlyOnTheCompressor)
{
    vyr::RegisterEffectElementTypes();
    for (const char* type : {"Compressor", "Gate"})
    {
        tinyxml2::XMLDocument document;
        document.Parse(
            (std::string("<") + type + " CompGateRatio=\"0.3\" CompGateThreshold=\"0.25\"/>").c_str());
        // The factory makes both types by name, so the same document text and the same load path
        // serve each of them.
        std::shared_ptr<vyr::Element> made = vyr::ElementFactory::Instance().Create(vyr::String(type));
        ASSERT_NE(made, nullptr);
        made->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::legacy);
        EXPECT_FLOAT_EQ(made->GetParameter<float>(Ids().threshold), 0.25f) << type;
        // The gate has to pass over the ratio attribute while still reading the threshold beside
        // it. It has no such parameter to read back, so its absence is checked instead.
        if (std::string(type) == "Compressor")
            EXPECT_FLOAT_EQ(made->GetParameter<float>(Ids().ratio), 0.3f);
        else
            EXPECT_EQ(made->FindParameterInfo(Ids().ratio), nullptr);
    }
}
} // namespace
