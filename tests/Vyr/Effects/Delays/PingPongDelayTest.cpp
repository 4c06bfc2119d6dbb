// The ping-pong delay: the stereo echo train, Spread's placement and the quad paths in both directions, the
// channels eight and twelve leave alone, legacy loading without "Spread", the tails, and a bus wider than the
// line made at preparation.
#include "Vyr/Effects/Delays/PingPongDelay.h"

#include "DelayTestSignals.h"
#include "support/EffectKit/EffectHarness.h"

#include <gtest/gtest.h>

namespace
{
using vyr::PingPongDelay;
using vyr::PingPongDelayState;
using vyr::test::delays::FirstAbove;
using vyr::test::delays::Impulse;
using vyr::test::effects::EffectHarness;

// Mix defaults to 1, so an output sample is echo alone and a channel that keeps its dry impulse is
// one the effect did not process.
std::shared_ptr<PingPongDelay> MakePingPong(float seconds, float feedback, float spread, float mix = 1.0f)
{
    vyr::RegisterEffectElementTypes();
    auto delay = std::make_shared<PingPongDelay>();
    delay->SetParameter(PingPongDelay::GetDelayTimeId(), seconds);
    delay->SetParameter(PingPongDelay::GetFeedbackId(), feedback);
    delay->SetParameter(PingPongDelay::GetSpreadId(), spread);
    delay->SetParameter(PingPongDelay::GetMixId(), mix);
    return delay;
}

constexpr std::size_t kPingPongLength = 482; // 0.01 s at 48 kHz: floor(480) + 2

TEST(PingPongDelayTest, StereoEchoesAlternateAndHalve)
{
    // Spread -1 puts the whole input into the left line. Each crossing takes one line length and
    // multiplies by the feedback: 1 at 482 on the left, 0.5 at 964 on the right, 0.25 at 1446 on
    // the left again.
    EffectHarness harness(MakePingPong(0.01f, 0.5f, -1.0f), vyr::ChannelLayout::Stereo);
    const auto out = harness.Run({Impulse(2000), std::vector<float>(2000, 0.0f)});
    EXPECT_FLOAT_EQ(out[0][kPingPongLength], 1.0f);
    EXPECT_FLOAT_EQ(out[1][2 * kPingPongLength], 0.5f);
    EXPECT_FLOAT_EQ(out[0][3 * kPingPongLength], 0.25f);
    EXPECT_EQ(FirstAbove(out[1]), 2 * kPingPongLength) << "the first echo only on the left";

    EffectHarness right(MakePingPong(0.01f, 0.5f, 1.0f), vyr::ChannelLayout::Stereo);
    const auto flipped = right.Run({Impulse(600), std::vector<float>(600, 0.0f)});
    EXPECT_FLOAT_EQ(flipped[1][kPingPongLength], 1.0f) << "Spread 1: the first echo on the right";

    // Spread 0 gives each line half of the input, so both sides start at 0.5 and stay equal sample
    // for sample.
    EffectHarness centred(MakePingPong(0.01f, 0.5f, 0.0f), vyr::ChannelLayout::Stereo);
    const auto both = centred.Run({Impulse(1500), std::vector<float>(1500, 0.0f)});
    EXPECT_EQ(both[0], both[1]) << "Spread 0: two identical trains";
    EXPECT_FLOAT_EQ(both[0][kPingPongLength], 0.5f);
}

TEST(PingPongDelayTest, QuadEchoesTravelTheCycleSpreadPoints)
{
    struct Case
    {
        float spread;
        // The channel on which each successive echo appears. The fifth entry repeats the first,
        // which shows the cycle closing after four steps.
        std::vector<std::size_t> path;
    };
    // Spread -1 feeds line 0, Spread 1 line 1; the sign sets the direction.
    const Case cases[] = {{-1.0f, {0, 2, 3, 1, 0}}, {1.0f, {1, 3, 2, 0, 1}}};
    for (const Case& c : cases)
    {
        EffectHarness harness(MakePingPong(0.01f, 1.0f, c.spread), vyr::ChannelLayout::Quad);
        // Four channels with a one on each add up to 4, and a feedback of 1 keeps that level all
        // the way round. Six line lengths hold the five echoes checked.
        const auto out = harness.Run({Impulse(6 * kPingPongLength)});
        for (std::size_t step = 0; step < c.path.size(); ++step)
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(out[k][(step + 1) * kPingPongLength], k == c.path[step] ? 4.0f : 0.0f)
                    << "spread " << c.spread << ", echo " << step << ", channel " << k;
    }
}

TEST(PingPongDelayTest, QuadSpreadPlacesTheInput)
{
    struct Case
    {
        float spread;
        float gains[4];
    };
    // What Spread does not point at is shared equally: (1 - 0.5) / 4 = 0.125 for each channel, and
    // the pointed one gets 0.5 more, 0.625. The sign picks channel 1 or channel 0, and the four
    // gains add up to 1.
    const Case cases[] = {{0.5f, {0.125f, 0.625f, 0.125f, 0.125f}},
                          {-0.5f, {0.625f, 0.125f, 0.125f, 0.125f}}};
    for (const Case& c : cases)
    {
        EffectHarness harness(MakePingPong(0.01f, 0.0f, c.spread), vyr::ChannelLayout::Quad);
        // One sample more than the line length is just enough to hold the first echo at index 482.
        const auto out = harness.Run({Impulse(kPingPongLength + 1)});
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(out[k][kPingPongLength], 4.0f * c.gains[k]) << c.spread << ", channel " << k;
    }
}

TEST(PingPongDelayTest, EightAndTwelveChannelsLeaveTheirOthersAlone)
{
    EffectHarness eight(MakePingPong(0.01f, 0.5f, 0.0f), vyr::ChannelLayout::Surround71);
    // At Mix 1 a processed channel loses its dry impulse, so exact equality shows that a channel
    // was skipped. The check on channel 7 makes sure that the effect is running at all.
    const auto out = eight.Run({Impulse(3 * kPingPongLength)});
    EXPECT_EQ(out[3], Impulse(3 * kPingPongLength)) << "channel 3 is never changed";
    EXPECT_GT(std::abs(out[7][kPingPongLength]), 0.1f);

    EffectHarness twelve(MakePingPong(0.01f, 0.5f, 0.0f), vyr::ChannelLayout::Surround12);
    const auto wide = twelve.Run({Impulse(3 * kPingPongLength)});
    // The skipped channels of the twelve-channel layout; channel 9 below stands for the ones that
    // do carry echoes.
    for (const std::size_t k : {3u, 4u, 7u, 10u, 11u})
        EXPECT_EQ(wide[k], Impulse(3 * kPingPongLength)) << "channel " << k;
    EXPECT_GT(std::abs(wide[9][kPingPongLength]), 0.1f);
}

TEST(PingPongDelayTest, LegacyLoadWithoutSpreadCentres)
{
    using vyr::test::delays::LoadFromDocument;
    // The legacy names are mapped on loading: WetMix is a percentage, so 50 becomes a Mix of 0.5,
    // and Filter becomes the cutoff with its value kept.
    auto legacy =
        LoadFromDocument("PingPongDelay", "WetMix=\"50\" Filter=\"-0.4\"", vyr::DocumentFormat::legacy);
    ASSERT_NE(legacy, nullptr);
    EXPECT_FLOAT_EQ(legacy->GetParameter<float>(PingPongDelay::GetSpreadId()), 0.0f) << "not the default -1";
    EXPECT_FLOAT_EQ(legacy->GetParameter<float>(PingPongDelay::GetMixId()), 0.5f);
    EXPECT_FLOAT_EQ(legacy->GetParameter<float>(PingPongDelay::GetCutoffId()), -0.4f);
    // When the attribute is present its value wins over the centring.
    auto spread = LoadFromDocument("PingPongDelay", "Spread=\"0.3\"", vyr::DocumentFormat::legacy);
    EXPECT_FLOAT_EQ(spread->GetParameter<float>(PingPongDelay::GetSpreadId()), 0.3f);
}

TEST(PingPongDelayTest, Tails)
{
    // The repeats needed to fall to 10^-4.5 times the delay: at 0.5 about 14.95 * 0.1 s, or 1.49
    // s. Feedback 0 leaves one delay of 4800 samples. At 1 the echoes do not fade, the logarithm
    // is 0, and -1 is reported.
    const std::pair<float, std::int32_t> cases[] = {
        {0.5f, static_cast<std::int32_t>(0.1f * -4.5f / std::log10(0.5f) * 48000.0f)},
        {0.0f, static_cast<std::int32_t>(0.1f * 48000.0f)},
        {1.0f, -1}};
    for (const auto& [feedback, samples] : cases)
    {
        EffectHarness harness(MakePingPong(0.1f, feedback, 0.0f), vyr::ChannelLayout::Stereo);
        EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), samples) << feedback;
    }
}

TEST(PingPongDelayTest, ABusWiderThanTheLineIsPlayedAsTheChannelsBothHave)
{
    EffectHarness harness(MakePingPong(0.01f, 0.5f, 0.0f), vyr::ChannelLayout::Stereo);
    auto& state = harness.LiveState<PingPongDelayState>();
    // As if prepared for a mono bus: one ring.
    std::vector<float> ring(state.line.GetCapacity());
    // The line now plays from this local buffer, so the vector has to outlive the render below.
    // Its size is the line's own capacity, so the delay still fits.
    state.line.Attach(ring.data(), ring.size(), 1);
    state.line.GetFilter().SetSampleRate(48000.0f);
    // With a single ring there is nothing to alternate with and Spread does not split the input,
    // so the first echo has the full 1.0 where a stereo line at Spread 0 would give half of each
    // input to either side.
    const auto out = harness.Run({Impulse(1000), Impulse(1000)});
    EXPECT_FLOAT_EQ(out[0][kPingPongLength], 1.0f) << "a plain feedback delay on channel 0";
    EXPECT_FLOAT_EQ(out[0][2 * kPingPongLength], 0.5f);
    EXPECT_EQ(out[1], Impulse(1000)) << "the channel the line lacks passes unchanged";
}
} // namespace
