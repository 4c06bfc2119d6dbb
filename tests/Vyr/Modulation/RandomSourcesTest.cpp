// The random modulation sources: flow noise's targets, the random walk's reflections and glide, smooth
// random's filter and range, and "@Random" per voice; with seeds set they repeat run to run and give each
// voice its own values.
#include "SourceTestSupport.h"

#include "Vyr/Modulation/Drunk.h"
#include "Vyr/Modulation/InterpolationRandom.h"
#include "Vyr/Modulation/RandomModulation.h"
#include "Vyr/Modulation/StdRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::test::SourceRig;

template <class Source> std::unique_ptr<Source> MakeRandom()
{
    // Registration runs again for each source made, so it has to tolerate repeated calls.
    vyr::RegisterModulationElementTypes();
    return std::make_unique<Source>(vyr::String("Random 1"));
}
} // namespace

TEST(InterpolationRandomTest, TargetsFollowTheFixedSequenceAfterEveryRestart)
{
    // At 44.1 kHz and 100 segments a second a segment lasts 441 frames: each target is met at its end.
    SourceRig rig(MakeRandom<vyr::InterpolationRandom>(), 44100.0f);
    rig.source->SetParameter(vyr::InterpolationRandom::GetParameterIds().rate, 100.0f);
    auto* voice = rig.Start();
    auto& state = rig.StateOf<vyr::InterpolationRandom::State>(voice);
    const float expected[] = {0.1315378f, 0.26308325f, 0.64964336f, -0.58188421f, -0.89555532f};
    // The second pass must find the same five targets, which shows that a restart rewinds the
    // sequence instead of continuing it. No seed and no random start are set here.
    for (int restart = 0; restart < 2; ++restart)
    {
        std::vector<float> targets;
        // Forty blocks make 2,560 frames. The fifth target appears after four segments, about
        // 1,764 frames, so the limit leaves room and merely stops a source that doesn't advance
        // from looping forever.
        for (int block = 0; block < 40 && targets.size() < 5; ++block)
        {
            rig.Render(voice, 64);
            // Polling every 64 frames can't miss a segment of 441. A target is recorded when it
            // differs from the last one, so several blocks in one segment count once.
            if (targets.empty() || targets.back() != state.target)
                targets.push_back(state.target);
        }
        ASSERT_GE(targets.size(), 5u);
        for (std::size_t k = 0; k < 5; ++k)
            EXPECT_FLOAT_EQ(targets[k], expected[k]) << "restart " << restart << " target " << k;
        rig.Restart(voice);
    }
}

TEST(InterpolationRandomTest, AFreshVoiceStartsAtZeroAndEasesTowardsItsTarget)
{
    SourceRig rig(MakeRandom<vyr::InterpolationRandom>(), 44100.0f);
    // 44,032 frames are 86 whole blocks and 1,376 steps of 32. Slot 1375 lies at frame 44,000,
    // just short of the 44,100 frames of the first segment at the default rate, so the curve has
    // all but met its target and no second segment has begun.
    const std::vector<float> values = rig.RenderSteps(rig.Start(), 44032, 512);
    EXPECT_EQ(values[0], 0.0f);
    for (std::size_t k = 1; k < 1376; ++k)
        ASSERT_GE(values[k], values[k - 1]) << k;
    EXPECT_NEAR(values[1375], 0.1315378f, 1e-3);
}

TEST(InterpolationRandomTest, UnipolarIsTheMagnitudeAndRandomStartDiffersPerVoice)
{
    SourceRig rig(MakeRandom<vyr::InterpolationRandom>(), 44100.0f);
    const auto& ids = vyr::InterpolationRandom::GetParameterIds();
    rig.source->SetParameter(ids.rate, 100.0f);
    rig.source->SetParameter(ids.bipolar, false);
    // 8,192 frames hold about 18 segments. The fourth target of the fixed sequence is -0.58, so a
    // source that ignored the polarity would fail here.
    for (const float v : rig.RenderSteps(rig.Start(), 8192))
        ASSERT_GE(v, 0.0f);

    rig.source->SetParameter(ids.randomStart, true);
    // Without a random start both voices would follow the same fixed sequence. The fixed seed
    // keeps the comparison repeatable, so it can't fail by a chance match on some run.
    rig.As<vyr::InterpolationRandom>().SetRandomSeed(3);
    auto* a = rig.Start();
    auto* b = rig.Start();
    rig.Render(a, 64);
    rig.Render(b, 64);
    EXPECT_NE(rig.StateOf<vyr::InterpolationRandom::State>(a).target,
              rig.StateOf<vyr::InterpolationRandom::State>(b).target);
}

TEST(DrunkTest, TheWalkReflectsOffTheEndsOfItsRange)
{
    vyr::RegisterModulationElementTypes();
    vyr::Drunk drunk;
    vyr::Drunk::State state(&drunk, 1);
    struct Case
    {
        bool bipolar;
        float position;
        float speed; // units per second at 32 frames of 640 Hz: speed / 20 per step
        float expected;
    };
    // A step lasts 32 / 640 = 0.05 s. From 0.99 the walk would reach 1.04 and is mirrored at 1 to
    // 0.96. In the unipolar case 0.01 - 0.05 = -0.04 is mirrored at 0 to 0.04.
    for (const Case& c : {Case{true, 0.99f, 1.0f, 0.96f}, Case{false, 0.01f, -1.0f, 0.04f}})
    {
        state.position = c.position;
        // The sign of the speed goes into the direction and its magnitude into the step, as the
        // state keeps the two apart.
        state.direction = c.speed > 0.0f ? 1.0f : -1.0f;
        state.bias = 1.0f; // always keeps its direction
        state.step = std::fabs(c.speed);
        state.rate = 1000.0f;
        state.NextValue(32, 640.0f, c.bipolar);
        EXPECT_NEAR(state.position, c.expected, 1e-5);
        EXPECT_EQ(state.direction, c.speed > 0.0f ? -1.0f : 1.0f) << "the reflection turns the walk";
    }
}

TEST(DrunkTest, BiasOneWalksATriangleOfOneSecond)
{
    SourceRig rig(MakeRandom<vyr::Drunk>(), 48000.0f);
    const auto& ids = vyr::Drunk::GetParameterIds();
    rig.source->SetParameter(ids.bias, 1.0f);
    rig.source->SetParameter(ids.rate, 1000.0f);
    auto* voice = rig.Start();
    // This block puts the walk one step of 4 * 32 / 48000 = 0.0027 ahead of zero. The 1,500 steps
    // below bring it back to that point, well inside the tolerance of 0.01.
    rig.Render(voice, 32);
    auto& state = rig.StateOf<vyr::Drunk::State>(voice);
    // Both start values lie outside the walk's range, so the first step replaces them.
    float highest = -2.0f;
    float lowest = 2.0f;
    std::size_t steps = 0;
    while (steps < 1500)
    {
        rig.Render(voice, 32);
        highest = std::max(highest, state.position);
        lowest = std::min(lowest, state.position);
        ++steps;
    }
    // 4 units a second over 1.0 s: from 0 up to 1, down to -1 and back up (a period of 1 s = 1500 steps).
    EXPECT_NEAR(highest, 1.0f, 0.01f);
    EXPECT_NEAR(lowest, -1.0f, 0.01f);
    EXPECT_NEAR(state.position, 0.0f, 0.01f) << "back where it started after one period";
}

TEST(DrunkTest, TheGlideMovesAFractionOfTheWayEachStep)
{
    // Rate 100 at 44.1 kHz: 441 frames, so a full step moves the output 32/441 of the way to the walk.
    SourceRig rig(MakeRandom<vyr::Drunk>(), 44100.0f);
    const auto& ids = vyr::Drunk::GetParameterIds();
    rig.source->SetParameter(ids.step, 100.0f);
    rig.source->SetParameter(ids.bias, 1.0f);
    auto* voice = rig.Start();
    const std::vector<float> values = rig.Render(voice, 64);
    // The distance the walk covers in 32 frames at 100 units a second, about 0.0726.
    const float stepSize = 32.0f * 100.0f / 44100.0f;
    EXPECT_EQ(values[0], 0.0f);
    // The output covers only part of that distance: 0.0726 * 32 / 441 = 0.0053. The walk's own
    // position, checked next, isn't held back by the glide and has taken two full steps.
    EXPECT_NEAR(values[1], stepSize * 32.0f / 441.0f, 1e-6);
    EXPECT_NEAR(rig.StateOf<vyr::Drunk::State>(voice).position, 2.0f * stepSize, 1e-6);

    // Rate 1000: 44 frames; below 32 frames (rate 2000 is out of range, so fs 16 kHz) the step is met.
    SourceRig fast(MakeRandom<vyr::Drunk>(), 16000.0f);
    fast.source->SetParameter(ids.rate, 1000.0f);
    fast.source->SetParameter(ids.bias, 1.0f);
    auto* quick = fast.Start();
    const std::vector<float> met = fast.Render(quick, 64);
    EXPECT_NEAR(met[1], 32.0f * 4.0f / 16000.0f, 1e-6) << "16 frames of glide: the step is reached";

    // A render of 40 frames: the look-ahead stretches the last 8 frames' change to a full step.
    const std::vector<float> short40 = fast.Render(quick, 40);
    // Forty frames need two steps, one full and one of 8 frames, plus the starting value, which
    // makes three slots.
    ASSERT_EQ(short40.size(), 3u);
    const float reached = fast.StateOf<vyr::Drunk::State>(quick).glide.GetValue();
    // Slots are spaced for 32 frames, but only 8 were rendered. Stretching the change by 32 / 8 =
    // 4 means that a reader interpolating from slot 1 to slot 2 is exactly at the reached value
    // after 8 frames.
    EXPECT_NEAR(short40[2], short40[1] + (reached - short40[1]) * 4.0f, 1e-6);
}

TEST(DrunkTest, ChordNotesWalkApart)
{
    // Clones built in one block draw their own seeds: the walks of a chord differ.
    SourceRig rig(MakeRandom<vyr::Drunk>(), 48000.0f);
    // The seed has to be set before the voices start, because they draw their own seeds from it in
    // starting order.
    rig.As<vyr::Drunk>().SetRandomSeed(11);
    auto* a = rig.Start(60);
    auto* b = rig.Start(64);
    const std::vector<float> first = rig.Render(a, 512);
    const std::vector<float> second = rig.Render(b, 512);
    EXPECT_NE(first, second);

    // The same seed gives the same walks again.
    SourceRig again(MakeRandom<vyr::Drunk>(), 48000.0f);
    again.As<vyr::Drunk>().SetRandomSeed(11);
    auto* c = again.Start(60);
    // The second voice is started to repeat the chord, but not rendered. The first voice must
    // still give the same values, so a walk can't depend on whether its neighbours are rendered.
    again.Start(64);
    EXPECT_EQ(again.Render(c, 512), first);
}

TEST(StdRandomTest, TheFilterPoleAtOneKilohertzIsNearlyWhite)
{
    // k = exp(-2 pi 1000 32 / 44100) = 0.0105: each step keeps only 1 % of the last.
    EXPECT_NEAR(std::exp(-2.0 * M_PI * 1000.0 * 32.0 / 44100.0), 0.0105, 1e-4);
    SourceRig rig(MakeRandom<vyr::StdRandom>(), 44100.0f);
    rig.source->SetParameter(vyr::StdRandom::GetParameterIds().rate, 1000.0f);
    auto* voice = rig.Start();
    const std::vector<float> fast = rig.RenderSteps(voice, 32768);
    SourceRig slowRig(MakeRandom<vyr::StdRandom>(), 44100.0f);
    // The slow rig keeps the default rate of 1 Hz, where the same formula gives exp(-0.00456) =
    // 0.995: nearly all of the last value is kept at each step.
    const std::vector<float> slow = slowRig.RenderSteps(slowRig.Start(), 32768);
    double fastChange = 0.0;
    double slowChange = 0.0;
    // Adding up the absolute changes measures how restless a signal is, whatever its level. Both
    // runs have the same number of steps, so the sums can be compared directly.
    for (std::size_t k = 1; k < fast.size(); ++k)
    {
        fastChange += std::fabs(fast[k] - fast[k - 1]);
        slowChange += std::fabs(slow[k] - slow[k - 1]);
    }
    EXPECT_GT(fastChange, 20.0 * slowChange) << "1 Hz moves slowly, 1 kHz jumps";
    for (const float v : fast)
        ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
}

TEST(StdRandomTest, DepthAndPolarityBoundTheOutput)
{
    const auto& ids = vyr::StdRandom::GetParameterIds();
    SourceRig rig(MakeRandom<vyr::StdRandom>(), 44100.0f);
    rig.source->SetParameter(ids.rate, 300.0f);
    rig.source->SetParameter(ids.bipolar, false);
    rig.source->SetParameter(ids.depth, 0.5f);
    for (const float v : rig.RenderSteps(rig.Start(), 16384))
        ASSERT_TRUE(v >= 0.0f && v <= 0.5f);
    // Depth 0 must give exact zeros from the first value on, so the comparison has no tolerance.
    rig.source->SetParameter(ids.depth, 0.0f);
    for (const float v : rig.RenderSteps(rig.Start(), 1024))
        ASSERT_EQ(v, 0.0f);
}

TEST(StdRandomTest, NoRetriggerRepeatsItsSequenceRunToRun)
{
    std::vector<float> runs[2];
    for (auto& run : runs)
    {
        SourceRig rig(MakeRandom<vyr::StdRandom>(), 44100.0f);
        rig.source->SetParameter(vyr::StdRandom::GetParameterIds().triggerMode, 0);
        // A source that ignores voices is rendered without one. Each run builds a new source and
        // sets no seed, so equal runs show that the sequence doesn't depend on the instance or on
        // what ran before.
        run = rig.RenderSteps(nullptr, 4096);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(RandomModulationTest, EachVoiceHoldsItsOwnValueWithinRange)
{
    for (const bool bipolar : {true, false})
    {
        SourceRig rig(std::make_unique<vyr::RandomModulation>(bipolar), 48000.0f);
        EXPECT_EQ(rig.source->GetName().Get(), bipolar ? "@Random" : "@UnipolarRandom");
        // A fixed seed makes the check for distinct values repeatable. With a changing seed two
        // voices could draw the same value by chance.
        rig.As<vyr::RandomModulation>().SetSeed(5);
        std::vector<float> values;
        for (int k = 0; k < 16; ++k)
        {
            auto* voice = rig.Start();
            const float value = rig.Render(voice, 128)[0];
            EXPECT_EQ(rig.Render(voice, 128)[0], value) << "held for the voice's life";
            EXPECT_TRUE(bipolar ? value >= -1.0f && value <= 1.0f : value >= 0.0f && value <= 1.0f);
            // Each new value is compared with those of all earlier voices, not just with the
            // previous one.
            for (const float other : values)
                EXPECT_NE(value, other);
            values.push_back(value);
        }
    }
}

TEST(RandomModulationTest, TheUpperEndIsReachedAfterTheWordIsRounded)
{
    // A word that rounds up to 2^64 gives exactly 1: g' = g 1664525 + 1013904223 = 2^64 - 1.
    SourceRig rig(std::make_unique<vyr::RandomModulation>(true), 48000.0f);
    // All 64 bits set is the largest word. The nearest float is 2^64, so dividing by 2^64 gives
    // exactly 1 and not a value just below it.
    const std::uint64_t target = ~std::uint64_t{0};
    // g = (target - 1013904223) / 1664525 modulo 2^64: the inverse of 1664525 modulo 2^64.
    std::uint64_t inverse = 1;
    // Newton's iteration for an inverse modulo a power of two. For an odd factor the start value 1
    // is right in at least the lowest bit, and each round doubles the number of right bits, so six
    // rounds reach 64. It relies on unsigned arithmetic wrapping.
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - 1664525ull * inverse;
    // This seed is the predecessor of the wanted word, so a single step of the generator lands on
    // it.
    rig.As<vyr::RandomModulation>().SetSeed((target - 1013904223ull) * inverse);
    EXPECT_EQ(rig.Render(rig.Start(), 32)[0], 1.0f);
}

TEST(RandomSourcesTest, StoredRatesOutsideTheirRangesRenderFinitely)
{
    // Documents may hold any rate: 0 or below once divided by 0 or ran the curve without bound.
    const float rates[] = {0.0f, -5.0f, NAN, INFINITY, 1.0e9f};
    for (const float rate : rates)
    {
        SCOPED_TRACE(rate);
        SourceRig flow(MakeRandom<vyr::InterpolationRandom>(), 48000.0f);
        auto* a = flow.Start();
        // The rate is written straight into the voice's state, past the limits of the parameter.
        // This needs a started voice, since the state belongs to it.
        flow.StateOf<vyr::InterpolationRandom::State>(a).rate = rate;
        SourceRig walk(MakeRandom<vyr::Drunk>(), 48000.0f);
        auto* b = walk.Start();
        walk.StateOf<vyr::Drunk::State>(b).rate = rate;
        walk.StateOf<vyr::Drunk::State>(b).step = rate;
        SourceRig smooth(MakeRandom<vyr::StdRandom>(), 48000.0f);
        auto* c = smooth.Start();
        smooth.StateOf<vyr::StdRandom::State>(c).rate = rate;
        // Eight blocks give each source 32 steps, so a value that grows or turns into NaN in the
        // state has time to reach the output.
        for (int block = 0; block < 8; ++block)
        {
            for (const float v : flow.Render(a, 128))
                ASSERT_TRUE(std::isfinite(v));
            for (const float v : walk.Render(b, 128))
                ASSERT_TRUE(std::isfinite(v) && v >= -1.0f && v <= 1.0f);
            for (const float v : smooth.Render(c, 128))
                ASSERT_TRUE(std::isfinite(v));
        }
    }
}
