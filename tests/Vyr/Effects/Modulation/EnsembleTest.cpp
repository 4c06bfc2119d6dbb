// The ensemble: the sub-block bound, the branches' delay ranges, the LFO increments and the advance of n + 2
// steps per sub-block, Mix 0, mono and multichannel buses, the Tone coefficient and the tail.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Modulation/Ensemble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::Ensemble;
using vyr::test::effects::EffectHarness;

std::shared_ptr<Ensemble> MakeEnsembleForTest()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<Ensemble>();
}

// The bound is the shortest branch delay, 1.93 ms, in whole samples rounded down: 85.113 gives 85
// at 44.1 kHz and 92.64 gives 92 at 48 kHz. A sub-block no longer than that reads only samples
// that earlier sub-blocks have written.
TEST(EnsembleTest, SubBlockBoundAndDelayRanges)
{
    const float rates[] = {44100.0f, 48000.0f, 32000.0f, 22050.0f};
    const std::uint32_t bounds[] = {85, 92, 61, 42};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Ensemble::SubBlockBound(rates[i]), bounds[i]) << rates[i];
    // At 100 Hz the shortest delay is 0.193 samples and would round down to 0, a sub-block that
    // makes no progress.
    EXPECT_EQ(Ensemble::SubBlockBound(100.0f), 1u) << "at least one sample";
    const float lows[] = {85.113f, 90.31681f, 89.082f, 109.368f};
    const float highs[] = {441.00003f, 564.48004f, 429.975f, 485.10004f};
    for (std::size_t v = 0; v < Ensemble::kBranches; ++v)
    {
        const Ensemble::Row& row = Ensemble::Rows()[v];
        EXPECT_FLOAT_EQ(44100.0f * (row.minimumMs * 0.001f), lows[v]) << v;
        EXPECT_FLOAT_EQ(44100.0f * (row.maximumMs * 0.001f), highs[v]) << v;
    }
}

TEST(EnsembleTest, LfoIncrementsAndTheAdvanceOfTwoStepsMorePerSubBlock)
{
    auto ensemble = MakeEnsembleForTest();
    // The increments below hold for 44.1 kHz only, so the rate is given instead of left to the
    // harness's default.
    EffectHarness harness(ensemble, vyr::ChannelLayout::Stereo, 44100.0f);
    auto& state = harness.LiveState<Ensemble::State>();
    const std::uint32_t increments[] = {16231, 649277, 13913, 695653};
    for (std::size_t l = 0; l < 4; ++l)
        EXPECT_EQ(state.lfos[l].increment, increments[l]) << l;
    // Sub-blocks of 64 samples at 44.1 kHz: each moves an LFO by 66 steps, however the calls are cut.
    harness.Run({std::vector<float>(64, 0.1f)}, 7);
    // The harness cuts the 64 samples into nine calls of 7 and one of 1. If the two extra steps
    // were taken per call, the phase would stand at 64 + 20 = 84 steps instead of 66.
    for (std::size_t l = 0; l < 4; ++l)
        EXPECT_EQ(state.lfos[l].phase, 66u * increments[l]) << l;
    harness.Run({std::vector<float>(64, 0.1f)}, 64);
    for (std::size_t l = 0; l < 4; ++l)
        EXPECT_EQ(state.lfos[l].phase, 132u * increments[l]) << l;
}

TEST(EnsembleTest, MixZeroIsTheFilteredMonoSumOnBothChannels)
{
    auto ensemble = MakeEnsembleForTest();
    ensemble->SetParameter(Ensemble::GetMixId(), 0.0f);
    EffectHarness harness(ensemble, vyr::ChannelLayout::Stereo, 44100.0f);
    EXPECT_FLOAT_EQ(harness.LiveState<Ensemble::State>().branches[2].lowPasses[1].c, 0.42534479f);
    EXPECT_FLOAT_EQ(harness.LiveState<Ensemble::State>().inputLowPasses[0].c, 0.42534479f);
    const std::vector<float> left = vyr::test::effects::Noise(2000, 1, 0.5f);
    const std::vector<float> right = vyr::test::effects::Noise(2000, 2, 0.5f);
    const auto out = harness.Run({left, right}, 128);
    // The reference is worked out from a 6 kHz cutoff: exp(-2 pi * 6000 / 44100) is about 0.4253,
    // the coefficient read above from both an input and a branch low pass.
    const auto c = static_cast<float>(std::exp(-2.0 * M_PI * 6000.0 / 44100.0));
    float a = 0.0f;
    float b = 0.0f;
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        // The sum is scaled by the square root of one half and then passes two one-pole low passes
        // in a row. For a first sample of 1 on both sides, mono is 1.4142, a becomes 0.8127 and b
        // 0.4670.
        const float mono = (left[n] + right[n]) * 0.70710677f;
        a += (mono - a) * (1.0f - c);
        b += (a - b) * (1.0f - c);
        ASSERT_NEAR(out[0][n], b, 1e-5f) << n;
        // The reference is compared with a tolerance for rounding, the two channels exactly, since
        // both must carry the same signal.
        ASSERT_EQ(out[0][n], out[1][n]) << n;
    }
}

TEST(EnsembleTest, MonoAndMultichannelBuses)
{
    const std::vector<float> noise = vyr::test::effects::Noise(4000, 3, 0.5f);
    auto mono = MakeEnsembleForTest();
    EffectHarness one(mono, vyr::ChannelLayout::Mono);
    const std::vector<float> out = one.RunMono(noise, 256);
    float energy = 0.0f;
    for (float x : out)
        energy += x * x;
    // Only rules out silence; what a mono bus should sound like is not pinned.
    EXPECT_GT(energy, 1.0f);

    auto surround = MakeEnsembleForTest();
    EffectHarness six(surround, vyr::ChannelLayout::Surround51);
    std::vector<std::vector<float>> channels(6, noise);
    // Channel 2 gets noise of its own, so a mix-up between it and its neighbours would not go
    // unnoticed. Channels 0 and 1 start out identical, and any difference between them at the end
    // comes from the processing.
    channels[2] = vyr::test::effects::Noise(4000, 7, 0.5f);
    const auto many = six.Run(channels, 256);
    EXPECT_EQ(many[2], channels[2]) << "channels from 2 on are neither read nor written";
    EXPECT_EQ(many[5], channels[5]);
    EXPECT_NE(many[0], many[1]) << "left and right from their own branch pairs";
    // One second at the harness's default rate of 48 kHz.
    EXPECT_EQ(surround->GetTailLength(six.Context()), 48000);
}

TEST(EnsembleTest, ModesTwoAndThreeDifferFromModeOne)
{
    const std::vector<float> noise = vyr::test::effects::Noise(6000, 5, 0.5f);
    std::vector<std::vector<float>> outputs;
    for (std::int32_t mode : {0, 1, 2})
    {
        // A new element and harness for each mode, fed the same noise, so the outputs can differ
        // only through the mode and not through a state carried over.
        auto ensemble = MakeEnsembleForTest();
        ensemble->SetParameter(Ensemble::GetModeId(), mode);
        EffectHarness harness(ensemble);
        outputs.push_back(harness.Run({noise}, 256)[1]);
    }
    EXPECT_NE(outputs[0], outputs[1]) << "the vibrato of mode II";
    EXPECT_NE(outputs[0], outputs[2]) << "the feedback of mode III";
    // The mode with feedback is the one whose loop could run away, hence the check on this output.
    for (float x : outputs[2])
        ASSERT_TRUE(std::isfinite(x));
}
} // namespace
