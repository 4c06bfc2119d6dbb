// The wah pedal and the auto-wah: the "Default" model along the pedal, the pole at 44.1 kHz, the drive law,
// a new voice's fade-in; the auto-wah's saturation, follower times, cutoff limits, the three gain
// conversions, and values out of range held where used.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Utility/EffectDocuments.h"
#include "Vyr/Effects/Wah/AutoWah.h"
#include "Vyr/Effects/Wah/CryBaby.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using vyr::AutoWah;
using vyr::AutoWahState;
using vyr::CryBaby;
using vyr::CryBabyState;
using vyr::test::effects::EffectHarness;

TEST(WahTest, DefaultModelAlongThePedal)
{
    struct Case
    {
        float wah;
        float centre;
        float quality;
    };
    for (const Case& c : {Case{0.0f, 450.0f, 8.0f}, Case{1.0f, 2216.0f, 2.0f}, Case{0.5f, 998.6f, 4.0f}})
    {
        const vyr::WahResonance r = CryBaby::Resonance(0, c.wah, 44100.0f);
        EXPECT_NEAR(r.centre, c.centre, 0.05f) << c.wah;
        EXPECT_NEAR(r.quality, c.quality, 1e-5f) << c.wah;
    }
    const vyr::WahResonance middle = CryBaby::Resonance(0, 0.5f, 44100.0f);
    EXPECT_FLOAT_EQ(middle.radius, 0.98221547f);
    EXPECT_FLOAT_EQ(middle.angle, 0.14227625f);
    // Only the bass model's quality rises with the pedal.
    for (std::int32_t model = 0; model < 7; ++model)
        EXPECT_EQ(CryBaby::Resonance(model, 1.0f, 44100.0f).quality >
                      CryBaby::Resonance(model, 0.0f, 44100.0f).quality,
                  model == 6)
            << model;
    EXPECT_EQ(CryBaby::Resonance(42, 0.5f, 44100.0f).centre, CryBaby::Resonance(6, 0.5f, 44100.0f).centre)
        << "a model out of range reads one of the seven";
}

TEST(WahTest, DriveLaw)
{
    EXPECT_FLOAT_EQ(CryBaby::DriveLevel(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(CryBaby::DriveLevel(0.0f), 0.1f);
    EXPECT_FLOAT_EQ(CryBaby::DriveLevel(1.0f), 10.0f);
    EXPECT_NEAR(CryBaby::OutputLevel(1.0f, 1.0f), 1.3130353f, 1e-6f);
    EXPECT_NEAR(CryBaby::OutputLevel(2.0f, 0.1f), 2.0f * 10.033311f, 1e-4f);
    EXPECT_FLOAT_EQ(CryBaby::OutputLevel(0.0f, 1.0f), 0.0f) << "Master 0 silences";
}

TEST(WahTest, ANewStateFadesItsInputIn)
{
    vyr::RegisterEffectElementTypes();
    auto wah = std::make_shared<CryBaby>();
    EffectHarness harness(wah);
    const auto out = harness.Run({std::vector<float>(64, 0.5f), std::vector<float>(64, -0.25f)});
    EXPECT_EQ(out[0][0], 0.0f) << "the input gain starts at 0";
    const auto& state = harness.LiveState<CryBabyState>();
    EXPECT_FALSE(state.inputGain.IsRamping()) << "at the target after the first sub-block";
    const vyr::WahResonance r = CryBaby::Resonance(0, 0.5f, 48000.0f);
    EXPECT_FLOAT_EQ(state.inputGain.GetValue(),
                    (0.5f - 0.5f * r.radius * r.radius) * CryBaby::DriveLevel(0.0f));
    // Each channel rings with its own states.
    EXPECT_NE(state.channels[0].s1, state.channels[1].s1);
    auto mono = std::make_shared<CryBaby>();
    EffectHarness single(mono, vyr::ChannelLayout::Mono);
    single.RunMono(std::vector<float>(64, 0.5f));
    EXPECT_EQ(single.LiveState<CryBabyState>().channelCount, 1u);
}

TEST(WahTest, ValuesOutOfRangeStayFinite)
{
    vyr::RegisterEffectElementTypes();
    auto wah = std::make_shared<CryBaby>();
    wah->Element::SetParameter(CryBaby::GetWahId(), 7.0f);
    wah->Element::SetParameter(CryBaby::GetDriveId(), -3.0f);
    wah->Element::SetParameter(CryBaby::GetModelId(), -4);
    EffectHarness harness(wah, vyr::ChannelLayout::Stereo, 22050.0f);
    const auto out = harness.Run({vyr::test::effects::Noise(2048, 3)});
    for (const float x : out[0])
        ASSERT_TRUE(std::isfinite(x));
}

std::shared_ptr<AutoWah> MakeAutoWah()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<AutoWah>();
}

TEST(WahTest, AutoWahSaturation)
{
    EXPECT_FLOAT_EQ(AutoWah::Saturation(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(AutoWah::Saturation(1.0f), 38.0f);
    // Drive 0: the output is the gain times the filtered signal; drive 1: large outputs approach
    // 0.5 x gain x 39 / 38.
    auto loud = MakeAutoWah();
    loud->SetParameter(AutoWah::GetDriveId(), 1.0f);
    EffectHarness harness(loud, vyr::ChannelLayout::Mono, 44100.0f);
    const std::vector<float> out = harness.RunMono(std::vector<float>(4410, 50.0f));
    EXPECT_NEAR(out.back(), 0.5f * 39.0f / 38.0f, 1e-2f);
    EXPECT_LT(out.back(), 0.5f * 39.0f / 38.0f);
}

TEST(WahTest, AutoWahFollowerTimesAndCutoffLimits)
{
    auto wah = MakeAutoWah();
    EffectHarness harness(wah, vyr::ChannelLayout::Stereo, 44100.0f);
    // A constant 1 on both channels: the target is 1.5; after the rising time constant, 1 - 1/e of it.
    const double rising = 44100.0 * (1.0 - 0.69) / 100.0;
    EXPECT_NEAR(rising, 136.71, 0.01);
    harness.Run({std::vector<float>(138, 1.0f)}, 138);
    EXPECT_NEAR(harness.LiveState<AutoWahState>().envelope, 1.5f * (1.0f - std::exp(-1.0f)), 0.02f);
    harness.Run({std::vector<float>(44100, 1.0f)}, 512);
    EXPECT_NEAR(harness.LiveState<AutoWahState>().envelope, 1.5f, 1e-4f);
    EXPECT_LE(harness.LiveState<AutoWahState>().filter.GetFrequency(), 19980.0f) << "x held at 0.999";
    EXPECT_GT(harness.LiveState<AutoWahState>().filter.GetFrequency(), 19900.0f);
    // Silence: the level is 0, the envelope falls by 1/e over ten times the rising time.
    harness.Run({std::vector<float>(1 + 1367, 0.0f)}, 512);
    EXPECT_NEAR(harness.LiveState<AutoWahState>().envelope, 1.5f * std::exp(-1.0f), 0.02f);
    harness.Run({std::vector<float>(44100 * 2, 0.0f)}, 512);
    EXPECT_FLOAT_EQ(harness.LiveState<AutoWahState>().filter.GetFrequency(), 20.0f) << "x held at 0.001";
}

TEST(WahTest, AutoWahGainConversions)
{
    struct Case
    {
        const char* xml;
        int format;
        float gain;
    };
    for (const Case& c :
         {Case{"<AutoWah AutoWahGain=\"2\"/>", vyr::DocumentFormat::legacy, 0.5f},
          Case{"<AutoWah AutoWahGain=\"0\"/>", vyr::DocumentFormat::legacy, 0.125f},
          Case{"<AutoWah AutoWahGain=\"16\"/>", vyr::DocumentFormat::legacy, 0.125f},
          Case{"<AutoWah/>", vyr::DocumentFormat::legacy, 1.0f},
          Case{"<AutoWah Gain=\"4\"/>", vyr::DocumentFormat::current, 0.25f},
          Case{"<AutoWah Gain=\"1.5\" AutoWahVersion=\"1\"/>", vyr::DocumentFormat::current, 1.5f}})
    {
        auto loaded = vyr::test::effects::LoadFromXml("AutoWah", c.xml, c.format);
        EXPECT_FLOAT_EQ(loaded->GetParameter<float>(AutoWah::GetGainId()), c.gain) << c.xml;
    }
    auto legacy = vyr::test::effects::LoadFromXml(
        "AutoWah", "<AutoWah AutoWahQ=\"0.2\" AutoWahSensitivity=\"0.4\" AutoWahDrive=\"0.6\"/>",
        vyr::DocumentFormat::legacy);
    EXPECT_FLOAT_EQ(legacy->GetParameter<float>(AutoWah::GetQId()), 0.2f);
    EXPECT_FLOAT_EQ(legacy->GetParameter<float>(AutoWah::GetSensitivityId()), 0.4f);
    EXPECT_FLOAT_EQ(legacy->GetParameter<float>(AutoWah::GetDriveId()), 0.6f);
    // Saved as version 1, reloaded as it was.
    auto wah = MakeAutoWah();
    wah->SetParameter(AutoWah::GetGainId(), 0.5f);
    EXPECT_NE(vyr::test::effects::SaveToXml(*wah).find("AutoWahVersion=\"1\""), std::string::npos);
    EXPECT_FLOAT_EQ(
        vyr::test::effects::SaveAndReload(*wah, "AutoWah")->GetParameter<float>(AutoWah::GetGainId()), 0.5f);
}

TEST(WahTest, AutoWahLegacyValuesOutOfRangeAreHeldWhereUsed)
{
    // A drive of 1 / 0.95 divides by zero in K, a sensitivity above 1 lets the follower grow without bound, a
    // Q of -1/12 divides by zero in the damping.
    auto wah = vyr::test::effects::LoadFromXml(
        "AutoWah",
        "<AutoWah AutoWahDrive=\"1.0526316\" AutoWahSensitivity=\"1.5\" AutoWahQ=\"-0.083333336\"/>",
        vyr::DocumentFormat::legacy);
    EffectHarness harness(wah);
    const auto out = harness.Run({vyr::test::effects::Noise(48000, 4)}, 512);
    for (const float x : out[0])
        ASSERT_TRUE(std::isfinite(x));
    EXPECT_TRUE(std::isfinite(harness.LiveState<AutoWahState>().envelope));
    EXPECT_FLOAT_EQ(harness.LiveState<AutoWahState>().saturation, 38.0f) << "the drive used is 1";
    EXPECT_FLOAT_EQ(harness.LiveState<AutoWahState>().filter.GetResonance(), 0.0f) << "the Q used is 0";
}

TEST(WahTest, AutoWahQSetsTheFilterDamping)
{
    // Q 0 is the low-pass of quality 0.5, Q 1 of quality 6.5: the damping 1 / (12 Q + 1). At a cutoff held
    // by a steady level the resonant filter rings longer after a step.
    std::vector<float> ring[2];
    for (int k = 0; k < 2; ++k)
    {
        auto wah = MakeAutoWah();
        wah->SetParameter(AutoWah::GetQId(), k == 0 ? 0.0f : 1.0f);
        EffectHarness harness(wah, vyr::ChannelLayout::Mono, 44100.0f);
        std::vector<float> step(8000, 0.3f);
        for (std::size_t n = 4000; n < step.size(); ++n)
            step[n] = -0.3f;
        ring[k] = harness.RunMono(step);
        EXPECT_FLOAT_EQ(harness.LiveState<AutoWahState>().filter.GetResonance(), k == 0 ? 0.0f : 1.0f);
    }
    float overshoot[2] = {0.0f, 0.0f};
    for (int k = 0; k < 2; ++k)
        for (std::size_t n = 4000; n < 4400; ++n)
            overshoot[k] = std::max(overshoot[k], -ring[k][n] - 0.3f);
    EXPECT_LE(overshoot[0], 1e-3f) << "quality 0.5 does not overshoot";
    EXPECT_GT(overshoot[1], 0.1f) << "quality 6.5 rings past the step";
}
} // namespace
