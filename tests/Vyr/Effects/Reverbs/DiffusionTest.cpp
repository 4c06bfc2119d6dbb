// The diffusion effect: its stage lengths and offsets, the tail, the mix, which channels its chains serve and
// what a change of each parameter keeps, through the element's own entry.

#include "Vyr/Effects/Reverbs/Diffusion.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/MemoryPool.h"
#include "support/AllocationCounter.h"
#include "support/EffectKit/EffectHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace
{
using vyr::Diffusion;
using vyr::DiffusionState;
using vyr::test::effects::EffectHarness;

// Registration comes first so that the parameters are known before the element is constructed.
// Each test makes its element this way, so registration runs many times in one process and has to
// tolerate repetition.
std::shared_ptr<Diffusion> DiffusionMade()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<Diffusion>();
}

// Lists the delay lengths of one chain in processing order, in samples. Callers pass only indexes
// below the state's chainCount, since that is what decides how many chains the layout uses.
std::vector<std::size_t> ChainLengths(const DiffusionState& state, std::size_t chain)
{
    std::vector<std::size_t> lengths;
    for (const vyr::DiffusionDsp& stage : state.chains[chain])
        lengths.push_back(stage.GetLength());
    return lengths;
}

std::vector<float> UnitImpulse(std::size_t frames)
{
    std::vector<float> x(frames, 0.0f);
    // Writes the first element unconditionally, so frames must be at least 1.
    x[0] = 1.0f;
    return x;
}

double Energy(const std::vector<float>& x)
{
    // The start value 0.0 makes the running sum a double. An integer 0 would truncate the sum
    // after every addition, and a float would lose small tail samples in long signals.
    return std::inner_product(x.begin(), x.end(), x.begin(), 0.0);
}

TEST(Diffusion, RegistersItsThreeParametersAndIsMadeByTheFactory)
{
    vyr::RegisterEffectElementTypes();
    auto made = vyr::ElementFactory::Instance().Create(vyr::String("Diffusion"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetTypeName().Get(), vyr::String("Diffusion"));
    const auto& registry = vyr::ParameterRegistry::Instance();
    struct Case
    {
        vyr::ParameterId id;
        const char* display;
        float min, max, value;
    };
    // The order of the rows matters: row k is also checked against generic id k below, so a
    // parameter that moves in the element's generic list must move here too.
    const Case cases[] = {{Diffusion::GetDiffusionId(), "Diffusion", 0.0f, 1.0f, 0.618f},
                          {Diffusion::GetDiffusionStartId(), "Diffusion start", 0.1f, 20.0f, 5.0f},
                          {Diffusion::GetMixId(), "Mix", 0.0f, 1.0f, 1.0f}};
    for (std::size_t k = 0; k < std::size(cases); ++k)
    {
        const auto* d = registry.Find<float>(cases[k].id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->displayName, vyr::String(cases[k].display));
        EXPECT_FLOAT_EQ(d->min, cases[k].min);
        EXPECT_FLOAT_EQ(d->max, cases[k].max);
        EXPECT_FLOAT_EQ(made->GetParameter<float>(cases[k].id), cases[k].value);
        EXPECT_EQ(made->ResolveParameterId(vyr::Element::GetGenericIds().GetId(static_cast<std::uint32_t>(k))), cases[k].id);
    }
    // MapToValue works in place: the normalised position goes in and the parameter value comes
    // out. Halfway on a logarithmic range is the geometric mean, sqrt(0.1 * 20) = 1.414 ms, where
    // a linear range would give 10.05 ms.
    float position = 0.5f;
    registry.Find<float>(Diffusion::GetDiffusionStartId())->MapToValue(made.get(), position);
    EXPECT_NEAR(position, std::sqrt(0.1f * 20.0f), 1e-4f) << "logarithmic start time";
}

TEST(Diffusion, StageLengthsGrowByPowersOfPiWithOffsetsPerChain)
{
    struct Case
    {
        vyr::ChannelLayout layout;
        float rate;
        std::vector<std::vector<std::size_t>> chains;
    };
    // Stage k is the start time in samples times pi^k, rounded to nearest, plus an offset. At
    // 48000 Hz, 5 ms is 240 samples, so mono gives 240, 753.98 -> 754, 2368.7 -> 2369 and 7441.5
    // -> 7442. Stereo adds 23 to alternate stages, starting with stage 1 in chain 0 and stage 0 in
    // chain 1. Quad spreads 0, 11, 23 and 37 so that each chain and each stage uses every offset
    // once, which keeps any two chains from sharing a length at the same stage.
    const Case cases[] = {
        {vyr::ChannelLayout::Stereo, 48000.0f, {{240, 777, 2369, 7465}, {263, 754, 2392, 7442}}},
        {vyr::ChannelLayout::Mono, 44100.0f, {{221, 693, 2176, 6837}}},
        {vyr::ChannelLayout::Mono, 48000.0f, {{240, 754, 2369, 7442}}},
        {vyr::ChannelLayout::Quad,
         48000.0f,
         {{240, 777, 2380, 7479}, {263, 754, 2406, 7453}, {251, 791, 2369, 7465}, {277, 765, 2392, 7442}}},
    };
    for (const Case& c : cases)
    {
        auto diffusion = DiffusionMade();
        EffectHarness harness(diffusion, c.layout, c.rate);
        const auto& state = harness.LiveState<DiffusionState>();
        // Stops the test on a mismatch, because the loop below indexes the state's chains by the
        // expected count.
        ASSERT_EQ(state.chainCount, c.chains.size());
        for (std::size_t i = 0; i < c.chains.size(); ++i)
            EXPECT_EQ(ChainLengths(state, i), c.chains[i]) << "chain " << i << " at " << c.rate;
    }
}

TEST(Diffusion, TailLengthIsTheDecayToMinus100DecibelsOfChainZero)
{
    auto diffusion = DiffusionMade();
    EffectHarness harness(diffusion);
    // Chain 0 of the stereo layout is 240 + 777 + 2369 + 7465 = 10851 samples long. A gain of
    // 0.618 loses about 4.18 dB per pass, so 100 dB takes about 23.92 passes, and 10851 * 23.92
    // gives the expected length. Changing a stage length, an offset or the default gain therefore
    // changes this number.
    EXPECT_EQ(diffusion->GetTailLength(harness.Context()), 259578);
    diffusion->SetParameter(Diffusion::GetDiffusionId(), 0.995f);
    EXPECT_EQ(diffusion->GetTailLength(harness.Context()), -1) << "above 0.99 the tail is endless";
    diffusion->SetParameter(Diffusion::GetDiffusionId(), 0.0f);
    EXPECT_EQ(diffusion->GetTailLength(harness.Context()), 0);

    // This element was never given to a harness, so it has no chains even though the context
    // passed in belongs to a prepared one. The answer is then the same -1 as for an endless tail,
    // not 0.
    auto unprepared = DiffusionMade();
    EXPECT_EQ(unprepared->GetTailLength(harness.Context()), -1) << "no chains yet";
}

TEST(Diffusion, WithoutDiffusionEachStageIsAPlainDelay)
{
    auto diffusion = DiffusionMade();
    // With a gain of 0 the direct and feedback paths of a stage vanish and only its delayed signal
    // is left, so four stages in series equal one delay of their summed lengths.
    diffusion->SetParameter(Diffusion::GetDiffusionId(), 0.0f);
    diffusion->SetParameter(Diffusion::GetDiffusionStartId(), 1.0f);
    EffectHarness harness(diffusion, vyr::ChannelLayout::Mono);
    const auto lengths = ChainLengths(harness.LiveState<DiffusionState>(), 0);
    const std::size_t total = std::accumulate(lengths.begin(), lengths.end(), std::size_t{0});
    // 1 ms is 48 samples, and the powers of pi give 150.8, 473.7 and 1488.3 for the rest. The sum
    // is 2161, so the 4096 frames run below are long enough to contain the delayed impulse.
    EXPECT_EQ(total, 48u + 151u + 474u + 1488u);
    const auto out = harness.RunMono(UnitImpulse(4096), 128);
    for (std::size_t n = 0; n < out.size(); ++n)
        ASSERT_FLOAT_EQ(out[n], n == total ? 1.0f : 0.0f) << n;
}

TEST(Diffusion, MixEndsAndTheAllpassKeepsTheEnergy)
{
    // Only 256 samples sound and the rest of the second is silence that leaves room for the tail.
    // The energy comparison holds only if nearly all of the tail is inside the buffer: the longest
    // stage is about 1500 samples here, so at a gain of 0.5 its echoes are halved some thirty
    // times before the end.
    const std::vector<float> burst = [] {
        std::vector<float> x(48000, 0.0f);
        for (std::size_t n = 0; n < 256; ++n)
            x[n] = std::sin(0.37f * static_cast<float>(n)) * 0.5f;
        return x;
    }();
    auto dry = DiffusionMade();
    dry->SetParameter(Diffusion::GetMixId(), 0.0f);
    EffectHarness dryHarness(dry);
    // The comparison is exact, so at Mix 0 the wet part must add nothing at all and the dry gain
    // must be exactly 1.
    EXPECT_EQ(dryHarness.Run({burst}, 100)[0], burst) << "Mix 0 passes the input";

    auto wet = DiffusionMade();
    wet->SetParameter(Diffusion::GetDiffusionStartId(), 1.0f);
    wet->SetParameter(Diffusion::GetDiffusionId(), 0.5f);
    EffectHarness wetHarness(wet);
    const auto out = wetHarness.Run({burst}, 100)[0];
    EXPECT_NEAR(10.0 * std::log10(Energy(out) / Energy(burst)), 0.0, 0.1) << "an all-pass chain";
    float peakIn = 0.0f, peakOut = 0.0f;
    for (std::size_t n = 0; n < burst.size(); ++n)
    {
        peakIn = std::max(peakIn, std::fabs(burst[n]));
        peakOut = std::max(peakOut, std::fabs(out[n]));
    }
    EXPECT_LT(peakOut, peakIn) << "the transient is smeared";
    EXPECT_NEAR(out[0], 0.0625f * burst[0], 1e-7f) << "Mix 1: only the diffused signal (g^4 x first)";
}

TEST(Diffusion, ChainsServeTheirChannelsAndTheRestIsOnlyMixed)
{
    struct Case
    {
        vyr::ChannelLayout layout;
        std::vector<int> diffused;
    };
    // One flag per channel in the layout's channel order: 1 where a chain processes the channel, 0
    // where the channel gets no chain. No layout here has more than four diffused channels.
    const Case cases[] = {{vyr::ChannelLayout::Surround50, {1, 1, 0, 1, 1}},
                          {vyr::ChannelLayout::Surround51, {1, 1, 0, 0, 1, 1}},
                          {vyr::ChannelLayout::Surround61, {1, 1, 1, 1, 0, 0, 0}},
                          {vyr::ChannelLayout::Surround71, {1, 1, 0, 0, 1, 1, 0, 0}},
                          {vyr::ChannelLayout::Surround12, {1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
                          {vyr::ChannelLayout::Lrc, {1, 1, 1}}};
    for (const Case& c : cases)
    {
        auto diffusion = DiffusionMade();
        diffusion->SetParameter(Diffusion::GetMixId(), 0.5f);
        EffectHarness harness(diffusion, c.layout);
        ASSERT_EQ(harness.GetNumChannels(), static_cast<int>(c.diffused.size()));
        const auto out = harness.Run({UnitImpulse(64)}, 64);
        // Four stages in series: the first output of a chain is g^4 x.
        const float g = std::pow(0.618f, 4.0f), half = std::sqrt(0.5f);
        for (std::size_t ch = 0; ch < c.diffused.size(); ++ch)
        {
            // At Mix 0.5 the dry and wet gains are both sqrt(0.5). A diffused channel starts with
            // 0.7071 * (0.1459 + 1) = 0.810. In a channel without a chain the wet signal equals
            // the dry one, so the two gains add up to 1.414 instead of staying at 1.
            const float expected = c.diffused[ch] != 0 ? half * g + half : 2.0f * half;
            EXPECT_NEAR(out[ch][0], expected, 1e-6f) << "channel " << ch << " of " << c.diffused.size();
        }
    }
}

TEST(Diffusion, AStartTimeChangeClearsTheMemoryAndADiffusionChangeKeepsIt)
{
    // Plays an impulse, applies the change, then feeds silence, so whatever energy comes out was
    // stored in the stages before the change. After 600 frames the impulse has passed the shorter
    // stages but is still held in the 1488-sample one.
    const auto tailAfter = [](auto change)
    {
        auto diffusion = DiffusionMade();
        diffusion->SetParameter(Diffusion::GetDiffusionStartId(), 1.0f);
        EffectHarness harness(diffusion, vyr::ChannelLayout::Mono);
        harness.RunMono(UnitImpulse(600), 100);
        change(*diffusion);
        return Energy(harness.RunMono(std::vector<float>(4096, 0.0f), 100));
    };
    // Exactly 0.0 is required: new lengths over old contents would replay leftovers at wrong
    // times.
    EXPECT_EQ(tailAfter([](Diffusion& d) { d.SetParameter(Diffusion::GetDiffusionStartId(), 2.0f); }), 0.0);
    EXPECT_GT(tailAfter([](Diffusion& d) { d.SetParameter(Diffusion::GetDiffusionId(), 0.3f); }), 1e-3);
}

TEST(Diffusion, ModulatedValuesOutsideTheRangesStayBoundedAndFinite)
{
    auto diffusion = DiffusionMade();
    EffectHarness harness(diffusion, vyr::ChannelLayout::Stereo);
    auto& state = harness.LiveState<DiffusionState>();
    const std::size_t defaultLongest = ChainLengths(state, 0)[3];
    // The setter updates the live state at once, so the lengths can be read right after it. NaN is
    // included because it fails every comparison and so can slip through a simple range check, and
    // a stage needs at least one sample of delay.
    for (float start : {-5.0f, 0.0f, 1000.0f, std::nanf("")})
    {
        diffusion->SetParameter(Diffusion::GetDiffusionStartId(), start);
        for (std::size_t i = 0; i < state.chainCount; ++i)
            for (std::size_t length : ChainLengths(state, i))
                EXPECT_GE(length, 1u) << start;
    }
    diffusion->SetParameter(Diffusion::GetDiffusionStartId(), 20.0f);
    EXPECT_GT(ChainLengths(state, 1)[3], defaultLongest) << "20 ms fits the stages sized at Prepare";
    // 20 ms is 960 samples, and 960 * pi^3 = 29766.03. Chain 1 has no offset on its last stage in
    // stereo, so the rounded value appears unchanged.
    EXPECT_EQ(ChainLengths(state, 1)[3], 29766u + 0u);
    // A feedback gain of 1 or more would make the stages grow without end, and a square-root mix
    // law has no real value for a negative mix. Both values must therefore be limited before they
    // reach the audio, which the loop below checks sample by sample.
    diffusion->SetParameter(Diffusion::GetDiffusionId(), 7.0f);
    diffusion->SetParameter(Diffusion::GetMixId(), -3.0f);
    std::vector<float> noise(8192);
    for (std::size_t n = 0; n < noise.size(); ++n)
        noise[n] = std::sin(static_cast<float>(n * n) * 0.001f);
    for (const auto& channel : harness.Run({noise}, 512))
        for (float v : channel)
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 100.0f);
}

TEST(Diffusion, AVoicesCloneStartsWithoutMemoryAndOnlyMixesUntilPrepared)
{
    auto diffusion = DiffusionMade();
    diffusion->SetParameter(Diffusion::GetDiffusionStartId(), 1.0f);
    EffectHarness harness(diffusion, vyr::ChannelLayout::Mono);
    harness.RunMono(UnitImpulse(300), 100); // the live state rings
    vyr::MemoryPool pool(1 << 20);
    // The clone takes over the parameter values but neither the chains nor their contents. It lies
    // in the pool's memory, which is why the test ends it with an explicit destructor call and
    // never deletes it.
    auto* clone = static_cast<DiffusionState*>(harness.LiveState<DiffusionState>().Clone(pool));
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->prepared);
    EXPECT_EQ(clone->chainCount, 0u);
    EXPECT_FLOAT_EQ(clone->diffusionStart, 1.0f);
    // Takes the samples by value because Process works in place on the channel pointer; the
    // processed copy is returned and the caller's vector stays as it was.
    const auto run = [&](std::vector<float> x)
    {
        float* channel = x.data();
        bool silent = false;
        harness.Effect().Process(harness.Context(), *clone, static_cast<std::uint32_t>(x.size()), &channel,
                                 silent);
        return x;
    };
    const std::vector<float> ramp = {0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_EQ(run(ramp), ramp) << "Mix 1 passes the input while unprepared";
    clone->Prepare(512, 48000.0f);
    ASSERT_EQ(clone->chainCount, 1u);
    const auto fresh = run(UnitImpulse(256));
    EXPECT_FLOAT_EQ(fresh[0], std::pow(0.618f, 4.0f)) << "four stages, each g x at first";
    // The first stage is 48 samples long at 1 ms, so nothing delayed can come out before sample
    // 48. Any non-zero value in samples 1 to 47 would be ringing taken over from the live state.
    for (std::size_t n = 1; n < 48; ++n)
        EXPECT_EQ(fresh[n], 0.0f) << "chains start from silence, at " << n;
    clone->~DiffusionState();
}
TEST(Diffusion, StartTimeChangesAndAVoicesStartAllocateNothing)
{
    auto diffusion = DiffusionMade();
    EffectHarness harness(diffusion);
    auto& live = harness.LiveState<DiffusionState>();
    vyr::MemoryPool pool(1 << 21);
    std::vector<float> block(256, 0.25f);
    // Both channels point at one buffer, which is enough here because only allocations are checked
    // and the resulting samples are not.
    float* channels[2] = {block.data(), block.data()};
    bool silent = false;
    {
        // The pool, the sample block and the harness are created before this scope because they
        // may allocate; nothing that allocates on purpose belongs inside it.
        vyr::test::ScopedAllocationCheck check;
        // Goes to the top of the range, then the bottom, then between them, so that both growing
        // and shrinking the stages are covered.
        for (float start : {20.0f, 0.1f, 7.5f})
        {
            live.diffusionStart = start; // as the setter stores a modulated value
            live.Rebuild();
            harness.Effect().Process(harness.Context(), live, 256, channels, silent);
        }
        auto* voice = static_cast<DiffusionState*>(live.Clone(pool));
        ASSERT_NE(voice, nullptr);
        voice->Prepare(512, 48000.0f);
        EXPECT_EQ(voice->chainCount, 2u) << "the voice's chains come from its arena";
        harness.Effect().Process(harness.Context(), *voice, 256, channels, silent);
        voice->~DiffusionState();
    }
}
} // namespace
