// The older limiter: buses other than stereo pass unchanged, the delay of L - 1 samples with the make-up and
// the input gain, the gain's 1 ms fall to each peak's target and its return to unity over Release, a new
// rate bringing the delay position inside the shorter line, a threshold modulated to 0, the older attribute
// names and the tail.
#include "support/EffectKit/EffectHarness.h"

#include "Vyr/Effects/Dynamics/Limiter.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::Limiter;
using vyr::LimiterState;
using vyr::test::effects::EffectHarness;

// Feeds known signals through the limiter in a harness and compares the output with values worked
// out by hand. This helper registers the effect types, makes a limiter and sets all but the
// ceiling, which stays at its default of 1. The harness then owns the run: Run returns a vector
// per channel, and LiveState gives access to the running state, whose fields some tests read or
// overwrite between runs. A steady low input serves as a probe, because its output shows the gain
// at each sample.
std::shared_ptr<Limiter> MakeOlderLimiter(float gain, float threshold, float release, float mix = 1.0f)
{
    // Runs each time a limiter is made, so registration has to bear being repeated within one
    // process.
    vyr::RegisterEffectElementTypes();
    auto limiter = std::make_shared<Limiter>();
    limiter->SetParameter(Limiter::GetGainId(), gain);
    limiter->SetParameter(Limiter::GetThresholdId(), threshold);
    limiter->SetParameter(Limiter::GetReleaseId(), release);
    limiter->SetParameter(Limiter::GetMixId(), mix);
    return limiter;
}

TEST(LimiterTest, BusesOfOtherThanTwoChannelsPassUnchanged)
{
    for (const vyr::ChannelLayout layout : {vyr::ChannelLayout::Mono, vyr::ChannelLayout::Quad})
    {
        // Gain 4 and threshold 0.1 would clearly alter this sine if it were processed, so exact
        // equality below shows that mono and quad get neither gain nor delay.
        EffectHarness harness(MakeOlderLimiter(4.0f, 0.1f, 0.01f), layout);
        std::vector<float> in(500);
        for (std::size_t n = 0; n < in.size(); ++n)
            in[n] = std::sin(0.05f * static_cast<float>(n));
        const auto out = harness.Run({in}, 64);
        for (const auto& channel : out)
            EXPECT_EQ(channel, in);
    }
}

TEST(LimiterTest, QuietStereoLeavesLMinusOneSamplesLateScaledByGainAndMakeUp)
{
    struct Case
    {
        float rate;
        float gain;
        float mix;
        std::size_t delay;
        // The factor is gain × (mix × 2 + 1 - mix): the last case gives 0.5 × (1 + 0.5) = 0.75,
        // and at mix 0 with gain 2 only the gain remains. The dry-only case still expects 47
        // samples of delay, so the dry path is delayed as well.
        float factor;
    };
    // Threshold 0.5, ceiling 1: the make-up is 2, blended by the mix; the input gain applies to dry and wet.
    for (const Case& c : {Case{48000.0f, 1.0f, 1.0f, 47, 2.0f}, Case{44100.0f, 1.0f, 1.0f, 43, 2.0f},
                          Case{48000.0f, 2.0f, 0.0f, 47, 2.0f}, Case{48000.0f, 0.5f, 0.5f, 47, 0.75f}})
    {
        auto limiter = MakeOlderLimiter(c.gain, 0.5f, 0.01f, c.mix);
        EffectHarness harness(limiter, vyr::ChannelLayout::Stereo, c.rate);
        std::vector<float> in(400);
        // Even at gain 2 the peak is 0.4, below the threshold of 0.5, so no reduction mixes into
        // the factor.
        for (std::size_t n = 0; n < in.size(); ++n)
            in[n] = 0.2f * std::sin(0.03f * static_cast<float>(n));
        const auto out = harness.Run({in}, 32);
        for (std::size_t n = 0; n < in.size(); ++n)
        {
            // The comparison has to come first: the indices are unsigned, and n - delay would wrap
            // round for the first samples.
            const float expected = n < c.delay ? 0.0f : in[n - c.delay] * c.factor;
            ASSERT_NEAR(out[0][n], expected, 1e-6f) << c.rate << " " << c.gain << " at " << n;
            ASSERT_NEAR(out[1][n], expected, 1e-6f);
        }
    }
}

TEST(LimiterTest, AfterAPeakTheGainIsBackAtUnityWithinReleaseOfItsLowestPoint)
{
    // 10 ms of release at 48 kHz: 480 samples; the fall to the target takes one millisecond.
    auto limiter = MakeOlderLimiter(1.0f, 0.5f, 0.01f);
    EffectHarness harness(limiter);
    std::vector<float> in(4000, 0.1f);
    in[1000] = 1.0f;
    const auto out = harness.Run({in}, 32);
    const auto& y = out[0];
    const std::size_t delay = 47;
    // The probe reads the gain: 0.1 × gain × make-up 2.
    EXPECT_NEAR(y[999], 0.2f, 1e-6f) << "before the peak the gain is 1";
    // The peak itself leaves the delay line inside this range, at about 1,047, but it is large and
    // so cannot be taken for the minimum.
    const std::size_t lowest =
        static_cast<std::size_t>(std::min_element(y.begin() + 1000, y.begin() + 1200) - y.begin());
    EXPECT_NEAR(y[lowest], 0.1f, 2e-3f) << "the peak's target: threshold / peak = 0.5";
    EXPECT_NEAR(static_cast<double>(lowest), 1000.0 + 48.0, 2.0) << "reached in one millisecond";
    // Half of the 480 samples brings the gain from 0.5 to about 0.75, and 0.1 × 0.75 × 2 is 0.15,
    // the middle of the band.
    EXPECT_GT(y[lowest + 240], 0.14f) << "half-way back after half the release";
    EXPECT_LT(y[lowest + 240], 0.16f);
    for (std::size_t n = lowest + 482; n < y.size(); ++n)
        ASSERT_NEAR(y[n], 0.2f, 1e-6f) << "back at unity at " << n;

    // A release of 0 returns to unity at once; a new peak during the release starts a new fall.
    auto instant = MakeOlderLimiter(1.0f, 0.5f, 0.0f);
    EffectHarness again(instant);
    std::vector<float> twice(4000, 0.1f);
    twice[1000] = 1.0f;
    const auto quick = again.Run({twice}, 32)[0];
    EXPECT_NEAR(quick[1000 + delay + 60], 0.2f, 1e-6f);
    auto slow = MakeOlderLimiter(1.0f, 0.5f, 0.05f);
    EffectHarness third(slow);
    // The first peak at 1,000 is still in the signal. With 0.05 s, or 2,400 samples, of release
    // the gain is still rising when this one comes 500 samples later. Its target is 0.5 / 2 =
    // 0.25, which the probe shows as 0.1 × 0.25 × 2 = 0.05.
    twice[1500] = 2.0f;
    const auto renewed = third.Run({twice}, 32)[0];
    EXPECT_NEAR(*std::min_element(renewed.begin() + 1500, renewed.begin() + 1700), 0.05f, 2e-3f);
}

TEST(LimiterTest, ANewRateBringsTheDelayPositionInsideTheShorterLine)
{
    auto limiter = MakeOlderLimiter(1.0f, 0.5f, 0.01f);
    EffectHarness harness(limiter);
    // The line is 48 samples long at 48 kHz, so 93 samples wrap once and leave the position at 93
    // - 48 = 45, which lies outside the 44-sample line of 44.1 kHz.
    std::vector<float> in(47 + 46, 0.1f);
    harness.Run({in}, 1);
    auto& state = harness.LiveState<LimiterState>();
    EXPECT_EQ(state.delayPosition, 45u);
    // The state is held by reference across this call, so the checks below read the same object
    // after the change of rate.
    limiter->Prepare(512, 44100.0f);
    EXPECT_EQ(state.GetLineLength(), 44u);
    EXPECT_LT(state.delayPosition, 44u);
}

TEST(LimiterTest, SettingsModulatedOutsideTheirRangesAreHeldWhereUsed)
{
    auto limiter = MakeOlderLimiter(1.0f, 0.5f, 0.01f);
    EffectHarness harness(limiter);
    auto& state = harness.LiveState<LimiterState>();
    // Written straight into the live state, past SetParameter, as modulation could leave it. Used
    // as it stands, a threshold of 0 would divide the ceiling by zero in the make-up.
    state.threshold = 0.0f;
    state.gain = -3.0f;
    state.release = -1.0f;
    state.mix = 5.0f;
    std::vector<float> in(2000);
    for (std::size_t n = 0; n < in.size(); ++n)
        in[n] = std::sin(0.01f * static_cast<float>(n));
    for (const auto& channel : harness.Run({in}, 32))
        for (float y : channel)
            ASSERT_TRUE(std::isfinite(y));
}

TEST(LimiterTest, OlderDocumentsAndTheTail)
{
    vyr::RegisterEffectElementTypes();
    tinyxml2::XMLDocument document;
    document.Parse("<Limiter LimiterGain=\"2\" LimiterThreshold=\"0.3\" LimiterRelease=\"0.2\" "
                   "LimiterCeiling=\"0.8\" Mix=\"0.4\"/>");
    auto made = vyr::ElementFactory::Instance().Create(vyr::String("Limiter"));
    ASSERT_NE(made, nullptr);
    // The format argument marks the document as an older one, in which four of the five settings
    // carry the prefixed names; Mix has none.
    made->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::legacy);
    EXPECT_FLOAT_EQ(made->GetParameter<float>(Limiter::GetGainId()), 2.0f);
    EXPECT_FLOAT_EQ(made->GetParameter<float>(Limiter::GetThresholdId()), 0.3f);
    EXPECT_FLOAT_EQ(made->GetParameter<float>(Limiter::GetReleaseId()), 0.2f);
    EXPECT_FLOAT_EQ(made->GetParameter<float>(Limiter::GetCeilingId()), 0.8f);
    EXPECT_FLOAT_EQ(made->GetParameter<float>(Limiter::GetMixId()), 0.4f);
    EffectHarness harness(MakeOlderLimiter(1.0f, 0.5f, 1.0f));
    // The release is 1 s here and the harness runs at 48 kHz, which makes 48,000 samples.
    EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), 48000);
}
} // namespace
