// The granular pitch shifter: identity at 0 cents for two to four grains, the delayed dry path, octaves, the
// offsets and their spread, reads that stay on written samples, grain-size changes that keep the sound; then
// PitchShifterFX's record, generic ids and bindings.
#include "PitchSignals.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"
#include "support/SignalMeasures.h"

#include "Vyr/DSP/PitchShifterGrains.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Pitch/PitchShifterFX.h"
#include "Vyr/Engine/Elements/ElementTypeInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace pitch_shifter_fx_test
{
using vyr::PitchShifterFX;
using vyr::PitchShifterFXState;
using vyr::dsp::PitchShifterGrains;
using vyr::test::effects::EffectHarness;
using vyr::test::pitch::Sine;

constexpr float kRate = 48000.0f;
constexpr std::uint32_t kBlock = 256;

struct Grains
{
    Grains(float cents, float variation, float mix, std::int32_t voices, std::size_t channels = 1)
        : memory(PitchShifterGrains::FloatsFor(channels, kBlock, kRate, 500.0f))
    {
        grains.SetDetune(cents);
        grains.SetPositionVariation(variation);
        grains.SetMix(mix);
        grains.SetNumVoices(voices);
        grains.Prepare(kBlock, 8, static_cast<std::uint32_t>(channels), kRate, 500.0f, memory.data());
    }
    std::vector<float> Run(std::vector<float> signal, std::uint32_t block = kBlock)
    {
        for (std::size_t i = 0; i < signal.size(); i += block)
        {
            float* row = signal.data() + i;
            grains.Process(&row, 1,
                           static_cast<std::uint32_t>(std::min<std::size_t>(block, signal.size() - i)));
        }
        return signal;
    }
    std::vector<float> memory;
    PitchShifterGrains grains;
};

TEST(PitchShifterGrainsTest, IdentityAtZeroCentsAndTheDelayedDryPath)
{
    const std::vector<float> input = vyr::test::effects::Noise(24000, 4);
    for (const std::int32_t voices : {2, 3, 4})
    {
        Grains g(0.0f, 0.0f, 1.0f, voices);
        const auto out = g.Run(input);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], input[i], 1e-5f) << voices << " grains at " << i;
    }
    // Mix 0: the input late by the grains' mean delay L/2 |1 - r| plus the spread (100 ms grains, 4,800
    // samples: 2,400 an octave up, 1,200 an octave down; a spread of 0.02 adds 96).
    struct Case
    {
        float cents;
        float variation;
        std::size_t delay;
    };
    for (const Case c : {Case{1200.0f, 0.0f, 2400}, Case{-1200.0f, 0.0f, 1200}, Case{1200.0f, 0.02f, 2496},
                         Case{0.0f, 0.0f, 0}})
    {
        Grains g(c.cents, c.variation, 0.0f, 2);
        EXPECT_FLOAT_EQ(g.grains.GetBaseDelay(), static_cast<float>(c.delay)) << c.cents;
        const auto out = g.Run(input);
        for (std::size_t i = 0; i < out.size(); ++i)
            // The ratio and the grain length are single-precision values, so the delay is a whole number only
            // to within a few parts in ten thousand of a sample.
            ASSERT_NEAR(out[i], i >= c.delay ? input[i - c.delay] : 0.0f, 1e-3f) << c.cents << " at " << i;
    }
    // Mix 0.5 at 0 cents: the two identical parts add up to sqrt(0.5) twice.
    Grains half(0.0f, 0.0f, 0.5f, 3);
    const auto out = half.Run(input);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], 2.0f * std::sqrt(0.5f) * input[i], 1e-5f) << i;
}

TEST(PitchShifterGrainsTest, Octaves)
{
    const std::vector<float> input = Sine(220.0, 48000);
    for (const float cents : {1200.0f, -1200.0f})
    {
        Grains g(cents, 0.02f, 1.0f, 2);
        const auto out = g.Run(input);
        const auto hertz = vyr::test::ZeroCrossingHertz(out, 12000, 36000, kRate);
        ASSERT_TRUE(hertz.has_value());
        const double expected = 220.0 * std::exp2(cents / 1200.0);
        EXPECT_NEAR(*hertz, expected, expected * 0.01) << cents;
    }
}

TEST(PitchShifterGrainsTest, OffsetsAndTheirSpread)
{
    // Variation 0.1 of 4,800-sample grains: offsets within +-480, drawn only where a grain restarts, the
    // same on every channel.
    Grains g(500.0f, 0.1f, 1.0f, 2, 2);
    EXPECT_FLOAT_EQ(g.grains.GetSpread(), 480.0f);
    std::vector<float> left = vyr::test::effects::Noise(kBlock, 1);
    std::vector<float> right = left;
    float* rows[] = {left.data(), right.data()};
    float seen[2] = {g.grains.GetOffset(0), g.grains.GetOffset(1)};
    std::size_t changes = 0;
    for (std::size_t block = 0; block < 200; ++block)
    {
        left = vyr::test::effects::Noise(kBlock, static_cast<std::uint32_t>(block));
        right = left;
        rows[0] = left.data();
        rows[1] = right.data();
        g.grains.Process(rows, 2, kBlock);
        ASSERT_EQ(left, right) << "identical offsets across channels, block " << block;
        for (std::size_t j = 0; j < 2; ++j)
        {
            EXPECT_LE(std::fabs(g.grains.GetOffset(j)), 480.0f);
            changes += g.grains.GetOffset(j) != seen[j] ? 1 : 0;
            seen[j] = g.grains.GetOffset(j);
        }
    }
    // 51,200 samples of 4,800-sample windows: each grain restarts about ten times.
    EXPECT_GE(changes, 18u);
    EXPECT_LE(changes, 24u);
}

TEST(PitchShifterGrainsTest, ReadsStayOnWrittenSamples)
{
    // Two inputs equal up to a point: the outputs must be equal up to that point too. A grain whose negative
    // offset read ahead of the aligned sample would hear the later input (or, past the block, a stale one).
    const std::vector<float> a = vyr::test::effects::Noise(30000, 5);
    std::vector<float> b = a;
    const std::size_t split = 20000;
    for (std::size_t i = split; i < b.size(); ++i)
        b[i] = -b[i];
    for (const float cents : {0.0f, 700.0f, -700.0f})
    {
        Grains first(cents, 0.1f, 1.0f, 2);
        Grains second(cents, 0.1f, 1.0f, 2);
        const auto outA = first.Run(a);
        const auto outB = second.Run(b);
        for (std::size_t i = 0; i < split; ++i)
            ASSERT_EQ(outA[i], outB[i]) << cents << " at " << i;
    }
}

TEST(PitchShifterGrainsTest, GrainSizeChangesKeepTheSound)
{
    // An LFO on the grain size sets it every sub-block: the lines keep their input, so the effect sounds on.
    const std::vector<float> input = Sine(300.0, 48000);
    Grains g(400.0f, 0.0f, 1.0f, 2);
    std::vector<float> out = input;
    for (std::size_t i = 0; i < out.size(); i += 32)
    {
        g.grains.SetGrainSize(100.0f + 20.0f * static_cast<float>(std::sin(static_cast<double>(i) * 1e-3)));
        float* row = out.data() + i;
        g.grains.Process(&row, 1, 32);
    }
    double energy = 0.0;
    for (std::size_t i = 24000; i < out.size(); ++i)
        energy += static_cast<double>(out[i]) * out[i];
    EXPECT_GT(std::sqrt(energy / 24000.0), 0.5) << "a sine of RMS 0.707 stays about as loud";
    // A new voice count still starts from silence.
    g.grains.SetNumVoices(3);
    std::vector<float> after = input;
    float* row = after.data();
    g.grains.Process(&row, 1, 32);
    EXPECT_EQ(*std::max_element(after.begin(), after.begin() + 32), 0.0f);
}

std::shared_ptr<PitchShifterFX> MakePitchShifter()
{
    vyr::RegisterEffectElementTypes();
    auto made = PitchShifterFX::GetTypeRecord().GetCreator()(vyr::String("PitchShifterFX"));
    return std::static_pointer_cast<PitchShifterFX>(made);
}

TEST(PitchShifterFXTest, RecordIdsAndBindings)
{
    const auto effect = MakePitchShifter();
    const vyr::ElementTypeInfo& record = PitchShifterFX::GetTypeRecord();
    EXPECT_EQ(record.GetTypeName(), vyr::String("PitchShifterFX"));
    EXPECT_EQ(record.GetCategory(), static_cast<std::int32_t>(vyr::EffectCategory::Pitch));
    EXPECT_EQ(effect->GetDisplayType(), vyr::String("Pitch Shifter"));
    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    const vyr::ParameterId order[] = {PitchShifterFX::GetDetuneId(), PitchShifterFX::GetGrainSizeId(),
                                      PitchShifterFX::GetPositionVariationId(),
                                      PitchShifterFX::GetNumVoicesId(), PitchShifterFX::GetMixId()};
    for (std::size_t k = 0; k < std::size(order); ++k)
        EXPECT_EQ(effect->ResolveParameterId(generic.GetId(k)), order[k]) << k;

    effect->SetParameter(PitchShifterFX::GetDetuneId(), 1200.0f);
    effect->SetParameter(PitchShifterFX::GetGrainSizeId(), 100.0f);
    EffectHarness harness(effect, vyr::ChannelLayout::Stereo);
    auto& live = harness.LiveState<PitchShifterFXState>();
    EXPECT_EQ(live.grains.GetChannelCount(), 2u);
    EXPECT_FLOAT_EQ(live.grains.GetRatio(), 2.0f);
    EXPECT_FLOAT_EQ(live.grains.GetGrainLength(), 4800.0f);
    EXPECT_FLOAT_EQ(live.grains.GetBaseDelay(), 2400.0f) << "a new element runs without position variation";
    EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), 48000);

    // Mix 0 through the element: the input 2,400 samples late.
    effect->SetParameter(PitchShifterFX::GetMixId(), 0.0f);
    const std::vector<float> input = Sine(200.0, 8000);
    const auto out = harness.Run({input}, 32);
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(out[1][i], i >= 2400 ? input[i - 2400] : 0.0f, 1e-4f) << i;
}
} // namespace pitch_shifter_fx_test
