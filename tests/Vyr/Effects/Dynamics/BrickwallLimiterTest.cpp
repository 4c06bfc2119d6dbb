// The studio limiter: the fixed 262-sample delay and the output gain below the threshold, a single over-full
// sample met by its own reduction, the margin as the output ceiling, Mix 0 as a pure delay, one gain for all
// channels, the tail, the older attribute names, and the core's prepared channels.
#include "support/EffectKit/EffectHarness.h"

#include "Vyr/Effects/Dynamics/BrickwallLimiter.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Utils/LevelMaths.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using vyr::BrickwallLimiter;
using vyr::BrickwallLimiterCore;
using vyr::test::effects::EffectHarness;

constexpr std::size_t kBrickwallDelay = 262;

std::shared_ptr<BrickwallLimiter> MakeBrickwall(float threshold, float margin, float mix = 1.0f)
{
    vyr::RegisterEffectElementTypes();
    auto limiter = std::make_shared<BrickwallLimiter>();
    limiter->SetParameter(BrickwallLimiter::GetThresholdId(), threshold);
    limiter->SetParameter(BrickwallLimiter::GetMarginId(), margin);
    limiter->SetParameter(BrickwallLimiter::GetMixId(), mix);
    return limiter;
}

std::vector<float> BrickwallNoise(std::size_t n, float amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> out(n);
    for (float& x : out)
        x = uniform(random);
    return out;
}

TEST(BrickwallLimiterTest, BelowTheThresholdTheSignalLeaves262SamplesLateRaisedByTheOutputGain)
{
    EXPECT_EQ(BrickwallLimiterCore::kDelay, kBrickwallDelay);
    struct Case
    {
        float threshold;
        float margin;
        float level;
    };
    for (const Case& c : {Case{-20.0f, 0.0f, 0.05f}, Case{-6.0f, -2.0f, 0.3f}, Case{0.0f, 0.0f, 0.0f}})
    {
        EffectHarness harness(MakeBrickwall(c.threshold, c.margin));
        const std::vector<float> out = harness.RunMono(std::vector<float>(2000, c.level), 32);
        const float gain = vyr::DecibelsToGain(c.margin - c.threshold);
        for (std::size_t n = 0; n < kBrickwallDelay; ++n)
            ASSERT_EQ(out[n], 0.0f) << n;
        for (std::size_t n = kBrickwallDelay; n < out.size(); ++n)
            ASSERT_NEAR(out[n], c.level * gain, 1e-6f) << c.threshold << " at " << n;
    }
}

TEST(BrickwallLimiterTest, ASingleOverFullSampleMeetsItsOwnReductionAndTheGainGlidesBack)
{
    EffectHarness harness(MakeBrickwall(0.0f, 0.0f));
    std::vector<float> in(3000, 0.0f);
    const std::size_t at = 1000;
    in[at] = 2.0f;
    in[at - 300] = 0.001f; // A quiet marker shows the gain before the reduction.
    const std::vector<float> out = harness.RunMono(in, 64);
    EXPECT_NEAR(out[at + kBrickwallDelay], 1.0f, 1e-6f);
    EXPECT_NEAR(out[at - 300 + kBrickwallDelay], 0.001f, 1e-9f);
    // The gain is down to one half from 199 samples before the peak: a probe signal shows it.
    EffectHarness probe(MakeBrickwall(0.0f, 0.0f));
    std::vector<float> steady(3000, 0.01f);
    steady[at] = 2.0f;
    const std::vector<float> probed = probe.RunMono(steady, 64);
    EXPECT_NEAR(probed[at + kBrickwallDelay - 200], 0.01f, 1e-7f) << "before the window reaches the peak";
    EXPECT_NEAR(probed[at + kBrickwallDelay - 199], 0.005f, 1e-7f) << "the gain steps down 199 samples ahead";
    EXPECT_NEAR(probed[at + kBrickwallDelay - 1], 0.005f, 1e-7f);
    EXPECT_GT(probed[at + kBrickwallDelay + 100], 0.005f) << "and rises after it";
    EXPECT_LT(probed[at + kBrickwallDelay + 100], 0.01f);
    // The release glides towards unity with a time constant of Release / 2 (2,400 samples at 100 ms).
    const double glide = 1.0 - 0.5 * std::exp(-static_cast<double>(2999 - at - kBrickwallDelay) / 2400.0);
    EXPECT_NEAR(probed[2999], 0.01 * glide, 1e-5);
}

TEST(BrickwallLimiterTest, NoOutputSampleExceedsTheMarginAndMixZeroIsAPureDelay)
{
    const std::vector<float> in = BrickwallNoise(20000, 3.0f, 7);
    for (float margin : {0.0f, -1.0f, -5.0f})
    {
        EffectHarness harness(MakeBrickwall(-12.0f, margin));
        const std::vector<float> out = harness.RunMono(in, 33);
        const float ceiling = vyr::DecibelsToGain(margin);
        for (float y : out)
            ASSERT_LE(std::abs(y), ceiling * 1.000001f) << margin;
    }
    EffectHarness dry(MakeBrickwall(-20.0f, -5.0f, 0.0f));
    const std::vector<float> out = dry.RunMono(in, 33);
    for (std::size_t n = 0; n < out.size(); ++n)
        ASSERT_EQ(out[n], n < kBrickwallDelay ? 0.0f : in[n - kBrickwallDelay]) << n;
}

TEST(BrickwallLimiterTest, APeakOnOneChannelReducesAllChannelsAlike)
{
    EffectHarness harness(MakeBrickwall(0.0f, 0.0f));
    std::vector<float> left(2000, 0.0f);
    std::vector<float> right(2000, 0.1f);
    left[500] = 4.0f;
    const auto out = harness.Run({left, right}, 64);
    EXPECT_NEAR(out[0][500 + kBrickwallDelay], 1.0f, 1e-6f);
    EXPECT_NEAR(out[1][500 + kBrickwallDelay], 0.025f, 1e-7f) << "the quiet channel takes the same quarter";
}

TEST(BrickwallLimiterTest, TheTailIsTheReleaseTimeAndAtLeastTheDelay)
{
    struct Case
    {
        float release;
        float rate;
        std::int32_t samples;
    };
    // At 22.05 kHz 10 ms are 220 samples, fewer than the delay: the lines would still sound.
    for (const Case& c : {Case{100.0f, 48000.0f, 4800}, Case{10.0f, 48000.0f, 480},
                          Case{500.0f, 48000.0f, 24000}, Case{10.0f, 22050.0f, 262}})
    {
        auto limiter = MakeBrickwall(0.0f, 0.0f);
        limiter->SetParameter(BrickwallLimiter::GetReleaseId(), c.release);
        EffectHarness harness(limiter, vyr::ChannelLayout::Stereo, c.rate);
        EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), c.samples)
            << c.release << " at " << c.rate;
    }
}

TEST(BrickwallLimiterTest, OlderDocumentsSetTheParametersByTheirOlderNames)
{
    vyr::RegisterEffectElementTypes();
    tinyxml2::XMLDocument document;
    document.Parse("<BrickwallLimiter Threshold=\"-3\" Mix=\"0.5\" BrickwallLimiterThreshold=\"-9\" "
                   "BrickwallLimiterMargin=\"-2\" BrickwallLimiterRelease=\"250\"/>");
    for (const int version : {vyr::DocumentFormat::legacy, 1})
    {
        auto made = vyr::ElementFactory::Instance().Create(vyr::String("BrickwallLimiter"));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(vyr::String(static_cast<vyr::ProcessingElement&>(*made).GetDisplayType()),
                  vyr::String("Studio Limiter"));
        made->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, version);
        const bool older = version == vyr::DocumentFormat::legacy;
        EXPECT_FLOAT_EQ(made->GetParameter<float>(BrickwallLimiter::GetThresholdId()), older ? -9.0f : -3.0f);
        EXPECT_FLOAT_EQ(made->GetParameter<float>(BrickwallLimiter::GetMarginId()), older ? -2.0f : 0.0f);
        EXPECT_FLOAT_EQ(made->GetParameter<float>(BrickwallLimiter::GetReleaseId()), older ? 250.0f : 100.0f);
        EXPECT_FLOAT_EQ(made->GetParameter<float>(BrickwallLimiter::GetMixId()), 0.5f);
    }
}

TEST(BrickwallLimiterTest, TheCoreProcessesOnlyTheChannelsItWasGivenMemoryFor)
{
    BrickwallLimiterCore core;
    std::vector<float> memory(BrickwallLimiterCore::FloatsFor(2));
    core.SetSampleRate(48000.0f);
    core.Attach(memory.data(), 2);
    std::vector<std::vector<float>> buffers(4, std::vector<float>(32, 0.5f));
    float* channels[4] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
    BrickwallLimiterCore::Settings settings;
    settings.thresholdDb = -6.0f;
    core.Process(channels, 4, 32, settings);
    EXPECT_EQ(buffers[0][0], 0.0f) << "the first two are delayed";
    EXPECT_EQ(buffers[2], std::vector<float>(32, 0.5f)) << "a channel without memory passes unchanged";
    EXPECT_EQ(buffers[3], std::vector<float>(32, 0.5f));
    // Settings modulated far outside their ranges are held within them.
    settings = {-400.0f, 30.0f, -5.0f, 7.0f};
    for (int block = 0; block < 20; ++block)
    {
        core.Process(channels, 2, 32, settings);
        for (float x : buffers[0])
            ASSERT_TRUE(std::isfinite(x));
    }
}
} // namespace
