// The stereo delay: the echo a whole line length after its input, every layout's grouping (and the layouts
// it leaves alone), the tails and their endless cases, the sync round trip, legacy "WetMix", generic ids,
// and times carried beyond the line.
#include "Vyr/Effects/Delays/StereoDelay.h"

#include "DelayTestSignals.h"
#include "support/EffectKit/EffectHarness.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using vyr::StereoDelay;
using vyr::StereoDelayState;
using vyr::test::delays::FirstAbove;
using vyr::test::delays::Impulse;
using vyr::test::effects::EffectHarness;

std::shared_ptr<StereoDelay> MakeStereoDelay(float left, float right, float feedback = 0.0f, float mix = 1.0f)
{
    vyr::RegisterEffectElementTypes();
    auto delay = std::make_shared<StereoDelay>();
    delay->SetParameter(StereoDelay::GetLeftDelayTimeId(), left);
    delay->SetParameter(StereoDelay::GetRightDelayTimeId(), right);
    delay->SetParameter(StereoDelay::GetFeedbackId(), feedback);
    delay->SetParameter(StereoDelay::GetMixId(), mix);
    return delay;
}

TEST(StereoDelayTest, ALeftImpulseComesOutOnTheLeftAWholeLineLater)
{
    EffectHarness harness(MakeStereoDelay(0.5f, 0.1f), vyr::ChannelLayout::Stereo, 44100.0f);
    const auto out = harness.Run({Impulse(23000), std::vector<float>(23000, 0.0f)}, 512);
    EXPECT_EQ(FirstAbove(out[0]), 22052u) << "floor(22050) + 2";
    EXPECT_FLOAT_EQ(out[0][22052], 1.0f);
    EXPECT_EQ(FirstAbove(out[1]), out[1].size()) << "nothing on the right";
}

TEST(StereoDelayTest, EveryLayoutGroupsItsChannels)
{
    // Left echo after 50 samples (1 ms), right after 98 (2 ms), Mix 1: an impulse on every channel shows
    // which line each output hears, and with what weight.
    struct Case
    {
        vyr::ChannelLayout layout;
        // Per channel: the gain at the left echo and at the right echo; -1 marks an untouched channel.
        std::vector<std::pair<float, float>> expected;
    };
    const std::pair<float, float> untouched{-1.0f, -1.0f};
    const Case cases[] = {
        {vyr::ChannelLayout::Mono, {{0.5f, 0.5f}}},
        {vyr::ChannelLayout::Stereo, {{1.0f, 0.0f}, {0.0f, 1.0f}}},
        {vyr::ChannelLayout::Quad, {{1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}},
        // Each line hears its two sides and half the centre, halved: 1.25 for all-ones input.
        {vyr::ChannelLayout::Surround51,
         {{1.25f, 0.0f}, {0.0f, 1.25f}, {0.625f, 0.625f}, untouched, {1.25f, 0.0f}, {0.0f, 1.25f}}},
        {vyr::ChannelLayout::Surround61,
         {{1.5f, 0.0f}, {0.0f, 1.5f}, {0.75f, 0.75f}, untouched, {1.5f, 0.0f}, {0.0f, 1.5f}, {0.75f, 0.75f}}},
        // The right line hears the centre after the left echo went into it: at Mix 1 that is 0 at the
        // impulse, so it hears three quarters.
        {vyr::ChannelLayout::Surround71,
         {{1.0f, 0.0f},
          {0.0f, 0.75f},
          {0.5f, 0.375f},
          untouched,
          {1.0f, 0.0f},
          {0.0f, 0.75f},
          {1.0f, 0.0f},
          {0.0f, 0.75f}}},
        {vyr::ChannelLayout::Lrc, {untouched, untouched, untouched}},
        {vyr::ChannelLayout::Surround50, {untouched, untouched, untouched, untouched, untouched}},
    };
    for (const Case& c : cases)
    {
        EffectHarness harness(MakeStereoDelay(0.001f, 0.002f), c.layout);
        const auto out = harness.Run({Impulse(200)});
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t k = 0; k < out.size(); ++k)
        {
            if (c.expected[k].first < 0.0f)
            {
                EXPECT_EQ(out[k], Impulse(200)) << "layout " << int(c.layout) << ", channel " << k;
                continue;
            }
            EXPECT_NEAR(out[k][50], c.expected[k].first, 1e-6f)
                << "layout " << int(c.layout) << ", channel " << k;
            EXPECT_NEAR(out[k][98], c.expected[k].second, 1e-6f)
                << "layout " << int(c.layout) << ", channel " << k;
        }
    }
}

TEST(StereoDelayTest, TwelveChannelsLeaveTheirOtherChannelsAlone)
{
    EffectHarness harness(MakeStereoDelay(0.001f, 0.002f), vyr::ChannelLayout::Surround12);
    const auto out = harness.Run({Impulse(200)});
    for (const std::size_t k : {3u, 4u, 7u, 10u, 11u})
        EXPECT_EQ(out[k], Impulse(200)) << "channel " << k;
    EXPECT_NEAR(out[0][50], 1.0f, 1e-6f);
    EXPECT_NEAR(out[9][98], 0.75f, 1e-6f);
}

TEST(StereoDelayTest, TailsFollowTheLongerTimeAndTheFeedback)
{
    struct Case
    {
        float feedback;
        float left;
        std::int32_t samples;
    };
    const Case cases[] = {
        {0.0f, 0.8f, 38400},
        {0.1f, 0.8f, static_cast<std::int32_t>(0.8f * -4.5f / std::log10(0.1f) * 48000.0f)},
        {0.5f, 0.8f, -1}, // 11.96 s: beyond ten seconds
        {0.5f, 0.1f, static_cast<std::int32_t>(0.1f * -4.5f / std::log10(0.5f) * 48000.0f)},
        {1.0f, 0.8f, -1},
        {0.0f, 25.0f, 1200000}, // modulated past the range: what the line can hold is longer still
    };
    for (const Case& c : cases)
    {
        EffectHarness harness(MakeStereoDelay(c.left, 0.1f, c.feedback), vyr::ChannelLayout::Stereo);
        EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), c.samples)
            << c.feedback << ", " << c.left;
    }
}

TEST(StereoDelayTest, SyncConvertsBothTimesAndBack)
{
    auto delay = MakeStereoDelay(0.8f, 0.1f);
    delay->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    EXPECT_FLOAT_EQ(delay->GetParameter<float>(StereoDelay::GetLeftDelayTimeId()), 1.5f);
    EXPECT_FLOAT_EQ(delay->GetParameter<float>(StereoDelay::GetRightDelayTimeId()), 0.1875f);
    delay->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
    EXPECT_NEAR(delay->GetParameter<float>(StereoDelay::GetLeftDelayTimeId()), 0.75f, 1e-6f);
    EXPECT_NEAR(delay->GetParameter<float>(StereoDelay::GetRightDelayTimeId()), 0.09375f, 1e-6f);
}

TEST(StereoDelayTest, LegacyWetMixAndGenericIds)
{
    using vyr::test::delays::LoadFromDocument;
    auto legacy = LoadFromDocument("StereoDelay", "WetMix=\"40\"", vyr::DocumentFormat::legacy);
    ASSERT_NE(legacy, nullptr);
    EXPECT_FLOAT_EQ(legacy->GetParameter<float>(StereoDelay::GetMixId()), 0.4f);
    auto absent = LoadFromDocument("StereoDelay", "Mix=\"0.2\"", vyr::DocumentFormat::legacy);
    EXPECT_FLOAT_EQ(absent->GetParameter<float>(StereoDelay::GetMixId()), 1.0f);
    auto current = LoadFromDocument("StereoDelay", "Mix=\"0.2\" WetMix=\"40\"", vyr::DocumentFormat::current);
    EXPECT_FLOAT_EQ(current->GetParameter<float>(StereoDelay::GetMixId()), 0.2f);

    const auto generic = vyr::Element::GetGenericIds();
    EXPECT_EQ(legacy->ResolveParameterId(generic.GetId(0)), StereoDelay::GetLeftDelayTimeId());
    EXPECT_EQ(legacy->ResolveParameterId(generic.GetId(1)), StereoDelay::GetRightDelayTimeId());
    EXPECT_EQ(legacy->ResolveParameterId(generic.GetId(4)), StereoDelay::GetMixId());
    EXPECT_EQ(legacy->ResolveParameterId(generic.GetId(5)), generic.GetId(5));
}

TEST(StereoDelayTest, TimesCarriedBeyondTheLineStayInsideIt)
{
    EffectHarness harness(MakeStereoDelay(0.5f, 0.5f, 0.5f), vyr::ChannelLayout::Stereo);
    auto& state = harness.LiveState<StereoDelayState>();
    for (const float time :
         {25.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        state.leftDelayTime = time;
        state.rightDelayTime = time;
        const auto out = harness.Run({std::vector<float>(256, 0.5f)});
        for (const auto& channel : out)
            for (float x : channel)
                ASSERT_TRUE(std::isfinite(x)) << time;
        for (const auto& line : state.lines)
            EXPECT_LE(line.GetLength(), line.GetCapacity()) << time;
    }
}
} // namespace
