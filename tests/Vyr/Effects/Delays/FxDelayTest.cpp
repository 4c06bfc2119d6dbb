// The FX delay: the echo a whole line length after its input, the clipping amount and BypassDrive, the quad
// pan gains and the input scaling, and the sync conversions of the delay time and of Speed, 0 included.
#include "Vyr/Effects/Delays/FxDelay.h"

#include "DelayTestSignals.h"
#include "Vyr/DSP/SurroundPanGains.h"
#include "support/EffectKit/EffectHarness.h"

#include <gtest/gtest.h>

namespace
{
using vyr::FxDelay;
using vyr::FxDelayState;
using vyr::test::delays::FirstAbove;
using vyr::test::delays::Impulse;
using vyr::test::effects::EffectHarness;

// The default cutoff of 0 also means no clipping, as DriveFor(0) is 0, and Mix 1 leaves just the
// echo. Tests that need a still LFO pass a speed of 0.
std::shared_ptr<FxDelay> MakeFxDelay(float seconds, float cutoff = 0.0f, float speed = 0.5f)
{
    vyr::RegisterEffectElementTypes();
    auto delay = std::make_shared<FxDelay>();
    delay->SetParameter(FxDelay::GetDelayTimeId(), seconds);
    delay->SetParameter(FxDelay::GetCutoffId(), cutoff);
    delay->SetParameter(FxDelay::GetSpeedId(), speed);
    delay->SetParameter(FxDelay::GetMixId(), 1.0f);
    return delay;
}

TEST(FxDelayTest, TheEchoLandsAfterTheWholeLine)
{
    EffectHarness mono(MakeFxDelay(0.25f), vyr::ChannelLayout::Mono);
    const std::vector<float> out = mono.RunMono(Impulse(12100), 512);
    EXPECT_EQ(FirstAbove(out), 12002u) << "floor(12000) + 2, not the fractional delay";
    EXPECT_FLOAT_EQ(out[12002], 1.0f);

    EffectHarness stereo(MakeFxDelay(0.25f), vyr::ChannelLayout::Stereo);
    const auto both = stereo.Run({Impulse(12100), Impulse(12100)}, 512);
    // The pan sets how the echo is shared between the sides, so the earlier of the two hits is
    // taken.
    EXPECT_EQ(std::min(FirstAbove(both[0]), FirstAbove(both[1])), 12002u);
    // At 0.5 Hz the LFO has moved an eighth of a cycle by sample 12002, so the sides need not be
    // equal and their sum is checked instead.
    EXPECT_FLOAT_EQ(both[0][12002] + both[1][12002], 2.0f) << "the sum of both inputs, split by the pan";
}

TEST(FxDelayTest, ClippingGrowsWithTheCutoffsDistanceAndBypassDriveSwitchesItOff)
{
    EXPECT_FLOAT_EQ(FxDelay::DriveFor(0.0f), 0.0f);
    EXPECT_NEAR(FxDelay::DriveFor(1.0f), 38.0f, 1e-3f);
    EXPECT_NEAR(FxDelay::DriveFor(-1.0f), 38.0f, 1e-3f);
    // The amount grows faster than the distance: half the cutoff gives about 4.1, not half of 38.
    EXPECT_NEAR(FxDelay::DriveFor(0.5f), 4.0929f, 1e-3f);
    for (const bool bypass : {false, true})
    {
        auto delay = MakeFxDelay(0.001f, 1.0f);
        delay->SetParameter(FxDelay::GetBypassDriveId(), bypass);
        EffectHarness harness(delay, vyr::ChannelLayout::Mono);
        const std::vector<float> out = harness.RunMono(std::vector<float>(100, 0.5f));
        // The line is 48 + 2 samples long, so sample 50 is the first echo. The curve (1 + k) x /
        // (1 + k |x|) with k = 38 and x = 0.5 gives 19.5 / 20 = 0.975; with the drive bypassed the
        // 0.5 comes back as it went in.
        EXPECT_NEAR(out[50], bypass ? 0.5f : 0.975f, 1e-5f) << "bypass " << bypass;
    }
}

TEST(FxDelayTest, QuadPansTheScaledSumAtTheLfosPosition)
{
    // Speed 0: the LFO stands at phase 0, straight ahead.
    EffectHarness harness(MakeFxDelay(0.001f, 0.0f, 0.0f), vyr::ChannelLayout::Quad);
    // The impulse enters on four channels, so the sum is 4, and scaling by 1 / sqrt(4) leaves 2
    // for the pan to spread.
    const auto out = harness.Run({Impulse(100)});
    float gains[vyr::kMaxSurroundSpeakers] = {};
    vyr::GetSurroundPanGains(vyr::ChannelLayout::Quad, gains, 0.0f);
    // Guards the loop below: with gains of 0 it would accept a silent output.
    EXPECT_NEAR(gains[0], 0.70710677f, 1e-6f);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(out[k][50], 2.0f * gains[k], 1e-5f) << "four ones scaled by 1/sqrt(4), channel " << k;
}

TEST(FxDelayTest, SyncConvertsTimeAndSpeed)
{
    auto delay = MakeFxDelay(1.0f, 0.0f, 0.5f);
    // Switching sync on converts both values to beats at 120 beats per minute. A 0.5 Hz cycle
    // lasts 2 s, which is 4 beats, and a delay of 1 s is 2 beats.
    delay->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    EXPECT_FLOAT_EQ(delay->GetParameter<float>(FxDelay::GetSpeedId()), 4.0f) << "0.5 Hz at 120: 1/1";
    EXPECT_FLOAT_EQ(delay->GetParameter<float>(FxDelay::GetDelayTimeId()), 2.0f);
    EXPECT_NEAR(delay->LfoFrequency(2.0f), 1.0000001f, 1e-6f);
    EXPECT_EQ(vyr::dsp::LFOHelper::IncrementFor(delay->LfoFrequency(0.0f), 48000.0f), 0u)
        << "a cycle of 0 beats stands still";
    // The way back goes through rounded factors, so the values return to within 1e-6 and not
    // exactly.
    delay->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
    EXPECT_NEAR(delay->GetParameter<float>(FxDelay::GetSpeedId()), 0.50000006f, 1e-6f);
    EXPECT_NEAR(delay->GetParameter<float>(FxDelay::GetDelayTimeId()), 1.0f, 1e-6f);

    // 0 Hz has no finite cycle length, so the conversion ends at 128 beats.
    auto still = MakeFxDelay(1.0f, 0.0f, 0.0f);
    still->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    EXPECT_FLOAT_EQ(still->GetParameter<float>(FxDelay::GetSpeedId()), 128.0f);
}

TEST(FxDelayTest, ASyncedSpeedOfZeroHoldsThePan)
{
    auto delay = MakeFxDelay(0.001f, 0.0f, 0.0f);
    delay->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    // Set after sync is on, so it means a cycle of 0 beats; a speed of 0 set before would have
    // been converted to 128. The phase must then stay exactly 0 through the render.
    delay->SetParameter(FxDelay::GetSpeedId(), 0.0f);
    EffectHarness harness(delay, vyr::ChannelLayout::Stereo);
    harness.Run({std::vector<float>(1000, 0.1f)});
    EXPECT_EQ(harness.LiveState<FxDelayState>().lfo.phase, 0u);
}
} // namespace
