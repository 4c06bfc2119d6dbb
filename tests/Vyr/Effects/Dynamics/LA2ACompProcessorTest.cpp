// Zarnel, the optical levelling amplifier as an effect: the link modes on a mono bus, "External" without a
// source, "Unlinked" channels and their meter, Mix 0, the controls at the parameters' ends, the
// "Responsiveness" texts, the VU needle's restart and the idle meter values, the tail, channel growth copying
// the first model, a non-finite input, and link modes and cell sets that modulation carries out of range.
#include "support/EffectKit/EffectHarness.h"

#include "Vyr/DSP/MeterFifo.h"
#include "Vyr/Effects/Dynamics/LA2ACompProcessor.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/Bus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using vyr::LA2ACompProcessor;
using vyr::LA2AState;
using vyr::MeterFifo;
using vyr::test::effects::DrainMeter;
using vyr::test::effects::EffectHarness;

vyr::ParameterId La2aId(const char* name)
{
    vyr::RegisterEffectElementTypes();
    return LA2ACompProcessor::GetIdByName(name);
}

std::shared_ptr<LA2ACompProcessor> La2aCompressing(float compression = 70.0f)
{
    auto effect = std::make_shared<LA2ACompProcessor>();
    effect->SetParameter(La2aId("Compression"), compression);
    return effect;
}

std::vector<float> La2aSine(std::size_t n, float amplitude, double hz = 1000.0)
{
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = amplitude * static_cast<float>(std::sin(2.0 * 3.141592653589793 * hz * i / 48000.0));
    return out;
}

TEST(LA2ACompProcessorTest, OnAMonoBusEveryLinkModeAndExternalWithoutASourceDetectChannelZero)
{
    const std::vector<float> in = La2aSine(4800, 0.8f);
    EffectHarness reference(La2aCompressing());
    const std::vector<float> expected = reference.RunMono(in, 32);
    for (int link = 0; link < 5; ++link)
        for (bool external : {false, true})
        {
            auto effect = La2aCompressing();
            effect->SetParameter(La2aId("LinkMode"), link);
            effect->SetParameter(La2aId("External"), external);
            EffectHarness harness(effect, vyr::ChannelLayout::Mono);
            EXPECT_EQ(harness.RunMono(in, 32), expected) << link << " " << external;
        }
}

TEST(LA2ACompProcessorTest, UnlinkedChannelsFollowTheirOwnSignalAndTheMeterShowsTheLast)
{
    const std::vector<float> loud = La2aSine(9600, 1.0f);
    const std::vector<float> quiet = La2aSine(9600, 0.01f);
    for (int link : {4, 0})
    {
        auto effect = La2aCompressing();
        effect->SetParameter(La2aId("LinkMode"), link);
        auto input = std::make_shared<MeterFifo>();
        auto reduction = std::make_shared<MeterFifo>();
        auto vu = std::make_shared<MeterFifo>();
        effect->AttachMeters(input, reduction, vu);
        EffectHarness harness(effect);
        harness.Run({loud, quiet}, 32);
        const float last = DrainMeter(*reduction).back();
        if (link == 4)
            EXPECT_GT(last, 0.99f) << "the quiet right channel barely reduces";
        else
            EXPECT_LT(last, 0.5f) << "linked to the loud left channel";
        const std::vector<float> shown = DrainMeter(*input);
        ASSERT_EQ(shown.size(), loud.size());
        EXPECT_EQ(shown[100], loud[100]) << "channel 0 after the input gain of 0 dB";
    }
}

TEST(LA2ACompProcessorTest, MixZeroPassesTheInputSampleForSample)
{
    auto effect = La2aCompressing();
    effect->SetParameter(La2aId("Mix"), 0.0f);
    EffectHarness harness(effect);
    const std::vector<float> in = La2aSine(4800, 0.9f, 440.0);
    const auto out = harness.Run({in}, 32);
    EXPECT_EQ(out[0], in);
    EXPECT_EQ(out[1], in);
}

TEST(LA2ACompProcessorTest, TheParametersEndsGiveTheModelsControls)
{
    struct Case
    {
        const char* name;
        float value;
        double (vyr::LA2AModel::*read)() const noexcept;
        double expected;
    };
    const Case cases[] = {
        {"Compression", 0.0f, &vyr::LA2AModel::GetPeakReduction, 0.003},
        {"Compression", 100.0f, &vyr::LA2AModel::GetPeakReduction, 1.0},
        {"Presence", 0.0f, &vyr::LA2AModel::GetPresence, 1.0},
        {"Presence", 100.0f, &vyr::LA2AModel::GetPresence, 1000000.0},
        {"Makeup", 0.0f, &vyr::LA2AModel::GetMakeup, 0.001},
        {"Makeup", 23.0f, &vyr::LA2AModel::GetMakeup, 0.00537},
        {"MakeupDrive", 0.0f, &vyr::LA2AModel::GetDrive, 0.00537},
        {"InputGain", 20.0f, &vyr::LA2AModel::GetInputGain, 10.0},
    };
    for (const Case& c : cases)
    {
        auto effect = std::make_shared<LA2ACompProcessor>();
        effect->SetParameter(La2aId(c.name), c.value);
        EffectHarness harness(effect);
        harness.RunMono(std::vector<float>(32, 0.0f), 32);
        const double got = (harness.LiveState<LA2AState>().GetModel(0).*c.read)();
        EXPECT_NEAR(got, c.expected, c.expected * 1e-6) << c.name << " " << c.value;
    }
}

TEST(LA2ACompProcessorTest, ResponsivenessReadsAndTakesItsTexts)
{
    const auto* description = vyr::ParameterRegistry::Instance().Find<float>(La2aId("Responsiveness"));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->ValueToText(nullptr, 1.0f), vyr::String("x 1.00"));
    EXPECT_EQ(description->ValueToText(nullptr, 0.1f), vyr::String("x 0.10"));
    for (const char* text : {"x 2.50", "2.5", "x 2.5x "})
    {
        float value = 0.0f;
        EXPECT_TRUE(description->TextToValue(nullptr, vyr::String(text), value)) << text;
        EXPECT_FLOAT_EQ(value, 2.5f) << text;
    }
    float value = 7.0f;
    EXPECT_FALSE(description->TextToValue(nullptr, vyr::String("x fast"), value));
}

TEST(LA2ACompProcessorTest, TheVuNeedleRestartsAndTheIdleMetersRest)
{
    auto effect = La2aCompressing();
    effect->SetParameter(La2aId("VU"), 0);
    auto input = std::make_shared<MeterFifo>();
    auto reduction = std::make_shared<MeterFifo>();
    auto vu = std::make_shared<MeterFifo>();
    effect->AttachMeters(input, reduction, vu);
    EffectHarness harness(effect);
    const std::vector<float> in = La2aSine(9600, 0.5f);
    harness.Run({in}, 32);
    const float settled = DrainMeter(*vu).back();
    EXPECT_GT(settled, 0.1f) << "the output reading";
    effect->SetParameter(La2aId("VU"), 0);
    harness.Run({std::vector<float>(in.begin(), in.begin() + 32)}, 32);
    EXPECT_LT(DrainMeter(*vu).front(), settled * 1e-3f) << "from rest";

    for (const int mode : {1, 0})
    {
        effect->SetParameter(La2aId("VU"), mode);
        DrainMeter(*input);
        DrainMeter(*reduction);
        DrainMeter(*vu);
        harness.Effect().ProcessIdle(harness.Context(),
                                     *static_cast<vyr::ProcessingElementState*>(effect->GetLiveState()), 16);
        EXPECT_EQ(DrainMeter(*input), std::vector<float>(16, 0.0f));
        EXPECT_EQ(DrainMeter(*reduction), std::vector<float>(16, 1.0f));
        EXPECT_EQ(DrainMeter(*vu), std::vector<float>(16, mode == 1 ? 1.0f : 0.0f));
    }
    EffectHarness slower(std::make_shared<LA2ACompProcessor>(), vyr::ChannelLayout::Stereo, 44100.0f);
    EXPECT_EQ(slower.Effect().GetTailLength(slower.Context()), 1323000);
}

TEST(LA2ACompProcessorTest, AGrowingBusCopiesTheFirstModel)
{
    auto effect = La2aCompressing(50.0f);
    effect->SetParameter(La2aId("OptoType"), 2);
    EffectHarness harness(effect, vyr::ChannelLayout::Mono);
    harness.RunMono(La2aSine(480, 0.5f), 32);
    std::vector<std::vector<float>> storage(2, std::vector<float>(EffectHarness::kMaxBlock, 0.0f));
    std::vector<float*> pointers{storage[0].data(), storage[1].data()};
    vyr::Bus stereo(vyr::ChannelLayout::Stereo, EffectHarness::kMaxBlock, pointers.data());
    effect->SetOutputBus(0, &stereo);
    auto& state = harness.LiveState<LA2AState>();
    ASSERT_EQ(state.GetModelCount(), 2u);
    EXPECT_EQ(state.GetModel(1).GetCell(), 2);
    EXPECT_EQ(state.GetModel(1).GetPeakReduction(), state.GetModel(0).GetPeakReduction());
    effect->SetOutputBus(0, nullptr);
}

TEST(LA2ACompProcessorTest, ANonFiniteInputRestartsTheModelsFromRest)
{
    EffectHarness harness(La2aCompressing());
    std::vector<float> in = La2aSine(4800, 0.5f);
    in[1000] = std::numeric_limits<float>::quiet_NaN();
    in[2000] = std::numeric_limits<float>::infinity();
    const auto out = harness.Run({in}, 32);
    for (std::size_t n = 2048; n < out[0].size(); ++n)
        ASSERT_TRUE(std::isfinite(out[0][n])) << n;
    EXPECT_GT(std::abs(out[0][4700]) + std::abs(out[0][4710]), 0.0f) << "and plays on";
}

TEST(LA2ACompProcessorTest, LinkModesAndCellSetsOutOfRangeAreHeldWhereUsed)
{
    const std::vector<float> in = La2aSine(4800, 0.8f);
    EffectHarness reference(La2aCompressing());
    reference.Effect().SetParameter(La2aId("OptoType"), 6);
    const auto expected = reference.Run({in, in}, 32);
    auto effect = La2aCompressing();
    effect->SetParameter(La2aId("LinkMode"), 9);
    effect->SetParameter(La2aId("OptoType"), 12);
    EffectHarness harness(effect);
    const auto out = harness.Run({in, in}, 32);
    EXPECT_EQ(out, expected) << "held at Unlinked and at the last cell set";
    auto below = La2aCompressing();
    below->SetParameter(La2aId("LinkMode"), -3);
    EffectHarness left(below);
    const auto held = left.Run({in, in}, 32);
    for (float y : held[1])
        ASSERT_TRUE(std::isfinite(y));
    EXPECT_EQ(vyr::ElementFactory::Instance()
                  .Create(vyr::String("LA2A"))
                  ->GetParameter<std::int32_t>(La2aId("OptoType")),
              4);
    const auto* model = vyr::ParameterRegistry::Instance().Find<std::int32_t>(La2aId("OptoType"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->ValueToText(nullptr, 4), vyr::String("NYC - Classic"));
    EXPECT_EQ(model->ValueToText(nullptr, 12), vyr::String("12")) << "no label read past the seven";
}

TEST(LA2ACompProcessorTest, AnExternalSourceDrivesTheCellWhileExternalIsOn)
{
    // One period of a loud 1 kHz sine per block of 48: the source covers each whole block.
    std::vector<float> loud = La2aSine(48, 1.0f);
    const float* source[1] = {loud.data()};
    const std::vector<float> quiet = La2aSine(9600, 0.05f, 440.0);
    std::vector<float> peaks;
    for (const bool external : {false, true})
    {
        auto effect = La2aCompressing();
        effect->SetParameter(La2aId("External"), external);
        effect->SetExternalSideChain(source, 1);
        EffectHarness harness(effect, vyr::ChannelLayout::Mono);
        const std::vector<float> out = harness.RunMono(quiet, 48);
        float peak = 0.0f;
        for (std::size_t n = 4800; n < out.size(); ++n)
            peak = std::max(peak, std::abs(out[n]));
        peaks.push_back(peak);
    }
    EXPECT_LT(peaks[1], 0.3f * peaks[0]) << "the loud source pulls the quiet signal down";
}
} // namespace
