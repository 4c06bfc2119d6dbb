// The Granulizer and its grain engine: the grain schedule and the delay's glide, the nearest reads, the gain
// law, the directions and their sweeps, one pattern on every channel, the tail, the bounds that keep every
// loop finite and every read inside the line, block sizes, and the per-voice bound.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/Colour/Granulizer.h"
#include "Vyr/Effects/EffectElementTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using vyr::Granulizer;
using vyr::GranulizerDsp;
using vyr::GranulizerState;
using vyr::test::effects::EffectHarness;

// Parameters that are not listed keep the values of a new element. Floats are set before integers,
// and within a list the order given is the order of the writes.
std::shared_ptr<Granulizer> MakeGranulizer(std::initializer_list<std::pair<const char*, float>> floats = {},
                                           std::initializer_list<std::pair<const char*, int>> ints = {})
{
    vyr::RegisterEffectElementTypes();
    auto g = std::make_shared<Granulizer>();
    for (const auto& [name, value] : floats)
        g->SetParameter(Granulizer::GetIdByName(name), value);
    // The cast makes the argument a std::int32_t, the type that integer parameters are read and
    // written with.
    for (const auto& [name, value] : ints)
        g->SetParameter(Granulizer::GetIdByName(name), static_cast<std::int32_t>(value));
    return g;
}

// Reads the live state at the time of the call, so the tests fetch it again after a run to see the
// grains as they stand then.
GranulizerDsp::Channel& Channel0(EffectHarness& harness)
{
    return harness.LiveState<GranulizerState>().engine.GetChannel(0);
}

TEST(GranulizerTest, TheScheduleTheGlideAndTheNearestReads)
{
    auto g = MakeGranulizer({{"DelaySpread", 0.0f}, {"Delay", 0.0f}});
    EffectHarness harness(g, vyr::ChannelLayout::Mono, 48000.0f);
    EXPECT_EQ(Channel0(harness).delayRamp.GetTarget(), 0.0f);
    harness.RunMono(std::vector<float>(1, 0.0f), 1);
    ASSERT_EQ(Channel0(harness).grainCount, 1u) << "a grain at the first sample";
    // Even with Delay and DelaySpread at 0 a grain reads 32 samples back. Start and end agree
    // because the untuned grain reads at the speed of writing.
    EXPECT_EQ(Channel0(harness).grains[0].startDelay, 32.0f);
    EXPECT_EQ(Channel0(harness).grains[0].endDelay, 32.0f);
    // 1 + 2399 samples make 2400 = 0.05 * 48000, so indices 0 to 2399 are done and the second
    // grain is due at index 2400, the single sample run next.
    harness.RunMono(std::vector<float>(2399, 0.0f), 100);
    EXPECT_EQ(Channel0(harness).grainCount, 1u);
    harness.RunMono(std::vector<float>(1, 0.0f), 1);
    EXPECT_EQ(Channel0(harness).grainCount, 2u) << "the next trunc(0.05 fs) samples later";

    // The delay glides from 0 over max(trunc(delay fs), 1000) samples.
    auto glide = MakeGranulizer({{"Delay", 0.5f}});
    EffectHarness gliding(glide, vyr::ChannelLayout::Mono, 48000.0f);
    // 0.5 * 48000 = 24000 samples exceeds the minimum of 1000, so here the delay itself sets the
    // glide's length.
    EXPECT_EQ(Channel0(gliding).delayRamp.GetLength(), 24000);
    EXPECT_EQ(Channel0(gliding).delayRamp.GetTarget(), 24000.0f);

    // Mix 0 at delay 0: the dry path reads 33 samples back (through the 1 Hz DC blocker).
    auto dry = MakeGranulizer({{"DelaySpread", 0.0f}, {"Delay", 0.0f}, {"Mix", 0.0f}});
    EffectHarness plain(dry, vyr::ChannelLayout::Mono, 48000.0f);
    const std::vector<float> input = vyr::test::effects::Noise(2000, 3);
    const std::vector<float> out = plain.RunMono(input, 64);
    // Starts at 33 because n - 33 is unsigned and would wrap for smaller n. The tolerance leaves
    // room for the small change the DC blocker makes.
    for (std::size_t n = 33; n < out.size(); ++n)
        ASSERT_NEAR(out[n], input[n - 33], 5e-3f) << n;
}

TEST(GranulizerTest, TheGainLaw)
{
    struct Case
    {
        float density;
        float compensation;
        float feedback;
        float gain;
    };
    // Without compensation the rows fit 1 / density, and at full compensation min(1, 2 /
    // sqrt(density)): for density 10 that is 0.1 and 0.632456, and for density 1 the limit of 1
    // applies. The rows with feedback fall back to 1 / density, 0.25 for density 4, whatever the
    // compensation.
    const Case cases[] = {{1, 0, 0, 1},          {1, 1, 0, 1},        {1, 0.5f, 0, 1},
                          {10, 1, 0, 0.632456f}, {10, 0, 0, 0.1f},    {4, 0, 0, 0.25f},
                          {4, 1, 0, 1},          {4, 1, 0.1f, 0.25f}, {4, 0.5f, 0.5f, 0.25f}};
    for (const Case& c : cases)
    {
        auto g = MakeGranulizer(
            {{"Density", c.density}, {"DensityCompensation", c.compensation}, {"Feedback", c.feedback}});
        EffectHarness harness(g, vyr::ChannelLayout::Mono, 48000.0f);
        harness.RunMono(std::vector<float>(1, 0.0f), 1);
        EXPECT_NEAR(Channel0(harness).grains[0].gain, c.gain, 1e-5f)
            << c.density << " " << c.compensation << " " << c.feedback;
    }
}

TEST(GranulizerTest, DirectionsAndTheirSweeps)
{
    // An octave up: forward, the delay falls by the grain's length; backward it rises by 3 lengths.
    auto g = MakeGranulizer({{"DelaySpread", 0.0f}, {"Delay", 0.5f}}, {{"CoarseTune", 12}, {"Direction", 2}});
    EffectHarness harness(g, vyr::ChannelLayout::Stereo, 48000.0f);
    // Two periods of 2400 samples. At double speed a forward read gains one sample on the write
    // position per sample, a sweep of -4800; a backward read moves away by 2 + 1 = 3 per sample, a
    // sweep of 14400.
    const float length = 4800.0f;
    std::vector<float> sweeps;
    for (int grain = 0; grain < 3; ++grain)
    {
        // One run lasts exactly one period, so one new grain starts in each pass. The newest grain
        // is the last in the array, and the index comes from the current count because older
        // grains may have ended.
        harness.Run({std::vector<float>(2400, 0.0f)}, 480);
        const auto& channel = Channel0(harness);
        const auto& last = channel.grains[channel.grainCount - 1];
        sweeps.push_back(last.endDelay - last.startDelay);
    }
    EXPECT_NEAR(sweeps[0], -length, 0.5f) << "forward";
    EXPECT_NEAR(sweeps[1], 3.0f * length, 0.5f) << "backward";
    EXPECT_NEAR(sweeps[2], -length, 0.5f) << "forward again";

    // Every channel draws the same pattern: a mono input gives identical outputs.
    auto random = MakeGranulizer({{"DetuneSpread", 50.0f}, {"Jitter", 0.5f}}, {{"Direction", 3}});
    EffectHarness both(random, vyr::ChannelLayout::Stereo, 48000.0f);
    const auto out = both.Run({vyr::test::effects::Noise(20000, 4)}, 256);
    // Exact equality needs the same random draws on both channels: separate draws for detune,
    // jitter or direction would pull the outputs apart.
    EXPECT_EQ(out[0], out[1]);
}

TEST(GranulizerTest, TheTail)
{
    struct Case
    {
        float feedback;
        float period;
        float delay;
        bool endless;
    };
    // Feedback of 1 or more never decays, and not a number is treated the same way; a tail of -1
    // stands for endless.
    const Case cases[] = {{1.0f, 0.05f, 0.001f, true},
                          {5.0f, 0.05f, 0.001f, true},
                          {std::numeric_limits<float>::quiet_NaN(), 0.05f, 0.001f, true},
                          {0.5f, 0.05f, 1.0f, false},
                          {0.0f, 2.0f, 2.0f, false}};
    for (const Case& c : cases)
    {
        auto g = MakeGranulizer({{"Feedback", c.feedback}, {"Period", c.period}, {"Delay", c.delay}});
        EffectHarness harness(g, vyr::ChannelLayout::Mono, 48000.0f);
        const std::int32_t tail = harness.Effect().GetTailLength(harness.Context());
        if (c.endless)
        {
            EXPECT_EQ(tail, -1) << c.feedback;
            continue;
        }
        // At least the specified two periods and the delay's passes to -90 dB, plus the grains' reach.
        const float passes = c.feedback > 0.0f ? 1.0f - 4.5f / std::log10(c.feedback) : 1.0f;
        EXPECT_GE(tail, static_cast<std::int32_t>((2.0f * c.period + passes * c.delay) * 48000.0f))
            << c.feedback;
        EXPECT_GT(tail, 0);
    }
}

TEST(GranulizerTest, OutOfRangeValuesKeepEveryLoopFiniteAndEveryReadInTheLine)
{
    struct Case
    {
        const char* name;
        float value;
    };
    // A period or density of 0 would make grains of no length, started one after another at one sample.
    const Case cases[] = {{"Period", 0.0f},   {"Density", 0.0f},      {"Period", -1.0f},
                          {"Jitter", 5.0f},   {"Delay", 100.0f},      {"DelaySpread", -1.0f},
                          {"Feedback", 5.0f}, {"DetuneSpread", 1e6f}, {"Period", 1e9f}};
    for (const Case& c : cases)
    {
        auto g = MakeGranulizer({{"Jitter", 1.0f}});
        // Written after the full jitter, so the "Jitter" row replaces it and the other rows run
        // with grains scattered as widely as allowed.
        g->SetParameter(Granulizer::GetIdByName(c.name), c.value);
        EffectHarness harness(g, vyr::ChannelLayout::Stereo, 48000.0f);
        for (const auto& channel : harness.Run({vyr::test::effects::Noise(9600, 5)}, 128))
            for (float x : channel)
                ASSERT_TRUE(std::isfinite(x) && std::abs(x) < 100.0f) << c.name << " = " << c.value;
        const auto& channel = Channel0(harness);
        // Stops the test before the loop below could index past the grain array.
        ASSERT_LE(channel.grainCount, GranulizerDsp::kMaxGrains);
        for (std::uint32_t k = 0; k < channel.grainCount; ++k)
        {
            // A sweep may fall or rise, so the smaller end is held against the nearest allowed
            // delay of 32 and the larger one against the channel's farthest read.
            EXPECT_GE(std::min(channel.grains[k].startDelay, channel.grains[k].endDelay), 32.0f);
            EXPECT_LE(std::max(channel.grains[k].startDelay, channel.grains[k].endDelay),
                      channel.farthestRead);
        }
    }
}

TEST(GranulizerTest, TheLongestDetunedGrainsStayInsideAVoicesLine)
{
    auto g =
        MakeGranulizer({{"Period", 2.0f}, {"Density", 10.0f}, {"FineTune", 100.0f}, {"DetuneSpread", 100.0f}},
                       {{"CoarseTune", 12}, {"Direction", 3}});
    EffectHarness harness(g, vyr::ChannelLayout::Stereo, 48000.0f);
    // A voice's bound: the settings' need, at most four seconds.
    EXPECT_EQ(g->GetVoiceLineCapacity(), static_cast<std::uint64_t>(Granulizer::kVoiceSeconds * 48000.0f));
    vyr::MemoryPool pool(64 << 20);
    // The clone lives in the pool's memory, so the pool has to outlast it and it is given back
    // through Destroy.
    auto* voice = static_cast<GranulizerState*>(g->GetPrototypeState()->Clone(pool));
    ASSERT_NE(voice, nullptr);
    // Has to come before Process; 512 is also the block size used below.
    voice->Prepare(512, 48000.0f);
    ASSERT_EQ(voice->engine.GetNumChannels(), 2u);
    std::vector<float> left = vyr::test::effects::Noise(48128, 6);
    std::vector<float> right = left;
    vyr::MemoryPool scratch(1 << 16);
    // 48128 samples are 94 whole blocks of 512, so no remainder is left over.
    for (std::size_t at = 0; at + 512 <= left.size(); at += 512)
    {
        float* block[] = {left.data() + at, right.data() + at};
        voice->engine.Process(scratch, block, 2, 512);
        // Frees the block's scratch memory for the next one; otherwise 94 blocks would add up in a
        // pool of 64 KiB.
        scratch.Rewind();
        const auto& channel = voice->engine.GetChannel(0);
        for (std::uint32_t k = 0; k < channel.grainCount; ++k)
            ASSERT_LE(std::max(channel.grains[k].startDelay, channel.grains[k].endDelay),
                      channel.farthestRead);
    }
    // The limit is reached exactly, so the checks in the loop ran against the voice's full bound
    // and not a shorter need.
    EXPECT_EQ(voice->engine.GetChannel(0).farthestRead, Granulizer::kVoiceSeconds * 48000.0f);
    vyr::MemoryPool::Destroy(voice);
}

TEST(GranulizerTest, BlockSizesDoNotChangeTheOutput)
{
    std::vector<std::vector<float>> outs;
    // The first size is the reference. 9000 samples are no multiple of 512, 7 or 33, so those runs
    // also end on a partial block.
    for (std::uint32_t block : {512u, 1u, 7u, 33u})
    {
        // A new element for each size, so no grains, delay contents or random state carry over
        // from the run before.
        auto g = MakeGranulizer({{"Density", 10.0f},
                                 {"Period", 0.02f},
                                 {"DetuneSpread", 20.0f},
                                 {"Feedback", 0.3f},
                                 {"Delay", 0.1f},
                                 {"Mix", 0.6f}},
                                {{"Direction", 2}, {"CoarseTune", -5}});
        EffectHarness harness(g);
        outs.push_back(harness.RunMono(vyr::test::effects::Noise(9000, 4), block));
    }
    for (std::size_t k = 1; k < outs.size(); ++k)
        for (std::size_t n = 0; n < outs[0].size(); ++n)
            ASSERT_NEAR(outs[k][n], outs[0][n], 1e-4f) << "run " << k << " sample " << n;
}
} // namespace
