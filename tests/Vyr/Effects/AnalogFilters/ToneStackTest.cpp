// The tone stack: its defaults and texts, the output gain at both ends, a circuit change that keeps every
// channel's history, silence after Reset, a mono bus, the tail over the slowest pole, a voice's clone, and
// values outside the ranges.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"

#include "Vyr/DSP/ToneStackDsp.h"
#include "Vyr/Effects/AnalogFilters/ToneStack.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tone_stack_test
{
using vyr::ToneStack;
using vyr::ToneStackDsp;
using vyr::ToneStackState;
using vyr::test::effects::EffectHarness;

constexpr float kRate = 48000.0f;

// The defaults match the element's own, which DefaultsTextsAndGenericSlots checks, so an empty
// Knobs{} describes an untouched element. Tests use designated initialisers, which must follow the
// declaration order; moving a field breaks them.
struct Knobs
{
    float bass = 0.5f;
    float mid = 0.5f;
    float treble = 0.5f;
    float gain = 0.3f;
    std::int32_t model = 0;
};

std::shared_ptr<ToneStack> MakeToneStack(const Knobs& k)
{
    vyr::RegisterEffectElementTypes();
    auto stack = std::make_shared<ToneStack>();
    stack->SetParameter(ToneStack::GetBassId(), k.bass);
    stack->SetParameter(ToneStack::GetMidId(), k.mid);
    stack->SetParameter(ToneStack::GetTrebleId(), k.treble);
    stack->SetParameter(ToneStack::GetGainId(), k.gain);
    stack->SetParameter(ToneStack::GetModelId(), k.model);
    return stack;
}

/** The kernel alone, designed as the element designs it. */
ToneStackDsp Reference(const Knobs& k)
{
    // Circuit, pots and rate are all set before UpdateCoefficients, which turns them into
    // coefficients. The gain knob is left out, so a caller comparing with the element has to
    // multiply by 10^gain or set the gain to 0.
    ToneStackDsp filter;
    // The index is not range-checked here: model must lie in 0..25, and a negative value would
    // wrap to a huge index in the cast.
    filter.SetModel(vyr::GetToneStackModels()[static_cast<std::size_t>(k.model)]);
    filter.bass = k.bass;
    filter.mid = k.mid;
    filter.treble = k.treble;
    filter.sampleRate = kRate;
    filter.UpdateCoefficients();
    return filter;
}

std::string ModelText(std::int32_t value)
{
    // The text returned by ValueToText is a temporary. It lives until the end of this full
    // expression, long enough for its characters to be copied into the std::string.
    return vyr::ParameterRegistry::Instance()
        .FindInt(ToneStack::GetModelId())
        ->ValueToText(nullptr, value)
        .CStr();
}

TEST(ToneStackTest, DefaultsTextsAndGenericSlots)
{
    vyr::RegisterEffectElementTypes();
    auto stack = vyr::ElementFactory::Instance().Create(vyr::String("ToneStack"));
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(std::string(std::static_pointer_cast<ToneStack>(stack)->GetDisplayType().Get().CStr()),
              "Tone Stack");
    EXPECT_EQ(stack->GetParameter<float>(ToneStack::GetBassId()), 0.5f);
    EXPECT_EQ(stack->GetParameter<float>(ToneStack::GetMidId()), 0.5f);
    EXPECT_EQ(stack->GetParameter<float>(ToneStack::GetTrebleId()), 0.5f);
    EXPECT_EQ(stack->GetParameter<float>(ToneStack::GetGainId()), 0.3f);
    EXPECT_EQ(stack->GetParameter<std::int32_t>(ToneStack::GetModelId()), 0);
    for (const vyr::ParameterId id :
         {ToneStack::GetBassId(), ToneStack::GetMidId(), ToneStack::GetTrebleId(), ToneStack::GetGainId()})
    {
        const auto* d = vyr::ParameterRegistry::Instance().FindFloat(id);
        EXPECT_EQ(d->unit, vyr::ParameterUnit::PercentNormalized);
        EXPECT_EQ(d->min, 0.0f);
        EXPECT_EQ(d->max, 1.0f);
        EXPECT_EQ(d->displayName, d->name);
    }
    const auto* model = vyr::ParameterRegistry::Instance().FindInt(ToneStack::GetModelId());
    EXPECT_EQ(model->min, 0);
    EXPECT_EQ(model->max, 25);
    EXPECT_EQ(ModelText(0), "Bass");
    EXPECT_EQ(ModelText(16), "Jazz chorus");
    EXPECT_EQ(ModelText(25), "gs12");
    // One past either end of 0..25 has no name and gives a null text. These checks use the raw
    // text, not ModelText, so that null can be told from an empty name.
    EXPECT_TRUE(vyr::ParameterRegistry::Instance()
                    .FindInt(ToneStack::GetModelId())
                    ->ValueToText(nullptr, 26)
                    .IsNull());
    EXPECT_TRUE(vyr::ParameterRegistry::Instance()
                    .FindInt(ToneStack::GetModelId())
                    ->ValueToText(nullptr, -1)
                    .IsNull());

    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    // The order is the contract: generic slot 0 is the circuit, then bass, mid, treble and gain.
    // Reordering would make an existing generic id drive a different knob.
    const vyr::ParameterId slots[] = {ToneStack::GetModelId(), ToneStack::GetBassId(), ToneStack::GetMidId(),
                                      ToneStack::GetTrebleId(), ToneStack::GetGainId()};
    for (std::uint32_t k = 0; k < std::size(slots); ++k)
        EXPECT_EQ(stack->ResolveParameterId(generic.GetId(k)), slots[k]) << "Param" << k;
}

TEST(ToneStackTest, TheOutputGainIsTenToTheGain)
{
    const std::vector<float> input = vyr::test::effects::Noise(2048, 3, 0.5f);
    struct Case
    {
        float gain;
        float factor;
    };
    // The factor is 10^gain, so 0 is unity, the default 0.3 is about +6 dB and 1 is +20 dB.
    const Case cases[] = {{0.0f, 1.0f}, {0.3f, 1.99526231f}, {1.0f, 10.0f}};
    for (const Case& c : cases)
    {
        Knobs knobs;
        knobs.gain = c.gain;
        knobs.model = 7;
        EffectHarness harness(MakeToneStack(knobs), vyr::ChannelLayout::Mono, kRate);
        // The element works in blocks of 128 while the kernel takes all 2048 samples at once, so a
        // match also shows that block boundaries leave no trace.
        const std::vector<float> out = harness.RunMono(input, 128);
        ToneStackDsp reference = Reference(knobs);
        std::vector<float> expected = input;
        // The kernel runs with the same arguments for all three gains, so the factor in the
        // comparison below is the only place where gain enters the expected signal.
        reference.Process(expected.data(), expected.size(), 1.0f);
        for (std::size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR(out[i], c.factor * expected[i], 1e-6f * c.factor + 1e-6f)
                << "gain " << c.gain << " at " << i;
    }
}

TEST(ToneStackTest, ACircuitChangeDesignsEveryChannelAndKeepsTheHistories)
{
    Knobs knobs;
    // Gain 0 means a factor of 1, so the element's output can be compared with the kernel's
    // directly.
    knobs.gain = 0.0f;
    auto stack = MakeToneStack(knobs);
    EffectHarness harness(stack, vyr::ChannelLayout::Stereo, kRate);
    // Each channel gets its own noise seed, so mixed-up channels or histories would show in the
    // comparison.
    const std::vector<std::vector<float>> first = {vyr::test::effects::Noise(512, 1, 0.5f),
                                                   vyr::test::effects::Noise(512, 2, 0.5f)};
    harness.Run(first, 512);
    ToneStackState& state = harness.LiveState<ToneStackState>();
    ASSERT_EQ(state.channelCount, 2);
    const double leftHistory = state.channels[0].y1;
    stack->SetParameter(ToneStack::GetModelId(), std::int32_t{20});
    EXPECT_EQ(state.channels[0].y1, leftHistory) << "the setter designs nothing";
    // appliedModel names the circuit the coefficients were last designed for. It lags behind the
    // parameter until the next block is processed, which is why it is still 0 here and 20 after
    // the run.
    EXPECT_EQ(state.appliedModel, 0);

    const std::vector<std::vector<float>> second = {vyr::test::effects::Noise(256, 4, 0.5f),
                                                    vyr::test::effects::Noise(256, 5, 0.5f)};
    const auto out = harness.Run(second, 256);
    EXPECT_EQ(state.appliedModel, 20);
    Knobs changed = knobs;
    changed.model = 20;
    for (std::size_t c = 0; c < 2; ++c)
    {
        // The circuit 0 filter's history, carried on by circuit 20.
        ToneStackDsp reference = Reference(knobs);
        // Only the history matters in this pass: Process works in place and the warmed-up output
        // is thrown away.
        std::vector<float> warm = first[c];
        reference.Process(warm.data(), warm.size(), 1.0f);
        // Changing circuit on the same object and redesigning replaces the coefficients but leaves
        // the histories, which is what the element is expected to do for each channel.
        reference.SetModel(vyr::GetToneStackModels()[20]);
        reference.UpdateCoefficients();
        std::vector<float> expected = second[c];
        reference.Process(expected.data(), expected.size(), 1.0f);
        // A counter-example that starts circuit 20 with no past. Its first sample must differ from
        // the element's by more than 1e-4, otherwise the match above could not tell a kept history
        // from a cleared one.
        ToneStackDsp fresh = Reference(changed);
        std::vector<float> restarted = second[c];
        fresh.Process(restarted.data(), restarted.size(), 1.0f);
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(out[c][i], expected[i], 1e-6f) << "channel " << c << " at " << i;
        EXPECT_GT(std::abs(out[c][0] - restarted[0]), 1e-4f) << "a restarted history would differ";
        // Compared exactly and for both channels: the design depends on circuit, pots and rate,
        // not on the history, so a channel left on circuit 0 would fail.
        EXPECT_EQ(state.channels[c].b0, fresh.b0);
    }
}

TEST(ToneStackTest, AfterResetSilenceGivesSilenceAndAMonoBusHasOneFilter)
{
    auto stack = MakeToneStack({.bass = 1.0f, .model = 10});
    EffectHarness harness(stack, vyr::ChannelLayout::Mono, kRate);
    harness.RunMono(vyr::test::effects::Noise(1024, 6, 0.9f));
    ToneStackState& state = harness.LiveState<ToneStackState>();
    EXPECT_EQ(state.channelCount, 1);
    EXPECT_EQ(harness.GetNumChannels(), 1);
    // Makes sure there is something to clear; without a non-zero history the silence below would
    // prove nothing.
    EXPECT_NE(state.channels[0].y1, 0.0);
    const double b0 = state.channels[0].b0;
    state.Reset();
    EXPECT_EQ(state.channels[0].b0, b0) << "coefficients stay";
    // The comparison is exact because a linear filter with zero history and zero input gives
    // exactly zero. Any leftover history would leak out here.
    for (const float sample : harness.RunMono(std::vector<float>(256, 0.0f)))
        ASSERT_EQ(sample, 0.0f);
}

TEST(ToneStackTest, TheTailCoversTheSlowestPole)
{
    // One millisecond (44 samples at 44.1 kHz) is the shortest tail; the network's slowest pole, slow with
    // the bass pot open, takes far longer to die away.
    struct Case
    {
        Knobs knobs;
        double decayPerSecond; // the slowest pole of the analogue network
    };
    // Opening the bass pot slows the pole from 324.81 to 45.55 per second, and circuit 25 slows it
    // further to 11.99. The expected tails are about 0.043 s, 0.30 s and 1.15 s.
    const Case cases[] = {{{}, 324.81}, {{.bass = 1.0f}, 45.55}, {{.bass = 1.0f, .model = 25}, 11.99}};
    for (const Case& c : cases)
    {
        auto stack = MakeToneStack(c.knobs);
        EffectHarness harness(stack, vyr::ChannelLayout::Mono, 44100.0f);
        const std::int32_t tail = stack->GetTailLength(harness.Context());
        EXPECT_GT(tail, 44);
        // 13.8155 is ln(10^6), the time constants needed for a 120 dB fall. For the first case
        // 13.8155 / 324.81 = 0.0425 s, or about 1876 samples at 44.1 kHz, with 2 % allowed either
        // way.
        EXPECT_NEAR(tail / 44100.0, 13.8155 / c.decayPerSecond, 0.02 * 13.8155 / c.decayPerSecond)
            << "bass " << c.knobs.bass << ", model " << c.knobs.model;
    }

    // At the defaults a low note's last cycle still rings at a tenth of its level after 1 ms, and is gone
    // (120 dB down) at the end of the tail.
    auto stack = MakeToneStack({});
    EffectHarness harness(stack, vyr::ChannelLayout::Mono, 44100.0f);
    const std::int32_t tail = stack->GetTailLength(harness.Context());
    std::vector<float> note(4410, 0.0f);
    // One cycle of 100 Hz, since 441 samples are 10 ms at 44.1 kHz. The rest of the buffer stays
    // silent so the ring can be heard alone.
    for (std::size_t i = 0; i < 441; ++i)
        note[i] = std::sin(2.0f * 3.14159265f * static_cast<float>(i) / 441.0f);
    const std::vector<float> out = harness.RunMono(note, 64);
    const float peak = *std::max_element(out.begin(), out.begin() + 441);
    // Sample 485 lies 1 ms after the note ends. The output gain scales both this sample and the
    // peak, so it drops out of the comparison.
    EXPECT_GT(std::abs(out[441 + 44]), 0.1f * peak);
    ToneStackDsp reference = Reference({});
    std::vector<float> alone(static_cast<std::size_t>(441 + tail), 0.0f);
    std::copy(note.begin(), note.begin() + 441, alone.begin());
    reference.Process(alone.data(), alone.size(), 1.0f);
    for (std::size_t i = alone.size() - 64; i < alone.size(); ++i)
        ASSERT_LT(std::abs(alone[i]), 1e-5f * peak) << i;
}

TEST(ToneStackTest, AVoicesCloneCarriesTheHistoriesWithoutTakingMemory)
{
    auto stack = MakeToneStack({.treble = 0.8f, .model = 3});
    EffectHarness harness(stack, vyr::ChannelLayout::Stereo, kRate);
    // Fills the histories before cloning, so the comparisons below have real values to carry.
    harness.Run({vyr::test::effects::Noise(300, 8, 0.7f)});
    const ToneStackState& live = harness.LiveState<ToneStackState>();
    vyr::MemoryPool pool(16 * 1024);
    auto* clone = static_cast<ToneStackState*>(live.Clone(pool));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->model, 3);
    EXPECT_EQ(clone->treble, 0.8f);
    // The applied circuit travels with the coefficients it describes; if only one of them were
    // copied, the clone could run one circuit while claiming another.
    EXPECT_EQ(clone->appliedModel, 3);
    ASSERT_EQ(clone->channelCount, 2);
    // Histories are compared exactly, and on the second channel, so a copy that stopped after the
    // first would be caught. Unlike a filter started from silence, the voice continues the live
    // sound.
    EXPECT_EQ(clone->channels[1].y1, live.channels[1].y1);
    EXPECT_EQ(clone->channels[1].x3, live.channels[1].x3);
    EXPECT_EQ(clone->channels[0].a2, live.channels[0].a2);
    // The clone lives in the local pool, so it is released through MemoryPool and before that pool
    // goes out of scope.
    vyr::MemoryPool::Destroy(clone);
}

TEST(ToneStackTest, ValuesOutsideTheRangesAreHeldWhereUsed)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> input = vyr::test::effects::Noise(1024, 9, 0.9f);
    struct Case
    {
        Knobs set;
        Knobs held;
    };
    // Each set value is paired with the one that should be used instead. Numbers go to the nearest
    // end, 26 to 25 and gain 40 to 1, while NaN goes to the lower end, so a NaN gain acts as 0, a
    // factor of 1.
    const Case cases[] = {{{.model = 26}, {.model = 25}},
                          {{.model = -7}, {.model = 0}},
                          {{.bass = 3.0f, .mid = -1.0f, .treble = nan, .gain = 40.0f},
                           {.bass = 1.0f, .mid = 0.0f, .treble = 0.0f, .gain = 1.0f}},
                          {{.bass = nan, .mid = nan, .treble = 9.0f, .gain = nan},
                           {.bass = 0.0f, .mid = 0.0f, .treble = 1.0f, .gain = 0.0f}}};
    for (const Case& c : cases)
    {
        auto render = [&](const Knobs& k)
        {
            auto stack = MakeToneStack({});
            EffectHarness harness(stack, vyr::ChannelLayout::Mono, kRate);
            ToneStackState& state = harness.LiveState<ToneStackState>();
            // The values go directly into the state after the harness is built and before the
            // first block, so no setter can limit them and holding them is left to the processing
            // code.
            state.bass = k.bass;
            state.mid = k.mid;
            state.treble = k.treble;
            state.gain = k.gain;
            state.model = k.model;
            return harness.RunMono(input);
        };
        const std::vector<float> out = render(c.set);
        for (const float sample : out)
            ASSERT_TRUE(std::isfinite(sample));
        // Both renders start from a new element and the same noise, so they can be compared
        // exactly. Finiteness is asserted first because a NaN is unequal even to itself and would
        // hide the real cause.
        EXPECT_EQ(out, render(c.held)) << "model " << c.set.model;
    }
}
} // namespace tone_stack_test
