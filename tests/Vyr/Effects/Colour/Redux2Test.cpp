// The newer reducer: its defaults and generic table, the band limit's design before and after preparation,
// the signal path's cases (a new sample every frame, decimation's level, one bit, an unknown type), silence
// decaying to zero, the bounds that keep out-of-range values from making the filters not a number, a tail
// that outlasts the longest hold, and a voice clone that renders as the live state.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/Colour/Redux2.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Parameters/GenericParameterIds.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using vyr::Redux2;
using vyr::Redux2Dsp;
using vyr::Redux2State;
using vyr::test::effects::EffectHarness;

std::shared_ptr<Redux2> MakeRedux2(std::initializer_list<std::pair<const char*, float>> floats,
                                   std::initializer_list<std::pair<const char*, int>> ints = {})
{
    vyr::RegisterEffectElementTypes();
    auto redux = std::make_shared<Redux2>();
    for (const auto& [name, value] : floats)
        redux->SetParameter(Redux2::GetIdByName(name), value);
    for (const auto& [name, value] : ints)
        redux->SetParameter(Redux2::GetIdByName(name), static_cast<std::int32_t>(value));
    return redux;
}

double Mean(const std::vector<float>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t n = from; n < x.size(); ++n)
        sum += static_cast<double>(x[n]);
    return sum / static_cast<double>(x.size() - from);
}

TEST(Redux2Test, DefaultsGenericTableAndTheBandLimitsDesign)
{
    auto redux = MakeRedux2({});
    EXPECT_EQ(redux->GetParameter<std::int32_t>(Redux2::GetIdByName("Type")), 1);
    EXPECT_EQ(redux->GetParameter<std::int32_t>(Redux2::GetIdByName("QuantizeLaw")), 0);
    EXPECT_EQ(redux->GetParameter<float>(Redux2::GetIdByName("Bits")), 32.0f);
    EXPECT_EQ(redux->GetParameter<float>(Redux2::GetIdByName("Frequency")), 44100.0f);
    EXPECT_TRUE(redux->GetParameter<bool>(Redux2::GetIdByName("Antialiasing")));
    EXPECT_EQ(redux->GetParameter<std::int32_t>(Redux2::GetIdByName("FilterPosition")), 0);
    EXPECT_EQ(redux->GetParameter<float>(Redux2::GetIdByName("Mix")), 1.0f);
    EXPECT_EQ(redux->GetParameter<float>(Redux2::GetIdByName("BandLimitFreq")), 20000.0f);
    EXPECT_EQ(redux->ResolveParameterId(vyr::Element::GetGenericIds().GetId(12)),
              Redux2::GetIdByName("BandLimitFreq"));
    EXPECT_EQ(redux->ResolveParameterId(vyr::Element::GetGenericIds().GetId(0)),
              Redux2::GetIdByName("Frequency"));
    EXPECT_EQ(redux->ResolveParameterId(vyr::Element::GetGenericIds().GetId(13)),
              vyr::Element::GetGenericIds().GetId(13));

    // Before a rate is known the band limit only stores; Prepare designs it.
    redux->SetParameter(Redux2::GetIdByName("BandLimitFreq"), 2000.0f);
    auto& live = *static_cast<Redux2State*>(redux->GetLiveState());
    EXPECT_EQ(live.core.GetChannel(0).output.poles[0], vyr::Complex());
    EffectHarness harness(redux, vyr::ChannelLayout::Mono, 48000.0f);
    const double w = 2.0 * M_PI * 2000.0 / 48000.0;
    EXPECT_NEAR(std::abs(harness.LiveState<Redux2State>().core.GetChannel(0).output.poles[3]), w, 1e-6);
    // Above 16 kHz it behaves as 16 kHz.
    redux->SetParameter(Redux2::GetIdByName("BandLimitFreq"), 19000.0f);
    EXPECT_NEAR(std::abs(harness.LiveState<Redux2State>().core.GetChannel(0).output.poles[3]),
                2.0 * M_PI * 16000.0 / 48000.0, 1e-6);
}

TEST(Redux2Test, SignalPathCases)
{
    // A new sample every frame at offset 0: the output is the input through the output filter, one sample
    // late; a constant settles on itself.
    {
        auto redux = MakeRedux2({{"Frequency", 44100.0f}});
        redux->SetParameter(Redux2::GetIdByName("Antialiasing"), false);
        EffectHarness harness(redux, vyr::ChannelLayout::Mono, 44100.0f);
        const std::vector<float> out = harness.RunMono(std::vector<float>(3000, 0.25f), 64);
        EXPECT_EQ(out[0], 0.0f) << "one sample late";
        EXPECT_NEAR(out[2999], 0.25f, 1e-6f);
        EXPECT_EQ(harness.LiveState<Redux2State>().core.GetHoldCounter(), 0.0f);
    }
    // Decimating at a tenth of the rate: a tenth of the held-step level at low frequencies.
    {
        const std::vector<float> input(24000, 0.5f);
        auto blocker = MakeRedux2({{"Frequency", 4800.0f}});
        auto decimate = MakeRedux2({{"Frequency", 4800.0f}}, {{"Type", 0}});
        EffectHarness a(blocker, vyr::ChannelLayout::Mono, 48000.0f);
        EffectHarness b(decimate, vyr::ChannelLayout::Mono, 48000.0f);
        const double ratio = Mean(b.RunMono(input, 128), 4000) / Mean(a.RunMono(input, 128), 4000);
        EXPECT_NEAR(ratio, 0.1, 0.002);
    }
    // One bit: the reduction is silent; at Mix 0.25 only the scaled dry signal is left.
    {
        auto redux = MakeRedux2({{"Bits", 1.0f}, {"Mix", 0.25f}});
        EffectHarness harness(redux, vyr::ChannelLayout::Mono, 48000.0f);
        const std::vector<float> input = vyr::test::effects::Noise(2000, 6);
        const std::vector<float> out = harness.RunMono(input, 64);
        for (std::size_t n = 0; n < out.size(); ++n)
            ASSERT_NEAR(out[n], 0.75f * input[n], 1e-6f) << n;
    }
    // An unknown type leaves the signal as it is.
    {
        auto redux = MakeRedux2({}, {{"Type", 2}});
        EffectHarness harness(redux, vyr::ChannelLayout::Mono, 48000.0f);
        const std::vector<float> input = vyr::test::effects::Noise(500, 7);
        EXPECT_EQ(harness.RunMono(input, 64), input);
    }
}

TEST(Redux2Test, SilenceDecaysToZeroWithoutDither)
{
    auto redux = MakeRedux2({{"Frequency", 8000.0f}, {"Bits", 8.0f}, {"Dither", 0.4f}});
    EffectHarness harness(redux, vyr::ChannelLayout::Mono, 48000.0f);
    std::vector<float> input = vyr::test::effects::Noise(2000, 8);
    input.resize(30000, 0.0f);
    const std::vector<float> out = harness.RunMono(input, 256);
    EXPECT_LT(std::abs(out.back()), 1e-6f);
}

TEST(Redux2Test, OutOfRangeValuesStayFinite)
{
    struct Case
    {
        const char* name;
        float value;
    };
    // Frequency 0 would put the input filter's poles together at 0, Bits above 32 infinite levels, a
    // negative resonance Q <= 0, and a filter frequency above half the rate an undefined band-pass.
    const Case cases[] = {{"Frequency", 0.0f},     {"Frequency", -100.0f},
                          {"Bits", 100.0f},        {"Bits", -3.0f},
                          {"FilterRes", -1.0f},    {"FilterFreq", 30000.0f},
                          {"BandLimitFreq", 0.0f}, {"Jitter", 50.0f},
                          {"Dither", -4.0f},       {"Frequency", std::numeric_limits<float>::quiet_NaN()}};
    for (const Case& c : cases)
    {
        auto redux = MakeRedux2({{"FilterFreq", 3000.0f}}, {{"FilterPosition", 2}, {"FilterMode", 1}});
        redux->SetParameter(Redux2::GetIdByName(c.name), c.value);
        EffectHarness harness(redux, vyr::ChannelLayout::Stereo, 32000.0f);
        for (const auto& channel : harness.Run({vyr::test::effects::Noise(8000, 9)}, 100))
            for (float x : channel)
                ASSERT_TRUE(std::isfinite(x) && std::abs(x) < 50.0f) << c.name << " = " << c.value;
    }
}

TEST(Redux2Test, TheTailOutlastsTheLongestHoldAndTheFilters)
{
    // At 200 Hz with full jitter a level is held for up to 253 samples; the filters ring on after it.
    auto redux = MakeRedux2({{"Frequency", 200.0f}, {"Jitter", 1.0f}, {"BandLimitFreq", 200.0f}});
    EffectHarness harness(redux, vyr::ChannelLayout::Mono, 48000.0f);
    const std::int32_t tail = harness.Effect().GetTailLength(harness.Context());
    EXPECT_GT(tail, 48000 / 190);
    std::vector<float> input = vyr::test::effects::Noise(6000, 10);
    input.resize(6000 + static_cast<std::size_t>(tail), 0.0f);
    const std::vector<float> out = harness.RunMono(input, 256);
    float last = 0.0f;
    for (std::size_t n = input.size() - 512; n < input.size(); ++n)
        last = std::max(last, std::abs(out[n]));
    EXPECT_LT(last, 1e-4f) << "nothing left to cut off when the element falls asleep";
}

TEST(Redux2Test, AVoiceCloneRendersAsTheLiveState)
{
    auto redux =
        MakeRedux2({{"Frequency", 11000.0f}, {"Bits", 6.0f}}, {{"FilterPosition", 1}, {"QuantizeLaw", 1}});
    EffectHarness harness(redux, vyr::ChannelLayout::Stereo, 48000.0f);
    vyr::MemoryPool pool(1 << 20);
    auto* clone = static_cast<Redux2State*>(redux->GetLiveState()->Clone(pool));
    ASSERT_NE(clone, nullptr);
    clone->Prepare(512, 48000.0f);
    clone->Reset();
    EXPECT_EQ(clone->core.GetNumChannels(), 2);
    const std::vector<float> input = vyr::test::effects::Noise(3000, 11);
    std::vector<float> left = input;
    std::vector<float> right = input;
    float* buffers[] = {left.data(), right.data()};
    vyr::MemoryPool scratch(1 << 16);
    for (std::size_t at = 0; at < input.size(); at += 100)
    {
        float* block[] = {buffers[0] + at, buffers[1] + at};
        clone->core.Process(block, 100, scratch);
        scratch.Rewind();
    }
    const auto live = harness.Run({input}, 100);
    for (std::size_t n = 0; n < input.size(); ++n)
        ASSERT_EQ(left[n], live[0][n]) << n;
    vyr::MemoryPool::Destroy(clone);
}
} // namespace
