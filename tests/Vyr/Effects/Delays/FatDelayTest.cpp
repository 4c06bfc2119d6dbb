// The fat delay: where the four taps land at each Diffusion, a left-only impulse on both sides, the tail that
// covers the longest tap, sync at tempo 0, the clamp when sync goes off, the layouts it leaves alone and
// times carried beyond the line.
#include "Vyr/Effects/Delays/FatDelay.h"

#include "DelayTestSignals.h"
#include "support/EffectKit/EffectHarness.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace
{
using vyr::FatDelay;
using vyr::FatDelayState;
using vyr::test::delays::FirstAbove;
using vyr::test::delays::Impulse;
using vyr::test::effects::EffectHarness;

// Feedback defaults to 0 so that a tap sounds once, and Mix is 1 so that the dry signal is gone
// and the output holds just the taps. The element types are registered before the effect is made.
std::shared_ptr<FatDelay> MakeFatDelay(float seconds, float diffusion, float feedback = 0.0f)
{
    vyr::RegisterEffectElementTypes();
    auto delay = std::make_shared<FatDelay>();
    delay->SetParameter(FatDelay::GetDelayTimeId(), seconds);
    delay->SetParameter(FatDelay::GetDiffusionId(), diffusion);
    delay->SetParameter(FatDelay::GetFeedbackId(), feedback);
    delay->SetParameter(FatDelay::GetMixId(), 1.0f);
    return delay;
}

/** The samples of a channel that are not 0, by position. */
std::map<std::size_t, float> FatTaps(const std::vector<float>& x)
{
    std::map<std::size_t, float> taps;
    // Levels up to 1e-6 count as silence, so rounding noise adds no entry. What remains is
    // compared with exact equality, positions and values alike, so an extra tap fails a case as
    // much as a missing one.
    for (std::size_t n = 0; n < x.size(); ++n)
        if (std::abs(x[n]) > 1e-6f)
            taps[n] = x[n];
    return taps;
}

TEST(FatDelayTest, TapsAtEachDiffusion)
{
    // 10 ms is 480 samples: the base tap at d, the right one at (1 + D) d, the later ones at (2 - D) d and
    // 2 d, faded in fully from D = 0.25.
    struct Case
    {
        float diffusion;
        std::map<std::size_t, float> left;
        std::map<std::size_t, float> right;
    };
    // With d = 480 and D = 0.25 the right base tap is at 1.25 * 480 = 600 and the left later one
    // at 1.75 * 480 = 840. At D = 0 the later taps are faded out. At D = 1 they fall on the base
    // taps, 480 on the left and 960 on the right, and the two ones add up to 2.
    const Case cases[] = {
        {0.0f, {{480, 1.0f}}, {{480, 1.0f}}},
        {0.25f, {{480, 1.0f}, {840, 1.0f}}, {{600, 1.0f}, {960, 1.0f}}},
        {0.5f, {{480, 1.0f}, {720, 1.0f}}, {{720, 1.0f}, {960, 1.0f}}},
        {1.0f, {{480, 2.0f}}, {{960, 2.0f}}},
    };
    for (const Case& c : cases)
    {
        EffectHarness harness(MakeFatDelay(0.01f, c.diffusion), vyr::ChannelLayout::Stereo);
        // 1100 samples reach past the longest tap at 960, and the silent right input shows that
        // the right taps come from the left channel.
        const auto out = harness.Run({Impulse(1100), std::vector<float>(1100, 0.0f)});
        EXPECT_EQ(FatTaps(out[0]), c.left) << "diffusion " << c.diffusion;
        EXPECT_EQ(FatTaps(out[1]), c.right) << "diffusion " << c.diffusion;
    }
}

TEST(FatDelayTest, ALeftOnlyImpulseEchoesOnBothSides)
{
    // At Diffusion 0 both base taps sit at 0.25 * 48000 = 12000, so the two sides must start on
    // the same sample.
    EffectHarness harness(MakeFatDelay(0.25f, 0.0f), vyr::ChannelLayout::Stereo);
    const auto out = harness.Run({Impulse(12100), std::vector<float>(12100, 0.0f)}, 512);
    EXPECT_EQ(FirstAbove(out[0]), 12000u);
    EXPECT_EQ(FirstAbove(out[1]), 12000u);
}

TEST(FatDelayTest, TheTailCoversTheLongestTap)
{
    struct Case
    {
        float seconds;
        float feedback;
        std::int32_t samples;
    };
    // -4.5 / log10(feedback) is the number of repeats until the level has fallen to 10^-4.5, or
    // -90 dB: about 14.95 at 0.5, times a longest tap of 0.5 s gives some 7.47 s. Feedback 0
    // leaves the longest tap alone. At 0.7 the formula would give about 58 s, yet -1 is expected,
    // and at 1 the logarithm is 0 and there is no quotient to use.
    const Case cases[] = {
        {0.25f, 0.5f, static_cast<std::int32_t>(2.0f * 0.25f * -4.5f / std::log10(0.5f) * 48000.0f)},
        {0.5f, 0.0f, 48000},
        {1.0f, 0.7f, -1},
        {0.5f, 1.0f, -1},
    };
    for (const Case& c : cases)
    {
        EffectHarness harness(MakeFatDelay(c.seconds, 1.0f, c.feedback), vyr::ChannelLayout::Stereo);
        EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), c.samples)
            << c.seconds << ", " << c.feedback;
    }
}

TEST(FatDelayTest, SyncFollowsTheTempoAndTempoZeroGivesTenSeconds)
{
    auto delay = MakeFatDelay(0.5f, 1.0f);
    // Sync goes on before the time is set, so the 1.0 is taken as beats; set earlier, it would be
    // seconds and be converted.
    delay->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    delay->SetParameter(FatDelay::GetDelayTimeId(), 1.0f);
    EffectHarness harness(delay, vyr::ChannelLayout::Stereo);
    const std::uint64_t capacity = FatDelay::TapCapacity(48000.0f);
    // TapDelays takes no tempo, so a short render has to hand the context's tempo to the effect
    // first. The same is needed after the tempo changes below.
    harness.Run({std::vector<float>(4, 0.0f)});
    EXPECT_DOUBLE_EQ(delay->TapDelays(1.0f, 1.0f, capacity)[0], static_cast<double>(0.49999997f * 48000.0f));
    harness.Context().tempo = 0.0f;
    harness.Run({std::vector<float>(4, 0.0f)});
    const auto taps = delay->TapDelays(1.0f, 1.0f, capacity);
    EXPECT_EQ(taps[FatDelayState::kLeftBase], 480000.0);
    EXPECT_EQ(taps[FatDelayState::kRightLater], 960000.0) << "the right later tap at twenty seconds";
}

TEST(FatDelayTest, TurningSyncOffAtAFastTempoHoldsTheShortestTime)
{
    auto delay = MakeFatDelay(0.5f, 1.0f);
    EffectHarness harness(delay, vyr::ChannelLayout::Stereo);
    // The render at 300 beats per minute comes before the sync switch, because switching sync off
    // converts with the tempo the effect last saw. 0.041666668 beats * 60 / 300 is about 0.0083 s,
    // which is below the shortest time and is raised to 0.01.
    harness.Context().tempo = 300.0f;
    harness.Run({std::vector<float>(4, 0.0f)});
    delay->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    delay->SetParameter(FatDelay::GetDelayTimeId(), 0.041666668f);
    delay->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
    EXPECT_FLOAT_EQ(delay->GetParameter<float>(FatDelay::GetDelayTimeId()), 0.01f);
}

TEST(FatDelayTest, MonoAndThreeChannelsPassUnchanged)
{
    for (const vyr::ChannelLayout layout : {vyr::ChannelLayout::Mono, vyr::ChannelLayout::Lrc})
    {
        EffectHarness harness(MakeFatDelay(0.001f, 0.5f, 0.5f), layout);
        // The one input vector feeds each channel of the layout. With Mix at 1 a working delay
        // would take the dry impulse away, so exact equality shows that the effect did nothing.
        const auto out = harness.Run({Impulse(300)});
        for (const auto& channel : out)
            EXPECT_EQ(channel, Impulse(300)) << int(layout);
    }
}

TEST(FatDelayTest, TimesCarriedBeyondTheLineKeepEveryTapInside)
{
    auto delay = MakeFatDelay(0.5f, 1.0f, 0.5f);
    EffectHarness harness(delay, vyr::ChannelLayout::Stereo);
    auto& state = harness.LiveState<FatDelayState>();
    const std::uint64_t capacity = state.lines[0].GetCapacity();
    for (const float time : {25.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
        for (const float diffusion : {3.0f, -2.0f})
        {
            // A NaN tap fails here too, since a comparison with NaN is false.
            for (double tap : delay->TapDelays(time, diffusion, capacity))
                EXPECT_LE(tap, static_cast<double>(capacity - 2)) << time;
            // Writing to the live state goes around SetParameter, so the render itself has to
            // limit these values. The state is kept from one combination to the next.
            state.delayTime = time;
            state.diffusion = diffusion;
            const auto out = harness.Run({std::vector<float>(128, 0.5f)});
            for (float x : out[0])
                ASSERT_TRUE(std::isfinite(x));
            for (const auto& line : state.lines)
                EXPECT_LE(line.GetLength(), line.GetCapacity());
        }
}
} // namespace
