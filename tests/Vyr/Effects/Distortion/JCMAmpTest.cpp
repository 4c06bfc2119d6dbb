// The tube amp: the settling after a reset, the discretised circuit's coefficients at 44.1 kHz, a finite
// tone stack at the knobs' floor and beyond, the Newton solver's cost at full drive, non-finite input, and
// the input-voltage texts.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/Distortion/JCMAmp.h"
#include "Vyr/Effects/EffectElementTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using vyr::JCMAmp;
using vyr::JCMAmpState;
using vyr::TubeAmpChannel;
using vyr::test::effects::EffectHarness;

std::shared_ptr<JCMAmp> MakeAmp()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<JCMAmp>();
}

/** Runs the live state's Process directly (no sleeping on silence) over the samples, in blocks of 32. */
void ProcessDirect(EffectHarness& harness, std::vector<float>& samples)
{
    auto& state = harness.LiveState<JCMAmpState>();
    for (std::size_t at = 0; at < samples.size(); at += 32)
    {
        float* channel = samples.data() + at;
        bool silent = false;
        harness.Effect().Process(harness.Context(), state,
                                 static_cast<std::uint32_t>(std::min<std::size_t>(32, samples.size() - at)),
                                 &channel, silent);
    }
}

TEST(JCMAmpTest, SettlesFromTheResetValues)
{
    EffectHarness harness(MakeAmp(), vyr::ChannelLayout::Mono, 44100.0f);
    harness.LiveState<JCMAmpState>().Reset();
    std::vector<float> silence(44100, 0.0f);
    ProcessDirect(harness, silence);
    EXPECT_NEAR(silence[0], 0.78f, 0.02f);
    EXPECT_GT(std::abs(silence[static_cast<std::size_t>(0.5 * 44100)]), 0.001f) << "still settling at 0.5 s";
    for (std::size_t i = static_cast<std::size_t>(0.8 * 44100); i < silence.size(); ++i)
        ASSERT_LT(std::abs(silence[i]), 0.001f) << "settled by 0.8 s, at " << i;
}

TEST(JCMAmpTest, CoefficientsAt44100)
{
    EffectHarness harness(MakeAmp(), vyr::ChannelLayout::Mono, 44100.0f);
    const TubeAmpChannel& model = harness.LiveState<JCMAmpState>().channels.at(0);
    struct Case
    {
        const char* what;
        float value;
        float expected;
    };
    const Case cases[] = {
        {"Dx qk Vgk1", model.dx[0][0], -3030.18f},   {"Dx qk Vpk1", model.dx[0][1], -3030.18f},
        {"Dx qc Vpk1", model.dx[1][1], 4.1303e+06f}, {"Dx qc Vgk2", model.dx[1][2], -2.06515e+07f},
        {"Dw 250 Vpk1", model.dw[1][1], 0.909133f},  {"Dw 250 Vgk2", model.dw[1][2], 0.454333f},
        {"K Ig1 Vgk1", model.k[0][0], -68000.03f},   {"K Ig1 Vpk1", model.k[0][1], -0.0343557f},
        {"K Ip1 Vgk1", model.k[1][0], -0.0343557f},  {"K Ip1 Vpk1", model.k[1][1], -90913.4f},
        {"K Ip1 Vgk2", model.k[1][2], -45433.3f},    {"K Ig2 Vpk1", model.k[2][1], -45433.3f},
        {"K Ig2 Vgk2", model.k[2][2], -743654.0f},   {"K Ig2 Vpk2", model.k[2][3], -820.0f},
        {"Ex qk", model.ex[0][0], -8.37945e-05f},    {"Ex qc", model.ex[1][1], -0.000936575f},
        {"Ew 250 qc", model.ew[1][1], 2.06047e-11f}, {"Ei Ig1 qk", model.ei[0][0], 2.26748e-05f},
        {"Ei Ip1 qk", model.ei[1][0], 2.26748e-05f}, {"Ei Ip1 qc", model.ei[1][1], -2.06047e-06f},
        {"Ei Ig2 qc", model.ei[2][1], 1.03023e-05f}, {"M 0 0", model.m[0][0], -0.190566f},
        {"M 0 1", model.m[0][1], 0.00406405f},       {"M 0 2", model.m[0][2], -0.00301098f},
        {"M 1 0", model.m[1][0], 0.190232f},         {"M 1 1", model.m[1][1], -0.00606994f},
        {"M 1 2", model.m[1][2], 0.00499542f},       {"M 2 0", model.m[2][0], -0.14094f},
        {"M 2 1", model.m[2][1], 0.00499542f},       {"M 2 2", model.m[2][2], -0.0273477f},
        {"b 0", model.b[0], 6.63986e-11f},           {"b 1", model.b[1], -6.57696e-11f},
        {"b 2", model.b[2], 5.57992e-10f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.value, c.expected, 1e-4f * std::abs(c.expected)) << c.what;
}

TEST(JCMAmpTest, ToneStackStaysFiniteAtTheKnobsFloorAndBeyond)
{
    const std::vector<float> input = vyr::test::effects::Noise(2048, 21);
    std::vector<std::vector<float>> outputs;
    for (const float knob : {0.001f, -0.5f})
    {
        auto amp = MakeAmp();
        for (const vyr::ParameterId id :
             {JCMAmp::GetDriveId(), JCMAmp::GetBassId(), JCMAmp::GetMiddleId(), JCMAmp::GetTrebleId()})
            amp->SetParameter(id, knob);
        EffectHarness harness(amp, vyr::ChannelLayout::Mono);
        const TubeAmpChannel& model = harness.LiveState<JCMAmpState>().channels.at(0);
        for (const auto& row : model.m)
            for (float x : row)
                ASSERT_TRUE(std::isfinite(x));
        outputs.push_back(harness.RunMono(input));
        for (float y : outputs.back())
            ASSERT_TRUE(std::isfinite(y)) << knob;
    }
    EXPECT_EQ(outputs[0], outputs[1]) << "knobs carried below the floor work at the floor";
}

TEST(JCMAmpTest, NewtonPassesAtFullDrive)
{
    auto amp = MakeAmp();
    amp->SetParameter(JCMAmp::GetInputVoltageId(), 2.0f);
    amp->SetParameter(JCMAmp::GetDriveId(), 1.0f);
    EffectHarness harness(amp, vyr::ChannelLayout::Mono);
    const std::vector<float> out = harness.RunMono(vyr::test::effects::Noise(48000, 22, 1.0f));
    const auto& state = harness.LiveState<JCMAmpState>();
    const double mean = static_cast<double>(state.newtonPasses) / static_cast<double>(state.solvedSamples);
    std::printf("tube amp: %.3f Newton passes per sample at InputVoltage 2, Drive 1\n", mean);
    // White noise at full drive jumps the second stage between cut-off and grid current at every sample;
    // started from the last solution near each sample's input, the solver measured 1.5 passes on it.
    EXPECT_LE(mean, 3.0);
    for (float y : out)
        ASSERT_TRUE(std::isfinite(y));
    EXPECT_GT(vyr::test::effects::Peak(out, 24000, 48000), 0.3f);
}

TEST(JCMAmpTest, TheSolutionDoesNotDependOnTheFirstGuess)
{
    // The same circuit solved from the guess kept for each input and from the bare previous solution: both
    // stop within the solver's tolerance, and the currents the sample keeps follow the last correction, so
    // the two outputs agree far closer than the tolerance's own error in the currents would allow.
    auto amp = MakeAmp();
    amp->SetParameter(JCMAmp::GetInputVoltageId(), 2.0f);
    amp->SetParameter(JCMAmp::GetDriveId(), 1.0f);
    EffectHarness harness(amp, vyr::ChannelLayout::Mono);
    TubeAmpChannel guided = harness.LiveState<JCMAmpState>().channels.at(0);
    TubeAmpChannel plain = guided;
    const std::vector<float> input = vyr::test::effects::Noise(24000, 23, 2.0f);
    std::uint64_t guidedPasses = 0;
    std::uint64_t plainPasses = 0;
    double difference = 0.0;
    double signal = 0.0;
    for (float u : input)
    {
        for (auto& kept : plain.byInput)
            kept.valid = false;
        const double a = guided.Step(u, guidedPasses);
        const double b = plain.Step(u, plainPasses);
        difference += (a - b) * (a - b);
        signal += b * b;
    }
    std::printf("tube amp: %.2f passes guided, %.2f plain, difference %.1f dB\n",
                static_cast<double>(guidedPasses) / input.size(),
                static_cast<double>(plainPasses) / input.size(), 10.0 * std::log10(difference / signal));
    EXPECT_LT(guidedPasses, plainPasses);
    EXPECT_LT(difference, 1e-7 * signal) << "the guess shows through the currents";
}

TEST(JCMAmpTest, ANonFiniteSampleRestartsOnlyThatChannel)
{
    EffectHarness harness(MakeAmp(), vyr::ChannelLayout::Stereo);
    std::vector<float> left = vyr::test::effects::Noise(4096, 23, 0.5f);
    const std::vector<float> right = left;
    left[1000] = std::numeric_limits<float>::quiet_NaN();
    const auto out = harness.Run({left, right});
    for (const auto& channel : out)
        for (float y : channel)
            ASSERT_TRUE(std::isfinite(y));
    EXPECT_GT(vyr::test::effects::Peak(out[0], 3000, 4096), 0.01f) << "the channel plays on";
}

TEST(JCMAmpTest, InputVoltageTexts)
{
    struct Shown
    {
        float value;
        const char* text;
    };
    for (const Shown& s : {Shown{1.0f, "1.00 V"}, Shown{2.0f, "2.00 V"}, Shown{0.1f, "100 mV"},
                           Shown{0.9999f, "999 mV"}, Shown{0.5f, "500 mV"}})
        EXPECT_EQ(vyr::FormatInputVoltage(nullptr, s.value), vyr::String(s.text)) << s.value;
    struct Typed
    {
        const char* text;
        bool ok;
        float value;
    };
    for (const Typed& t : {Typed{"500 mV", true, 0.5f}, Typed{"500mv", true, 0.5f},
                           Typed{"1.5 V", true, 1.5f}, Typed{"1,5v", true, 1.5f}, Typed{"700", true, 0.7f},
                           Typed{"2", true, 2.0f}, Typed{"1.5", true, 1.5f}, Typed{" 250 MV ", true, 0.25f},
                           Typed{"volts", false, 0.0f}, Typed{"", false, 0.0f}, Typed{"mV", false, 0.0f}})
    {
        float value = -1.0f;
        EXPECT_EQ(vyr::ParseInputVoltage(nullptr, vyr::String(t.text), value), t.ok) << t.text;
        EXPECT_NEAR(value, t.value, 1e-6f) << t.text;
    }
}

TEST(JCMAmpTest, TailAndGenericIds)
{
    auto amp = MakeAmp();
    for (const auto& [rate, tail] : {std::pair{44100.0f, 88200}, std::pair{48000.0f, 96000}})
    {
        EffectHarness harness(amp, vyr::ChannelLayout::Mono, rate);
        EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), tail);
    }
    const auto generic = vyr::Element::GetGenericIds();
    const vyr::ParameterId order[] = {JCMAmp::GetInputVoltageId(), JCMAmp::GetDriveId(),
                                      JCMAmp::GetBassId(),         JCMAmp::GetMiddleId(),
                                      JCMAmp::GetTrebleId(),       JCMAmp::GetOutputGainId()};
    for (std::uint32_t k = 0; k < 6; ++k)
        EXPECT_EQ(amp->ResolveParameterId(generic.GetId(k)), order[k]) << "Param" << k;
}
} // namespace
