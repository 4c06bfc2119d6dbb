// The autopan's four pan laws, its mono bus, the version rule and the phase advance while asleep; the ring
// modulator's increments, its silent-block phase advance, and the older "WetMix".
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Utility/Autopan.h"
#include "Vyr/Effects/Utility/EffectDocuments.h"
#include "Vyr/Effects/Utility/RingModulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using vyr::Autopan;
using vyr::AutopanState;
using vyr::RingModulator;
using vyr::RingModulatorState;
using vyr::test::effects::EffectHarness;

TEST(AutopanTest, PanLaws)
{
    struct Case
    {
        std::int32_t law;
        float r;
        float depth;
        float left;
        float right;
        float outLeft;
        float outRight;
    };
    const float h = 0.70710677f;
    const Case cases[] = {
        {Autopan::kLinear, 0.5f, 1.0f, 0.3f, 0.5f, 0.4f, 0.4f},
        {Autopan::kLinear, 0.5f, 0.0f, 0.3f, 0.5f, 0.8f, 0.8f},
        {Autopan::kEqualPower, 0.5f, 1.0f, 0.3f, 0.5f, 0.8f * h * h, 0.8f * h * h},
        {Autopan::kEqualPower, 0.0f, 1.0f, 0.3f, 0.5f, 0.8f * h, 0.0f},
        {Autopan::kBalance, 0.25f, 1.0f, 0.3f, 0.5f, 0.15f, 0.5f},
        {Autopan::kBalance, 0.75f, 1.0f, 0.3f, 0.5f, 0.3f, 0.25f},
        {Autopan::kBalance, 0.1f, 0.0f, 0.3f, 0.5f, 0.3f, 0.5f},
        {Autopan::kRotate, 1.0f, 1.0f, 0.4f, 0.4f, 0.0f, 1.4142135f * 0.4f},
        {Autopan::kRotate, 0.9f, 0.0f, 0.3f, 0.5f, 0.3f, 0.5f},
    };
    for (const Case& c : cases)
    {
        float left = c.left;
        float right = c.right;
        Autopan::PanFrame(c.law, c.r, c.depth, left, right);
        EXPECT_NEAR(left, c.outLeft, 1e-6f) << "law " << c.law << " at " << c.r;
        EXPECT_NEAR(right, c.outRight, 1e-6f) << "law " << c.law << " at " << c.r;
    }
    // "Rotate" across its whole sweep against the rotation in double precision.
    for (const float depth : {1.0f, 0.37f})
        for (int k = 0; k <= 256; ++k)
        {
            const float r = static_cast<float>(k) / 256.0f;
            float left = 0.6f;
            float right = -0.3f;
            Autopan::PanFrame(Autopan::kRotate, r, depth, left, right);
            const double theta = (r - 0.5) * depth * 0.5 * M_PI;
            EXPECT_NEAR(left, std::cos(theta) * 0.6 + std::sin(theta) * 0.3, 2e-7) << r;
            EXPECT_NEAR(right, -std::cos(theta) * 0.3 + std::sin(theta) * 0.6, 2e-7) << r;
        }
}

TEST(AutopanTest, EveryLawThroughTheElementIsThePanFrameAtTheLfosValue)
{
    vyr::RegisterEffectElementTypes();
    // Groups of frames in the element, one at a time here: the same values, bit for bit, for a depth below 1
    // and a rate whose LFO crosses many table points in a block.
    const std::vector<float> left = vyr::test::effects::Noise(4801, 5);
    const std::vector<float> right = vyr::test::effects::Noise(4801, 6);
    // Blocks of 509 and 5 leave groups unfinished; at 32 most blocks lie within one table stretch. Eight
    // lanes (where the processor has AVX2) and four.
    struct WideAgain
    {
        ~WideAgain() { Autopan::SetWideLanes(true); }
    } wideAgain;
    for (const bool wide : {true, false})
    {
        Autopan::SetWideLanes(wide);
        for (const std::uint32_t block : {509u, 32u, 5u})
        {
            for (const std::int32_t law : {0, 1, 2, 3})
            {
                auto pan = std::make_shared<Autopan>();
                pan->SetParameter(Autopan::GetModeId(), law);
                pan->SetParameter(Autopan::GetDepthId(), 0.8f);
                pan->SetParameter(Autopan::GetSpeedId(), 13.0f);
                EffectHarness stereo(pan);
                const auto out = stereo.Run({left, right}, block);
                vyr::dsp::LFOHelper lfo;
                lfo.SetSampleRate(48000.0f);
                lfo.SetFrequency(13.0f);
                // Eight-lane "Rotate" rounds each product-sum once where the processor has FMA: its last bits
                // may differ, a few units of the last place at the noise's peaks (above 1).
                const float tolerance = wide && law == Autopan::kRotate ? 4e-7f : 0.0f;
                for (std::size_t i = 0; i < left.size(); ++i)
                {
                    float l = left[i];
                    float r = right[i];
                    Autopan::PanFrame(law, lfo.Next() * 0.5f + 0.5f, 0.8f, l, r);
                    ASSERT_LE(std::abs(out[0][i] - l), tolerance)
                        << "law " << law << ", blocks of " << block << ", wide " << wide << ", frame " << i;
                    ASSERT_LE(std::abs(out[1][i] - r), tolerance)
                        << "law " << law << ", blocks of " << block << ", wide " << wide << ", frame " << i;
                }
            }
        }
    }
}

TEST(AutopanTest, ThroughTheElement)
{
    vyr::RegisterEffectElementTypes();
    // The first sample sits at phase 0, the LFO's middle: Balance at depth 1 passes both.
    auto pan = std::make_shared<Autopan>();
    EffectHarness stereo(pan);
    const auto out = stereo.Run({{0.3f}, {0.5f}});
    EXPECT_FLOAT_EQ(out[0][0], 0.3f);
    EXPECT_FLOAT_EQ(out[1][0], 0.5f);
    // A mono bus is a tremolo, whatever the law: x (1 - r depth), 0.5 at phase 0.
    for (const std::int32_t law : {0, 1, 2, 3})
    {
        auto mono = std::make_shared<Autopan>();
        mono->SetParameter(Autopan::GetModeId(), law);
        EffectHarness single(mono, vyr::ChannelLayout::Mono);
        EXPECT_FLOAT_EQ(single.RunMono({1.0f})[0], 0.5f) << law;
    }
    // A depth above 1 would take the square root of a negative number in "Equal-power".
    auto deep = std::make_shared<Autopan>();
    deep->SetParameter(Autopan::GetModeId(), 1);
    deep->Element::SetParameter(Autopan::GetDepthId(), 3.0f);
    EffectHarness held(deep);
    const auto loud = held.Run({vyr::test::effects::Noise(4800, 2)});
    for (std::size_t c = 0; c < 2; ++c)
        for (const float x : loud[c])
            ASSERT_TRUE(std::isfinite(x));
}

TEST(AutopanTest, VersionRule)
{
    auto old = vyr::test::effects::LoadFromXml("Autopan", "<Autopan Mode=\"3\" Depth=\"0.5\"/>",
                                               vyr::DocumentFormat::current);
    EXPECT_EQ(old->GetParameter<std::int32_t>(Autopan::GetModeId()), 0) << "no version: Linear";
    EXPECT_FLOAT_EQ(old->GetParameter<float>(Autopan::GetDepthId()), 0.5f);
    auto legacy = vyr::test::effects::LoadFromXml(
        "Autopan", "<Autopan AutopanDepth=\"0.25\" AutopanSpeed=\"7\" Mode=\"2\"/>",
        vyr::DocumentFormat::legacy);
    EXPECT_EQ(legacy->GetParameter<std::int32_t>(Autopan::GetModeId()), 0);
    EXPECT_FLOAT_EQ(legacy->GetParameter<float>(Autopan::GetDepthId()), 0.25f);
    EXPECT_FLOAT_EQ(legacy->GetParameter<float>(Autopan::GetSpeedId()), 7.0f);
    auto pan = vyr::test::effects::MakeByType("Autopan");
    pan->SetParameter(Autopan::GetModeId(), 3);
    EXPECT_NE(vyr::test::effects::SaveToXml(*pan).find("AutopanVersion=\"1\""), std::string::npos);
    EXPECT_EQ(
        vyr::test::effects::SaveAndReload(*pan, "Autopan")->GetParameter<std::int32_t>(Autopan::GetModeId()),
        3);
}

TEST(AutopanTest, PhaseMovesOnWhileAsleep)
{
    vyr::RegisterEffectElementTypes();
    auto pan = std::make_shared<Autopan>();
    EffectHarness harness(pan);
    harness.Run({{0.5f}}, 1);
    const AutopanState& state = harness.LiveState<AutopanState>();
    const std::uint32_t before = state.lfo.phase;
    harness.RunSilence(512, 512); // the effect falls asleep at once: no tail
    const std::uint32_t asleep = state.lfo.phase;
    harness.RunSilence(10 * 512, 512);
    EXPECT_EQ(state.lfo.phase - asleep, 5120u * state.lfo.increment);
    EXPECT_NE(asleep, before);
    // A control's position n shows 21^n - 1 Hz.
    const auto* speed = vyr::ParameterRegistry::Instance().Find<float>(Autopan::GetSpeedId());
    float value = 0.5f;
    speed->MapToValue(pan.get(), value);
    EXPECT_NEAR(value, 3.5825757f, 1e-5f);
}

TEST(RingModulatorTest, IncrementsMixAndFirstSample)
{
    vyr::RegisterEffectElementTypes();
    auto ring = std::make_shared<RingModulator>();
    EffectHarness harness(ring, vyr::ChannelLayout::Stereo, 44100.0f);
    const auto out = harness.Run({std::vector<float>(64, 0.5f)});
    EXPECT_EQ(harness.LiveState<RingModulatorState>().carrier.increment, 97391552u);
    EXPECT_EQ(out[0][0], 0.0f) << "mix 1 at phase 0 multiplies by 0";
    EXPECT_EQ(ring->GetTailLength(harness.Context()), 4410);
    ring->SetParameter(RingModulator::GetFreqId(), 2000.0f);
    harness.Run({{0.5f}});
    EXPECT_EQ(harness.LiveState<RingModulatorState>().carrier.increment, 194783104u);
    ring->SetParameter(RingModulator::GetMixId(), 0.0f);
    const std::vector<float> noise = vyr::test::effects::Noise(300, 5);
    EXPECT_EQ(harness.Run({noise})[0], noise) << "mix 0 is unity";
}

TEST(RingModulatorTest, ASilentBlockMovesThePhaseOnly)
{
    vyr::RegisterEffectElementTypes();
    auto ring = std::make_shared<RingModulator>();
    EffectHarness harness(ring);
    harness.Run({std::vector<float>(64, 0.5f)});
    const RingModulatorState& state = harness.LiveState<RingModulatorState>();
    const std::uint32_t before = state.carrier.phase;
    harness.RunSilence(256, 256);
    EXPECT_EQ(state.carrier.phase - before, 256u * state.carrier.increment);
}

TEST(RingModulatorTest, OlderWetMix)
{
    struct Case
    {
        const char* xml;
        float mix;
    };
    for (const Case& c :
         {Case{"<RingModulator WetMix=\"50\"/>", 0.5f}, Case{"<RingModulator WetMix=\"0.7\"/>", 0.7f},
          Case{"<RingModulator Mix=\"0.2\"/>", 1.0f},
          Case{"<RingModulator WetMix=\"x\" RingModulatorSpeed=\"30\"/>", 1.0f}})
    {
        auto loaded = vyr::test::effects::LoadFromXml("RingModulator", c.xml, vyr::DocumentFormat::legacy);
        EXPECT_FLOAT_EQ(loaded->GetParameter<float>(RingModulator::GetMixId()), c.mix) << c.xml;
    }
    auto speed = vyr::test::effects::LoadFromXml(
        "RingModulator", "<RingModulator RingModulatorSpeed=\"30\"/>", vyr::DocumentFormat::legacy);
    EXPECT_FLOAT_EQ(speed->GetParameter<float>(RingModulator::GetFreqId()), 30.0f);
}
} // namespace
