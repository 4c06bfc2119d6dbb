// The lookahead maximizers: the window at 44.1 and 48 kHz and the delay it gives, the lift below the
// threshold, the soft knee's continuity, the slew limit, the release blend's ends, the tail and the idle
// feeds, a lookahead modulated past its range, and Velmar: the maximizer's output under its own type, its
// generic table and no factory entry.
#include "support/EffectKit/EffectHarness.h"

#include "Vyr/DSP/MeterFifo.h"
#include "Vyr/Effects/Dynamics/Maximizer.h"
#include "Vyr/Effects/Dynamics/Velmar.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Utils/LevelMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using vyr::LookaheadMaximizerState;
using vyr::Maximizer;
using vyr::MaximizerIds;
using vyr::MeterFifo;
using vyr::Velmar;
using vyr::test::effects::DrainMeter;
using vyr::test::effects::EffectHarness;

// Checks the lookahead maximizer through its output, its two meter feeds and its live state. A
// test picks settings by enumerator, builds the effect with the template below, attaches meters if
// it needs them and only then hands it to the harness. Output is compared with the input one
// window earlier, while the gain feed shows the processed level sample by sample. The same
// template builds Velmar, so both types can be run on equal settings and compared.
enum MaximizerSetting
{
    // The enumerators index the table that GetIds returns, for both types, so their order has to
    // match that table; a swapped pair would set the wrong parameter without an error.
    kMaxThreshold,
    kMaxAttack,
    kMaxLookahead,
    kMaxRelease,
    kMaxCeiling,
    kMaxKnee,
    kMaxBlend,
    kMaxSlew
};

template <class Type>
std::shared_ptr<Type> MakeMaximizing(std::initializer_list<std::pair<MaximizerSetting, float>> settings = {})
{
    vyr::RegisterEffectElementTypes();
    auto effect = std::make_shared<Type>();
    // Settings that are not listed keep their defaults. The tests rely on these: threshold -6 dB,
    // ceiling -0.1 dB and a lookahead of 2 ms.
    for (const auto& [which, value] : settings)
        effect->SetParameter(Type::GetIds()[which], value);
    return effect;
}

TEST(MaximizerTest, TheWindowIsTheEvenLookaheadInSamples)
{
    struct Case
    {
        float lookahead;
        float rate;
        std::int32_t window;
    };
    // 2 ms at 44.1 kHz is 88.2 samples and gives 88; 1.5 ms is 66.15 and gives 66. The last two
    // cases lie outside the range: 50 ms is held at 20 ms, or 960 samples, and -3 ms at 1 ms, or
    // 48.
    for (const Case& c : {Case{2.0f, 44100.0f, 88}, Case{2.0f, 48000.0f, 96}, Case{1.5f, 44100.0f, 66},
                          Case{20.0f, 48000.0f, 960}, Case{50.0f, 48000.0f, 960}, Case{-3.0f, 48000.0f, 48}})
        EXPECT_EQ(LookaheadMaximizerState::WindowFor(c.lookahead, c.rate), c.window)
            << c.lookahead << " ms at " << c.rate;
}

TEST(MaximizerTest, AQuietSignalLeavesTheWindowLateLiftedByCeilingMinusThreshold)
{
    for (const float rate : {44100.0f, 48000.0f})
    {
        EffectHarness harness(MakeMaximizing<Maximizer>(), vyr::ChannelLayout::Stereo, rate);
        const std::size_t window = rate == 48000.0f ? 96 : 88;
        std::vector<float> in(4000);
        for (std::size_t n = 0; n < in.size(); ++n)
            in[n] = 0.01f * std::sin(0.02f * static_cast<float>(n));
        const std::vector<float> out = harness.RunMono(in, 32);
        // 5.9 dB, a factor of about 1.97. The input peaks at -40 dB, far below the threshold, so
        // it gets the full lift with no reduction.
        const float lift = vyr::DecibelsToGain(-0.1f + 6.0f);
        for (std::size_t n = 0; n < window; ++n)
            ASSERT_EQ(out[n], 0.0f) << n;
        // The second window is left unchecked; the lifted signal is compared only from twice the
        // window on.
        for (std::size_t n = 2 * window; n < out.size(); ++n)
            ASSERT_NEAR(out[n], in[n - window] * lift, 2e-6f) << rate << " at " << n;
    }
}

TEST(MaximizerTest, TheSoftKneeMeetsTheHardCurveAtItsEnds)
{
    // A steady level's processed value is the curve's output less threshold and ceiling.
    const auto processed = [](float knee, float levelDb)
    {
        auto effect = MakeMaximizing<Maximizer>({{kMaxKnee, knee}});
        auto level = std::make_shared<MeterFifo>();
        auto gain = std::make_shared<MeterFifo>();
        effect->AttachMeters(level, gain);
        EffectHarness harness(effect);
        harness.RunMono(std::vector<float>(4000, vyr::DecibelsToGain(levelDb)), 32);
        // The feed holds the processed level minus the threshold and minus the ceiling, so both
        // are added back: a reading of 0.1 dB means a processed level of -6 dB.
        return DrainMeter(*gain).back() + (-6.0f - 0.1f);
    };
    // A knee of 3 reaches 3 dB to either side of the threshold, from -9 to -3 dB. These four
    // levels lie outside it, where the soft and hard curves have to agree.
    for (const float level : {-12.0f, -9.5f, -2.5f, 0.0f})
        EXPECT_NEAR(processed(3.0f, level), processed(0.0f, level), 1e-3f) << level;
    EXPECT_NEAR(processed(3.0f, -9.0f), -6.0f, 1e-3f) << "the knee starts on the threshold";
    EXPECT_NEAR(processed(3.0f, -3.0f), -3.0f, 1e-3f) << "and ends on the level";
    EXPECT_NEAR(processed(3.0f, -6.0f), -6.0f + 0.75f, 1e-3f)
        << "(3)^2 / 4 / 3 above the threshold in its middle";
}

TEST(MaximizerTest, TheSlewRateLimitsHowFastTheLevelFalls)
{
    for (const float slew : {20.0f, 0.0f})
    {
        auto effect = MakeMaximizing<Maximizer>({{kMaxSlew, slew}});
        EffectHarness harness(effect);
        harness.RunMono(std::vector<float>(2000, 1.0f), 32);
        auto& state = harness.LiveState<LookaheadMaximizerState>();
        const float before = state.GetSlewValue();
        // -80 dB lies far below the threshold, but the slewed value stops at -6 dB. In 480 samples
        // the limited fall covers 5 dB, still short of that floor, so the limit alone sets the
        // result; a run of 576 samples or more would no longer tell the two settings apart.
        harness.RunMono(std::vector<float>(480, 0.0001f), 32);
        const float fall = before - state.GetSlewValue();
        if (slew > 0.0f)
            EXPECT_NEAR(fall, 480.0f * 10.0f / (20.0f * 48.0f), 1e-2f) << "10 dB per 20 ms";
        else
            EXPECT_NEAR(fall, 6.0f, 1e-2f) << "at once, from 0 dB down to the threshold";
    }
}

TEST(MaximizerTest, TheReleaseBlendChoosesBetweenTheFastAndTheSlowRelease)
{
    // After a loud passage the processed level falls back: at blend 0 with the fast release, at blend 1 a
    // hundred times more slowly.
    const auto after = [](float blend)
    {
        // The slew limit is switched off so that the release alone shapes the fall.
        auto effect = MakeMaximizing<Maximizer>({{kMaxBlend, blend}, {kMaxSlew, 0.0f}, {kMaxRelease, 1.0f}});
        auto level = std::make_shared<MeterFifo>();
        auto gain = std::make_shared<MeterFifo>();
        effect->AttachMeters(level, gain);
        EffectHarness harness(effect);
        std::vector<float> in(6000, 0.001f);
        std::fill(in.begin(), in.begin() + 3000, 1.0f);
        harness.RunMono(in, 32);
        // The feed has one reading per sample, so the checks below can use sample positions as
        // indices.
        return DrainMeter(*gain);
    };
    const std::vector<float> fast = after(0.0f);
    const std::vector<float> slow = after(1.0f);
    // The processed level is 6.1 dB over the loud passage and 0.1 dB once the level lies below the
    // threshold. 1 ms release: two thirds of the 6 dB fall in 48 samples once the window has passed (96), the
    // slow release in 4,800.
    EXPECT_NEAR(fast[3000 + 95 + 48], 6.1f - 4.0f, 0.2f);
    EXPECT_NEAR(fast[5999], 0.1f, 1e-3f) << "settled on the threshold";
    EXPECT_NEAR(slow[3000 + 95 + 48], 6.1f, 0.1f);
    // After the window about 2,904 samples remain. With two thirds of the distance going in 4,800
    // samples, 6 × (1/3)^0.605 leaves about 3.1 dB, a reading near 3.2, inside the band from 2.5
    // to 4.
    EXPECT_GT(slow[5999], 2.5f) << "still high after 3,000 samples";
    EXPECT_LT(slow[5999], 4.0f);
}

TEST(MaximizerTest, TheTailIsOneSecondAndTheIdleFeedsOnlyTheMaximizers)
{
    auto maximizer = MakeMaximizing<Maximizer>();
    auto velmar = MakeMaximizing<Velmar>();
    std::vector<std::shared_ptr<MeterFifo>> feeds;
    // The casts give the list one element type, the common base. The order matters: feeds 0 and 1
    // are the maximizer's level and gain, 2 and 3 Velmar's.
    for (vyr::LookaheadMaximizer* effect : {static_cast<vyr::LookaheadMaximizer*>(maximizer.get()),
                                            static_cast<vyr::LookaheadMaximizer*>(velmar.get())})
    {
        feeds.push_back(std::make_shared<MeterFifo>());
        feeds.push_back(std::make_shared<MeterFifo>());
        effect->AttachMeters(feeds[feeds.size() - 2], feeds.back());
    }
    EffectHarness first(maximizer);
    EffectHarness second(velmar);
    EXPECT_EQ(first.Effect().GetTailLength(first.Context()), 48000);
    EXPECT_EQ(second.Effect().GetTailLength(second.Context()), 48000);
    first.RunSilence(64);
    second.RunSilence(64);
    ASSERT_TRUE(first.Effect().IsAsleep());
    // While asleep the maximizer still writes one reading per sample, a floor of -400 dB for the
    // level and 0 dB for the gain; Velmar leaves its feeds empty.
    EXPECT_EQ(DrainMeter(*feeds[0]), std::vector<float>(64, -400.0f));
    EXPECT_EQ(DrainMeter(*feeds[1]), std::vector<float>(64, 0.0f));
    EXPECT_TRUE(DrainMeter(*feeds[2]).empty());
    EXPECT_TRUE(DrainMeter(*feeds[3]).empty());
}

TEST(MaximizerTest, ALookaheadModulatedPastItsRangeIsHeldAtTwentyMilliseconds)
{
    auto effect = MakeMaximizing<Maximizer>();
    EffectHarness harness(effect);
    // Set in the live state, past the parameter's own range. Unheld, 400 ms would be a window of
    // 19,200 samples, longer than the whole input.
    harness.LiveState<LookaheadMaximizerState>().settings.lookahead = 400.0f;
    std::vector<float> in(3000);
    for (std::size_t n = 0; n < in.size(); ++n)
        in[n] = 0.01f * std::sin(0.02f * static_cast<float>(n));
    const std::vector<float> out = harness.RunMono(in, 32);
    EXPECT_EQ(harness.LiveState<LookaheadMaximizerState>().GetWindow(), 960);
    const float lift = vyr::DecibelsToGain(5.9f);
    // Starts past twice the held window, 1,920 samples, as in the quiet-signal test.
    for (std::size_t n = 2000; n < out.size(); ++n)
        ASSERT_NEAR(out[n], in[n - 960] * lift, 2e-6f) << n;
}

TEST(MaximizerTest, VelmarIsTheMaximizerUnderItsOwnTypeAndTable)
{
    std::mt19937 random(5);
    // Peaks of up to twice full scale against a threshold of -18 dB keep the reduction at work, so
    // the comparison covers more than the plain lift. The fixed seed gives the same input on each
    // run.
    std::uniform_real_distribution<float> uniform(-2.0f, 2.0f);
    std::vector<float> in(6000);
    for (float& x : in)
        x = uniform(random);
    const std::initializer_list<std::pair<MaximizerSetting, float>> settings = {{kMaxThreshold, -18.0f},
                                                                                {kMaxAttack, 2.0f},
                                                                                {kMaxLookahead, 5.0f},
                                                                                {kMaxKnee, 4.0f},
                                                                                {kMaxBlend, 0.4f}};
    auto maximizer = MakeMaximizing<Maximizer>(settings);
    auto velmar = MakeMaximizing<Velmar>(settings);
    std::vector<std::shared_ptr<MeterFifo>> feeds(4);
    for (auto& feed : feeds)
        feed = std::make_shared<MeterFifo>();
    maximizer->AttachMeters(feeds[0], feeds[1]);
    velmar->AttachMeters(feeds[2], feeds[3]);
    EffectHarness first(maximizer);
    EffectHarness second(velmar);
    // Exact equality, as both types should run the same arithmetic. 6,000 samples in blocks of 33
    // make 181 full blocks and one of 27, so a short last block is covered too.
    EXPECT_EQ(first.RunMono(in, 33), second.RunMono(in, 33));
    EXPECT_EQ(DrainMeter(*feeds[0]), DrainMeter(*feeds[2]));
    EXPECT_EQ(DrainMeter(*feeds[1]), DrainMeter(*feeds[3]));

    const auto generic = vyr::Element::GetGenericIds();
    // The same generic slot leads to different settings in the two types, so a generic id cannot
    // be carried from one to the other.
    EXPECT_EQ(velmar->ResolveParameterId(generic.GetId(1)), Velmar::GetIds()[kMaxLookahead]);
    EXPECT_EQ(maximizer->ResolveParameterId(generic.GetId(1)), Maximizer::GetIds()[kMaxCeiling]);
    for (std::size_t n = 4; n < 8; ++n)
    {
        // Velmar maps slots 4 to 7 to settings of its own; the maximizer leaves them unmapped and
        // returns the id it was given.
        EXPECT_NE(velmar->ResolveParameterId(generic.GetId(n)), generic.GetId(n)) << n;
        EXPECT_EQ(maximizer->ResolveParameterId(generic.GetId(n)), generic.GetId(n)) << n;
    }
    EXPECT_NE(Velmar::GetIds()[0], Maximizer::GetIds()[0]) << "registry entries of its own";
    // The factory does not know the name and returns null, so Velmar can only be constructed
    // directly, as the template does here.
    EXPECT_EQ(vyr::ElementFactory::Instance().Create(vyr::String("Velmar")), nullptr);
    EXPECT_NE(vyr::ElementFactory::Instance().Create(vyr::String("Maximizer")), nullptr);
}
} // namespace
