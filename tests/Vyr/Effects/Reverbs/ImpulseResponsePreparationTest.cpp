/*
 * Runs generated impulse responses through PrepareImpulseResponse and checks the length and the
 * samples of what comes back. Each test builds its source in memory, sets a few options and goes
 * through IrPrepRun, which adapts nested vectors to the pointer interface. Expected values are
 * computed from the same source vector or from closed formulas, so no stored reference data is
 * needed. The tests share no state, but several reuse one options object for successive runs, so
 * settings made earlier in a test still apply to its later runs.
 */
#include "Vyr/Effects/Reverbs/ImpulseResponsePreparation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using vyr::ImpulseResponseOptions;
using vyr::PrepareImpulseResponse;

// Uniform noise under an exponential envelope. The fixed seed makes a run repeatable, and
// different seeds give channels that differ. A decay of 0 leaves noise of constant level.
std::vector<float> IrPrepDecay(std::size_t n, unsigned seed, float decayPerSample)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = dist(generator) * std::exp(-decayPerSample * static_cast<float>(i));
    return values;
}

std::vector<std::vector<float>> IrPrepRun(const std::vector<std::vector<float>>& source, std::int32_t rate,
                                          const ImpulseResponseOptions& options)
{
    // The pointers only borrow the source's storage, which must stay unchanged during the call.
    // The frame count comes from channel 0 alone, so every other channel needs at least as many
    // samples.
    std::vector<const float*> pointers;
    for (const auto& channel : source)
        pointers.push_back(channel.data());
    std::vector<std::vector<float>> out;
    PrepareImpulseResponse(static_cast<std::uint32_t>(source.size()), rate,
                           static_cast<std::uint32_t>(source.empty() ? 0 : source[0].size()), pointers.data(), out,
                           options);
    return out;
}

TEST(ImpulseResponsePreparation, TheConvolverCallGivesTheInputBackAndNormalisesToUnitEnergy)
{
    const std::vector<std::vector<float>> source = {IrPrepDecay(1000, 1, 0.003f), IrPrepDecay(1000, 2, 0.003f)};
    ImpulseResponseOptions options;
    options.processingRate = 48000;
    const auto out = IrPrepRun(source, 48000, options);
    ASSERT_EQ(out.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c)
    {
        ASSERT_EQ(out[c].size(), 1000u);
        for (std::size_t i = 0; i < 1000; ++i)
            ASSERT_NEAR(out[c][i], std::fabs(source[c][i]) < 1e-10f ? 0.0f : source[c][i], 1e-6f);
    }
    options.normalise = true;
    const auto normalised = IrPrepRun(source, 48000, options);
    double energy = 0.0;
    for (const auto& channel : normalised)
        for (float v : channel)
            energy += static_cast<double>(v) * v;
    // The energy is summed over both channels and halved, so the average per channel must be 1; a
    // single channel may lie above or below it.
    EXPECT_NEAR(energy / 2.0, 1.0, 1e-4);
}

TEST(ImpulseResponsePreparation, PreDelayPutsRoundedMillisecondsOfZerosInFront)
{
    // 50 ms is 50 * 44.1 = 2205 samples at the lower rate and 50 * 48 = 2400 at the higher one.
    // The zeros are added to the 100 source samples and replace none of them.
    for (const auto& [rate, zeros] : std::vector<std::pair<std::int32_t, std::size_t>>{{44100, 2205}, {48000, 2400}})
    {
        const std::vector<std::vector<float>> source = {std::vector<float>(100, 0.5f)};
        ImpulseResponseOptions options;
        options.processingRate = rate;
        options.preDelayMs = 50.0f;
        const auto out = IrPrepRun(source, rate, options);
        ASSERT_EQ(out[0].size(), 100 + zeros) << rate;
        for (std::size_t i = 0; i < zeros; ++i)
            ASSERT_EQ(out[0][i], 0.0f);
        EXPECT_NE(out[0][zeros], 0.0f);
    }
}

TEST(ImpulseResponsePreparation, ResamplingFollowsTheResampledLength)
{
    const std::vector<std::vector<float>> source = {IrPrepDecay(44100, 3, 1e-4f)};
    ImpulseResponseOptions options;
    options.processingRate = 48000;
    // One second of source must stay one second: 44100 samples at 44100 Hz become 48000 at 48000
    // Hz.
    EXPECT_EQ(IrPrepRun(source, 44100, options)[0].size(), 48000u);
}

TEST(ImpulseResponsePreparation, WidthScalesADoubledMonoResponse)
{
    // With two identical channels the difference between them is zero, so only the gain on their
    // common part shows: 1 at width 0, 1.414 at -1 and 0.632 at 1.
    const std::vector<float> mono = IrPrepDecay(500, 4, 0.0f);
    for (const auto& [width, factor] :
         std::vector<std::pair<float, float>>{{0.0f, 1.0f}, {-1.0f, std::sqrt(2.0f)}, {1.0f, 2.0f / std::sqrt(10.0f)}})
    {
        ImpulseResponseOptions options;
        options.width = width;
        options.channelPairs = {0, 1};
        const auto out = IrPrepRun({mono, mono}, 48000, options);
        for (std::size_t i = 0; i < 500; ++i)
        {
            ASSERT_EQ(out[0][i], out[1][i]);
            ASSERT_NEAR(out[0][i], mono[i] * factor, 2e-5f) << "width " << width;
        }
        // The width set above is still in the options, so at -1 or 1 a width stage that ran anyway
        // would scale the sample visibly.
        options.trueStereo = true;
        const auto untouched = IrPrepRun({mono, mono}, 48000, options);
        EXPECT_NEAR(untouched[0][10], mono[10], 1e-6f) << "true stereo skips the width stage";
    }
}

TEST(ImpulseResponsePreparation, ASilentResponseWithOptimisedLengthKeepsOnlyThePreDelay)
{
    ImpulseResponseOptions options;
    options.optimiseLength = true;
    options.normalise = true;
    // The estimate alone gives 2048 samples for silence, yet the prepared response is empty, so
    // the preparation cuts further than the estimate.
    EXPECT_EQ(vyr::EstimateImpulseResponseLength({std::vector<float>(5000, 0.0f)}), 2048u);
    EXPECT_TRUE(IrPrepRun({std::vector<float>(5000, 0.0f)}, 48000, options)[0].empty());
    options.preDelayMs = 1.0f;
    const auto out = IrPrepRun({std::vector<float>(5000, 0.0f)}, 48000, options);
    // 1 ms is 48 samples. They survive although the response itself is cut to nothing, and the
    // exact comparison also rules out NaN from normalising zero energy.
    EXPECT_EQ(out[0], std::vector<float>(48, 0.0f));
}

TEST(ImpulseResponsePreparation, DampingAtItsEndsSilencesOrLiftsTheLateLowBand)
{
    // A constant response is all low band.
    const std::vector<std::vector<float>> source = {std::vector<float>(500, 0.01f)};
    ImpulseResponseOptions options;
    options.lowDamping = 1.0f;
    const auto damped = IrPrepRun(source, 48000, options);
    EXPECT_EQ(damped[0][499], 0.0f);
    EXPECT_NEAR(damped[0][0], 0.01f, 1e-3f);
    options.lowDamping = -1.0f;
    const auto lifted = IrPrepRun(source, 48000, options);
    // The gain grows with the position in the response: exp(10 * 499 / 500) is about 21590 at the
    // last sample, so the tolerance of 400 is just under 2 percent.
    EXPECT_NEAR(lifted[0][499] / 0.01f, std::exp(10.0f * 499.0f / 500.0f), 400.0f);
}

TEST(ImpulseResponsePreparation, AKeptLengthBeyondTheSourceReadsZeros)
{
    ImpulseResponseOptions options;
    const auto single = IrPrepRun({std::vector<float>{0.75f}}, 48000, options);
    // Even a single source sample yields two output samples, and the second must be a zero and not
    // a read past the source.
    ASSERT_EQ(single[0].size(), 2u);
    EXPECT_EQ(single[0][1], 0.0f);
    options.timeFraction = 1.5f;
    const auto longer = IrPrepRun({std::vector<float>(100, 0.25f)}, 48000, options);
    ASSERT_EQ(longer[0].size(), 150u);
    EXPECT_EQ(longer[0][149], 0.0f);
}

TEST(ImpulseResponsePreparation, OptimisedLengthCutsEveryChannelWhereTheFirstHasDecayed)
{
    std::vector<float> left = IrPrepDecay(20000, 5, 0.0f);
    // Makes the first channel end abruptly at sample 3000 while the second sounds to the end. A
    // length taken from the longer channel would fail the bounds below.
    std::fill(left.begin() + 3000, left.end(), 0.0f);
    const std::vector<float> right = IrPrepDecay(20000, 6, 0.0f);
    ImpulseResponseOptions options;
    options.optimiseLength = true;
    const auto out = IrPrepRun({left, right}, 48000, options);
    EXPECT_LE(out[0].size(), 3001u);
    EXPECT_GT(out[0].size(), 2900u);
    EXPECT_EQ(out[1].size(), out[0].size());
}
} // namespace
