// The nested diffuse delay ("Rorazo Durar") and its nested allpass line: a plain delay at diffusion 0, the
// junction positions at spread 1 and 0.1, seeds and shapes, Uniform gains, the crossfade's timing and the
// set that waits, the first block fading in from a one-sample delay, the tails, the sync round trip, values
// carried out of range, and a mono bus.
#include "Vyr/Effects/Delays/DiffuseDelayNested.h"

#include "DelayTestSignals.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace
{
using vyr::DiffuseDelayNested;
using vyr::DiffuseDelayNestedDsp;
using vyr::NestedAllpassLine;
using vyr::test::delays::Impulse;
using vyr::test::effects::EffectHarness;

/** A line over its own memory with a short fade. */
struct Line
{
    explicit Line(std::uint32_t length = 1000, std::uint32_t fade = 100) : memory(length)
    {
        line.Attach(memory.data(), length);
        line.SetFadeLength(fade);
    }
    /** A set of sixteen junctions adding up to `total`, all of gain `gain`. */
    void SetPlain(double total, double gain = 0.0)
    {
        double lengths[16];
        double gains[16];
        std::fill_n(lengths, 16, 1.0);
        lengths[0] = total - 15.0;
        std::fill_n(gains, 16, gain);
        line.SetTaps(lengths, gains);
    }
    std::vector<float> Run(std::vector<float> x)
    {
        line.Process(x.data(), x.size());
        return x;
    }
    std::vector<float> memory;
    NestedAllpassLine line;
};

struct NestedKernel
{
    explicit NestedKernel(std::size_t channels = 1, float rate = 44100.0f)
        : memory(DiffuseDelayNestedDsp::FloatsFor(channels, rate)), count(channels)
    {
        dsp.Prepare(channels, rate, memory.data());
    }
    /** Blocks of 64, each asking for its junctions again as the element does. */
    void Run(std::vector<float>& x)
    {
        for (std::size_t at = 0; at < x.size(); at += 64)
        {
            float* p = x.data() + at;
            dsp.rebuildPending = true;
            dsp.Process(&p, 1, static_cast<std::uint32_t>(std::min<std::size_t>(64, x.size() - at)));
        }
    }
    std::vector<float> memory;
    std::size_t count;
    DiffuseDelayNestedDsp dsp;
};

TEST(NestedAllpassLineTest, StartsAsAOneSampleDelayAndFadesToAPlainDelay)
{
    Line l;
    EXPECT_EQ(l.Run(Impulse(4)), (std::vector<float>{0.0f, 1.0f, 0.0f, 0.0f}));
    l.line.Clear();
    // Silent junctions: after the fade the set is empty and the line a plain delay of their sum.
    l.SetPlain(200.0);
    EXPECT_EQ(l.line.GetFadeState(), NestedAllpassLine::kFading);
    l.Run(std::vector<float>(99, 0.0f));
    EXPECT_EQ(l.line.GetFadeState(), NestedAllpassLine::kFading) << "one sample before the fade ends";
    l.Run(std::vector<float>(1, 0.0f));
    EXPECT_EQ(l.line.GetFadeState(), NestedAllpassLine::kSteady);
    EXPECT_EQ(l.line.GetTapCount(), 0u);
    EXPECT_EQ(l.line.GetTotalDelay(), 200);
    const std::vector<float> out = l.Run(Impulse(400));
    EXPECT_EQ(vyr::test::delays::FirstAbove(out), 200u);
    EXPECT_FLOAT_EQ(out[200], 1.0f);
}

TEST(NestedAllpassLineTest, TheFadeMixesBothReadsAndASetGivenMeanwhileWaits)
{
    Line l(1000, 100);
    l.SetPlain(100.0);
    l.Run(std::vector<float>(100, 0.0f));
    // Half-way through a fade to 300 samples, an impulse leaves at both delays, weighted by the fade.
    l.SetPlain(300.0);
    l.Run(std::vector<float>(50, 0.0f));
    l.SetPlain(500.0);
    EXPECT_EQ(l.line.GetFadeState(), NestedAllpassLine::kFadingWithWaiting);
    std::vector<float> x = Impulse(1000);
    const std::vector<float> out = l.Run(x);
    // At sample 100 the first fade has ended (at 50) and the second has run 50 samples: 100 -> 300 -> 500.
    EXPECT_FLOAT_EQ(out[100], 0.0f) << "the 100-sample set has faded out";
    EXPECT_NEAR(out[300], 0.0f, 1e-6f) << "at 300 samples the second fade (to 500) has ended";
    EXPECT_FLOAT_EQ(out[500], 1.0f);
    EXPECT_EQ(l.line.GetFadeState(), NestedAllpassLine::kSteady);
    EXPECT_EQ(l.line.GetTotalDelay(), 500);

    // A plain check of the mixing: a fade from 100 to 300, the impulse at its start.
    Line m(1000, 400);
    m.SetPlain(100.0);
    m.Run(std::vector<float>(400, 0.0f));
    m.SetPlain(300.0);
    const std::vector<float> mixed = m.Run(Impulse(600));
    EXPECT_NEAR(mixed[100], 1.0f - 100.0f / 400.0f, 1e-6f);
    EXPECT_NEAR(mixed[300], 300.0f / 400.0f, 1e-6f);
}

/** Sixteen segment lengths of 1 to `longest` samples and gains of either sign, drawn from `seed`. */
void DrawTaps(std::mt19937& random, std::uint32_t longest, double* lengths, double* gains)
{
    std::uniform_int_distribution<std::uint32_t> segment(1, longest);
    std::uniform_real_distribution<double> gain(-0.8, 0.8);
    for (std::size_t k = 0; k < 16; ++k)
    {
        lengths[k] = segment(random);
        // Some silent junctions, so that the merged sets differ in size between the lines.
        gains[k] = k % 5 == 3 ? 0.0 : gain(random);
    }
}

TEST(NestedAllpassLineTest, APairRunsExactlyAsTwoLinesOnTheirOwn)
{
    // Short lines wrap often; new sets come every few blocks, now for both lines, now for one (the pair then
    // fades unalike). Short segments put junctions next to each other (neighbouring samples touching the same
    // cells), long ones apart. Every output must equal the lines' own bit for bit.
    for (const std::uint32_t longest : {2u, 5u, 40u})
    {
        std::mt19937 random(longest);
        Line first(1500, 97), second(1500, 97), pairFirst(1500, 97), pairSecond(1500, 97);
        const std::vector<float> a = vyr::test::effects::Noise(30000, 3, 0.5f);
        const std::vector<float> b = vyr::test::effects::Noise(30000, 4, 0.5f);
        std::vector<float> ownA = a, ownB = b, pairA = a, pairB = b;
        std::uniform_int_distribution<std::size_t> blocks(1, 70);
        double lengths[2][16];
        double gains[2][16];
        for (std::size_t at = 0, block = 0; at < a.size(); ++block)
        {
            const std::size_t n = std::min(blocks(random), a.size() - at);
            const std::size_t change = block % 4;
            if (change != 0)
                for (std::size_t c = 0; c < 2; ++c)
                {
                    if (change == 3 && c == 1)
                        continue;
                    DrawTaps(random, longest, lengths[c], gains[c]);
                    (c == 0 ? first : second).line.SetTaps(lengths[c], gains[c]);
                    (c == 0 ? pairFirst : pairSecond).line.SetTaps(lengths[c], gains[c]);
                }
            first.line.Process(ownA.data() + at, n);
            second.line.Process(ownB.data() + at, n);
            NestedAllpassLine::ProcessPair(pairFirst.line, pairSecond.line, pairA.data() + at, pairB.data() + at, n);
            at += n;
        }
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            ASSERT_EQ(std::memcmp(&pairA[i], &ownA[i], sizeof(float)), 0) << "first line, sample " << i << ", " << longest;
            ASSERT_EQ(std::memcmp(&pairB[i], &ownB[i], sizeof(float)), 0) << "second line, sample " << i << ", " << longest;
        }
        EXPECT_GT(vyr::test::effects::Peak(pairA, 0, pairA.size()), 0.1f);
    }
}

TEST(DiffuseDelayNestedTest, DiffusionZeroIsAPlainDelay)
{
    NestedKernel k;
    k.dsp.diffusion = 0.0f;
    k.dsp.delayTime = 0.05f;
    std::vector<float> settle(8820, 0.0f);
    k.Run(settle);
    std::vector<float> x = Impulse(4000);
    k.Run(x);
    EXPECT_EQ(vyr::test::delays::FirstAbove(x), 2205u);
    EXPECT_FLOAT_EQ(x[2205], 1.0f);
    // Every block fades to the same set again: the junctions the merge keeps are silent.
    for (std::size_t j = 0; j < k.dsp.GetLine(0).GetTapCount(); ++j)
        EXPECT_EQ(k.dsp.GetLine(0).GetTap(j).gain, 0.0) << j;
}

TEST(DiffuseDelayNestedTest, JunctionPositionsFollowTheSpread)
{
    struct Case
    {
        float spread;
        double innerMost; // the second junction's position at most this share of the delay
    };
    const double total = 2205.0;
    for (const Case& c : {Case{1.0f, 1.0}, Case{0.1f, 0.1}})
    {
        NestedKernel k;
        k.dsp.timeSpread = c.spread;
        double lengths[16], gains[16];
        k.dsp.ComputeTaps(0, lengths, gains);
        const double sum = std::accumulate(lengths, lengths + 16, 0.0);
        EXPECT_NEAR(sum, total, 16.0) << "the segments span the delay, spread " << c.spread;
        const double second = sum - lengths[0];
        EXPECT_LE(second, c.innerMost * total + 16.0) << c.spread;
        for (std::size_t j = 1; j < 16; ++j)
            EXPECT_GE(lengths[j], 1.0);
        if (c.spread < 1.0f)
            EXPECT_GT(lengths[0], 0.85 * total) << "the first segment takes the rest of the delay";
    }
}

TEST(DiffuseDelayNestedTest, SeedsShapesAndChannels)
{
    NestedKernel k(2);
    double a[16], ga[16], b[16], gb[16], c[16], gc[16], d[16], gd[16];
    k.dsp.ComputeTaps(0, a, ga);
    k.dsp.ComputeTaps(0, b, gb);
    EXPECT_TRUE(std::equal(a, a + 16, b) && std::equal(ga, ga + 16, gb))
        << "the same values, the same junctions";
    k.dsp.ComputeTaps(1, c, gc);
    EXPECT_FALSE(std::equal(a, a + 16, c)) << "the channels differ";
    k.dsp.seed = 1;
    k.dsp.ComputeTaps(0, d, gd);
    EXPECT_FALSE(std::equal(a, a + 16, d)) << "seed 1 moves the junctions";
    k.dsp.seed = 0;
    k.dsp.shape = DiffuseDelayNestedDsp::kRampDown;
    k.dsp.ComputeTaps(0, d, gd);
    EXPECT_TRUE(std::equal(a, a + 16, d)) << "a shape keeps the positions";
    EXPECT_FALSE(std::equal(ga, ga + 16, gd)) << "and changes the gains";

    // Uniform: every gain is the diffusion, signed.
    k.dsp.shape = DiffuseDelayNestedDsp::kUniform;
    k.dsp.diffusion = 0.5f;
    k.dsp.ComputeTaps(0, d, gd);
    for (std::size_t j = 0; j < 16; ++j)
        EXPECT_DOUBLE_EQ(std::abs(gd[j]), 0.5) << j;
    // Ramp: the last junction's envelope reaches 1 at the end of the span.
    k.dsp.shape = DiffuseDelayNestedDsp::kRamp;
    k.dsp.ComputeTaps(0, d, gd);
    EXPECT_NEAR(std::abs(gd[15]), 0.5, 1e-9);
    EXPECT_LT(std::abs(gd[0]), 0.1);
}

TEST(DiffuseDelayNestedTest, ShapeValues)
{
    struct Case
    {
        std::int32_t shape;
        double x;
        float curve;
        double value;
    };
    const Case cases[] = {{0, 0.25, 0.0f, 0.25},
                          {1, 0.25, 0.0f, 1.0},
                          {2, 1.0, 0.0f, 1.0},
                          {2, 0.0, 0.0f, std::pow(10.0, -2.5)},
                          {3, 0.25, 0.0f, 0.75},
                          {4, 0.5, 0.0f, 1.0},
                          {5, 0.5, 0.0f, 0.0},
                          {6, 0.3, 0.0f, 0.3},
                          {6, 0.5, 1.0f, (std::exp(5.0) - 1.0) / (std::exp(10.0) - 1.0)},
                          // Outside 0..6 the nearest shape.
                          {9, 0.5, 0.0f, 0.5},
                          {-3, 0.25, 0.0f, 0.25}};
    for (const Case& c : cases)
        EXPECT_NEAR(DiffuseDelayNestedDsp::ShapeValue(c.shape, c.x, c.curve), c.value, 1e-12)
            << c.shape << " at " << c.x;
}

TEST(DiffuseDelayNestedTest, TheFirstBlockFadesInFromAOneSampleDelay)
{
    NestedKernel k;
    std::vector<float> x = Impulse(64);
    k.Run(x);
    EXPECT_EQ(x[0], 0.0f);
    // One sample into a 4410-sample fade from the one-sample delay.
    EXPECT_NEAR(x[1], 1.0f - 1.0f / 4410.0f, 1e-4f);
    EXPECT_EQ(k.dsp.GetLine(0).GetFadeState(), NestedAllpassLine::kFading);
    std::vector<float> next(64, 0.0f);
    k.Run(next);
    EXPECT_EQ(k.dsp.GetLine(0).GetFadeState(), NestedAllpassLine::kFadingWithWaiting)
        << "the next block's set waits";
}

TEST(DiffuseDelayNestedTest, Tails)
{
    struct Case
    {
        float diffusion;
        float seconds;
        std::int32_t tail;
    };
    for (const Case& c : {Case{0.0f, 0.05f, 22050}, Case{0.1f, 0.05f, 121275}, Case{0.95f, 0.05f, -1}})
    {
        NestedKernel k;
        k.dsp.diffusion = c.diffusion;
        k.dsp.delayTime = c.seconds;
        EXPECT_NEAR(k.dsp.GetTailLength(), c.tail, 1) << c.diffusion;
    }
}

TEST(DiffuseDelayNestedTest, SyncRoundTripAndTheOneSecondCap)
{
    vyr::RegisterEffectElementTypes();
    DiffuseDelayNested delay;
    const auto id = DiffuseDelayNested::GetParameterIdAt(DiffuseDelayNested::kDelayTime);
    delay.SetParameter(id, 0.125f);
    delay.SetSyncToHost(true);
    EXPECT_FLOAT_EQ(delay.GetParameter<float>(id), 0.25f) << "a sixteenth at 120";
    delay.SetSyncToHost(false);
    EXPECT_NEAR(delay.GetParameter<float>(id), 0.125f, 1e-6f);

    NestedKernel k;
    k.dsp.tempoSync = true;
    k.dsp.tempo = 120.0f;
    k.dsp.delayTime = 4.0f;
    EXPECT_FLOAT_EQ(k.dsp.DelaySeconds(), 1.0f);
}

TEST(DiffuseDelayNestedTest, ValuesCarriedOutOfRangeStayFinite)
{
    struct Case
    {
        const char* what;
        float DiffuseDelayNestedDsp::*field;
        float value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{"spread 0", &DiffuseDelayNestedDsp::timeSpread, 0.0f},
                          {"diffusion 5", &DiffuseDelayNestedDsp::diffusion, 5.0f},
                          {"diffusion NaN", &DiffuseDelayNestedDsp::diffusion, nan},
                          {"unsynced delay 30 s", &DiffuseDelayNestedDsp::delayTime, 30.0f},
                          {"negative delay", &DiffuseDelayNestedDsp::delayTime, -1.0f},
                          {"mix 4", &DiffuseDelayNestedDsp::mix, 4.0f},
                          {"curve 100", &DiffuseDelayNestedDsp::curve, 100.0f}};
    for (const Case& c : cases)
    {
        NestedKernel k;
        k.dsp.diffusion = 0.6f;
        k.dsp.shape = DiffuseDelayNestedDsp::kParametric;
        k.dsp.curve = 0.5f;
        k.dsp.seed = 250;
        k.dsp.*c.field = c.value;
        std::vector<float> x = vyr::test::effects::Noise(20000, 4);
        k.Run(x);
        for (std::size_t n = 0; n < x.size(); ++n)
            ASSERT_TRUE(std::isfinite(x[n]) && std::abs(x[n]) < 100.0f) << c.what << ", sample " << n;
    }
}

TEST(DiffuseDelayNestedTest, TheElementMixesEveryChannelMonoIncluded)
{
    vyr::RegisterEffectElementTypes();
    auto dry = std::make_shared<DiffuseDelayNested>();
    dry->SetParameter(DiffuseDelayNested::GetParameterIdAt(DiffuseDelayNested::kMix), 0.0f);
    EffectHarness unchanged(dry, vyr::ChannelLayout::Mono);
    const std::vector<float> input = vyr::test::effects::Noise(3000, 7);
    EXPECT_EQ(unchanged.RunMono(input), input) << "mix 0 leaves the input";

    auto wet = std::make_shared<DiffuseDelayNested>();
    wet->SetParameter(DiffuseDelayNested::GetParameterIdAt(DiffuseDelayNested::kDiffusion), 0.0f);
    wet->SetParameter(DiffuseDelayNested::GetParameterIdAt(DiffuseDelayNested::kDelayTime), 0.01f);
    EffectHarness mono(wet, vyr::ChannelLayout::Mono);
    mono.RunMono(std::vector<float>(9600, 0.0f));
    const std::vector<float> out = mono.RunMono(Impulse(1000));
    EXPECT_EQ(vyr::test::delays::FirstAbove(out), 480u) << "a mono bus runs its own line";
    EXPECT_NEAR(out[480], 1.0f, 1e-6f);
    EXPECT_EQ(wet->GetDisplayType(), vyr::String("Rorazo Durar"));
}
} // namespace
