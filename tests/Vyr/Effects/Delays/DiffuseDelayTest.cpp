// The diffuse delay: stage counts and lengths, randomness per channel, feedback cutting the input, the
// cross-talk signs, damp 1, modulation at depth 0, the tails, rebuilds emptying the network, the sync round
// trip and the 1 s cap, values carried out of range, and a mono bus.
#include "Vyr/Effects/Delays/DiffuseDelay.h"

#include "DelayTestSignals.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
using vyr::DiffuseDelay;
using vyr::DiffuseDelayDsp;
using vyr::test::delays::Impulse;
using vyr::test::effects::EffectHarness;

// A prepared kernel that works in memory it is handed; the vector must live as long as the kernel
// and must not be resized after Prepare.
struct DiffuseKernel
{
    // The memory is sized for the same rate that Prepare gets, and mix 1 leaves only the wet
    // signal unless a test sets it again.
    explicit DiffuseKernel(float rate = 44100.0f) : memory(DiffuseDelayDsp::FloatsFor(rate))
    {
        dsp.Prepare(rate, memory.data());
        dsp.mix = 1.0f;
    }
    // Processes both channels in place in blocks of 32, the last one shorter when the length is no
    // multiple of 32. The right channel must be at least as long as the left, whose size sets the
    // loop.
    void Run(std::vector<float>& left, std::vector<float>& right)
    {
        for (std::size_t at = 0; at < left.size(); at += 32)
        {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(32, left.size() - at));
            dsp.Process(left.data() + at, right.data() + at, n);
        }
    }
    std::vector<float> memory;
    DiffuseDelayDsp dsp;
};

// Adds up the samples from `from` up to but not including `to`. The sum gives an echo's gain even
// when filters spread it over several samples. Only `to` is held at the end of the signal, so
// `from` must not lie past it.
float WindowSum(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    return std::accumulate(x.begin() + static_cast<std::ptrdiff_t>(from),
                           x.begin() + static_cast<std::ptrdiff_t>(std::min(to, x.size())), 0.0f);
}

TEST(DiffuseDelayTest, StageCountsAndLengths)
{
    EXPECT_EQ(DiffuseDelayDsp::StageCount(441.0, 0.0f), 6u) << "441/6 = 73.5 > 64, 441/7 = 63 is not";
    // 44100/16 is still 2756 samples per stage, so here the count stops at its maximum of 16, not
    // at the 64-sample rule.
    EXPECT_EQ(DiffuseDelayDsp::StageCount(44100.0, 0.0f), 16u);
    EXPECT_EQ(DiffuseDelayDsp::StageCount(100.0, 1.0f), 1u);
    double equal[16];
    DiffuseDelayDsp::StageLengths(equal, 6, 0, 441.0, 0.0f, 0.0f);
    for (double length : std::vector<double>(equal, equal + 6))
        EXPECT_DOUBLE_EQ(length, 73.5);
    double spread[16];
    const std::size_t n = DiffuseDelayDsp::StageCount(44100.0, 1.0f);
    // Each stage is pi/2 times as long as the one before, and together they still fill the delay.
    // Thirteen such stages start at about 71 samples and fourteen would start at about 45, so the
    // first stage passes 64 only with 13 or fewer.
    DiffuseDelayDsp::StageLengths(spread, n, 0, 44100.0, 1.0f, 0.0f);
    EXPECT_NEAR(std::accumulate(spread, spread + n, 0.0), 44100.0, 1e-6);
    for (std::size_t k = 0; k + 1 < n; ++k)
        EXPECT_NEAR(spread[k] / spread[k + 1], 2.0 / 3.14159265358979, 1e-9) << "the last stage the longest";
    EXPECT_GT(spread[0], 64.0);

    // Randomness: the same lengths every time, different per channel, the same total.
    double a[16], b[16], c[16];
    DiffuseDelayDsp::StageLengths(a, n, 0, 44100.0, 1.0f, 0.5f);
    DiffuseDelayDsp::StageLengths(b, n, 0, 44100.0, 1.0f, 0.5f);
    // The third argument is the channel; it is the one difference from the two calls above.
    DiffuseDelayDsp::StageLengths(c, n, 1, 44100.0, 1.0f, 0.5f);
    EXPECT_TRUE(std::equal(a, a + n, b));
    EXPECT_FALSE(std::equal(a, a + n, c));
    EXPECT_NEAR(std::accumulate(c, c + n, 0.0), 44100.0, 1e-6);
}

TEST(DiffuseDelayTest, FeedbackOneCutsTheInputAndDampOneHoldsTheStages)
{
    DiffuseKernel cut;
    cut.dsp.feedback = 1.0f;
    // Mix 0.5 opens the dry path as well, so the check also demands that the impulse itself is
    // gone at sample 0.
    cut.dsp.mix = 0.5f;
    std::vector<float> l = Impulse(20000), r = Impulse(20000);
    cut.Run(l, r);
    for (std::size_t n = 0; n < l.size(); ++n)
        ASSERT_EQ(l[n], 0.0f) << n;

    // Damp 1: each stage's filter holds 0, so a stage passes g times its input at once.
    DiffuseKernel held;
    held.dsp.damp = 1.0f;
    held.dsp.diffusion = 0.5f;
    std::vector<float> hl = Impulse(64), hr = Impulse(64);
    held.Run(hl, hr);
    // Diffusion 0.5 gives g = 0.309. The stages run in series, so the impulse leaves at sample 0
    // as g to the power of the stage count; two stages would give 0.095.
    const float g = 0.5f * 0.618034f;
    EXPECT_NEAR(hl[0], std::pow(g, static_cast<float>(held.dsp.GetStageCount())), 1e-7f);
}

TEST(DiffuseDelayTest, CrossTalkRotatesTheFeedback)
{
    struct Case
    {
        float crossTalk;
        float secondLeft;  // the second echo's sum on the left
        float secondRight; // and on the right
    };
    // An impulse on the left; the first echo comes back on the left at the loop's input gain sqrt(1 - fb).
    const Case cases[] = {{0.0f, 0.5f, 0.0f}, {0.5f, 0.0f, -0.5f}, {1.0f, -0.5f, 0.0f}};
    // The table follows the feedback times the cosine (left) and minus the sine (right) of
    // crossTalk x 180 degrees: at 0.5 that is 90 degrees, so 0.5 x 0 on the left and -0.5 x 1 on
    // the right.
    for (const Case& c : cases)
    {
        DiffuseKernel k;
        // 0.1 s is 4410 samples, so the echoes lie around 4410 and 8820. The windows change over
        // at 6615 and end at 11025, 1.5 and 2.5 delays, and each holds one echo.
        k.dsp.delayTime = 0.1f;
        k.dsp.diffusion = 0.0f;
        k.dsp.feedback = 0.5f;
        k.dsp.crossTalk = c.crossTalk;
        std::vector<float> l = Impulse(22050), r(22050, 0.0f);
        k.Run(l, r);
        const float first = WindowSum(l, 0, 6615);
        EXPECT_NEAR(first, std::sqrt(0.5f), 0.01f) << c.crossTalk;
        // Dividing by the first echo takes out the input gain sqrt(0.5) and leaves what one trip
        // round the loop does.
        EXPECT_NEAR(WindowSum(l, 6615, 11025) / first, c.secondLeft, 0.01f) << c.crossTalk;
        EXPECT_NEAR(WindowSum(r, 6615, 11025) / first, c.secondRight, 0.01f) << c.crossTalk;
    }
}

// At a modulation depth of 0 the rate must not reach the sound at all, so the two outputs are
// compared for exact equality. The feedback sends the signal round again, which lets even a small
// difference carry on.
TEST(DiffuseDelayTest, DepthZeroIgnoresTheRate)
{
    std::vector<std::vector<float>> outputs;
    for (float rate : {0.1f, 7.0f})
    {
        DiffuseKernel k;
        k.dsp.feedback = 0.6f;
        k.dsp.modRate = rate;
        std::vector<float> l = vyr::test::effects::Noise(20000, 3), r = vyr::test::effects::Noise(20000, 4);
        k.Run(l, r);
        outputs.push_back(l);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(DiffuseDelayTest, Tails)
{
    struct Case
    {
        float feedback;
        float diffusion;
        std::int32_t tail;
    };
    // The passes a gain of 0.5 needs to fall to 10^-4.5, which is 90 dB down: 4.5/0.30103 = 14.95.
    // The first case counts them twice on top of one delay, 30.9 s in all; with feedback and
    // diffusion at 0 only the one delay of 44100 samples remains.
    const double k5 = -4.5 / std::log10(0.5);
    const Case cases[] = {{0.5f, 0.5f, static_cast<std::int32_t>((1.0 + 2.0 * k5) * 44100.0)},
                          {0.95f, 0.5f, -1},
                          {0.5f, 0.95f, -1},
                          {0.0f, 0.0f, 44100}};
    for (const Case& c : cases)
    {
        DiffuseKernel k;
        k.dsp.delayTime = 1.0f;
        k.dsp.feedback = c.feedback;
        k.dsp.diffusion = c.diffusion;
        EXPECT_NEAR(k.dsp.GetTailLength(), c.tail, 2) << c.feedback << ", " << c.diffusion;
    }
    DiffuseKernel capped;
    capped.dsp.delayTime = 5.0f;
    EXPECT_FLOAT_EQ(capped.dsp.DelaySeconds(), 1.0f) << "an unsynced time is held at 1 s";
}

// Changing the delay time or the tempo between two runs must leave nothing of the earlier input to
// be heard. The case that changes nothing proves that the input would otherwise still come out.
TEST(DiffuseDelayTest, ARebuildEmptiesTheNetwork)
{
    struct Case
    {
        const char* what;
        bool changeDelay;
        bool changeTempo;
    };
    for (const Case& c : {Case{"nothing", false, false}, Case{"delay", true, false}, Case{"tempo", false, true}})
    {
        vyr::RegisterEffectElementTypes();
        auto delay = std::make_shared<DiffuseDelay>();
        delay->SetParameter(DiffuseDelay::GetParameterIdAt(DiffuseDelay::kDelayTime), 0.2f);
        delay->SetParameter(DiffuseDelay::GetParameterIdAt(DiffuseDelay::kMix), 1.0f);
        EffectHarness harness(delay, vyr::ChannelLayout::Stereo, 44100.0f);
        // The delay is 0.2 s, 8820 samples, so these 4410 samples are still inside when the run
        // ends. The 8820 silent samples that follow are long enough to bring them out.
        harness.Run({vyr::test::effects::Noise(4410, 1)});
        if (c.changeDelay)
            delay->SetParameter(DiffuseDelay::GetParameterIdAt(DiffuseDelay::kDelayTime), 0.3f);
        if (c.changeTempo)
            harness.Context().tempo = 100.0f;
        const auto out = harness.Run({std::vector<float>(8820, 0.0f)});
        float energy = 0.0f;
        for (float x : out[0])
            energy += x * x;
        if (c.changeDelay || c.changeTempo)
            EXPECT_EQ(energy, 0.0f) << c.what;
        else
            EXPECT_GT(energy, 1e-3f) << c.what;
    }
}

// Turning sync on rewrites the same parameter from seconds to beats, and turning it off goes back:
// at 120 a beat lasts 0.5 s, so 0.125 s is 0.25 beats.
TEST(DiffuseDelayTest, SyncRoundTrip)
{
    vyr::RegisterEffectElementTypes();
    DiffuseDelay delay;
    const auto id = DiffuseDelay::GetParameterIdAt(DiffuseDelay::kDelayTime);
    delay.SetParameter(id, 0.125f);
    delay.SetSyncToHost(true);
    EXPECT_FLOAT_EQ(delay.GetParameter<float>(id), 0.25f) << "a sixteenth at 120";
    delay.SetSyncToHost(false);
    EXPECT_NEAR(delay.GetParameter<float>(id), 0.125f, 1e-6f);

    // Synced at 120, divisions longer than 2 beats run at the 1 s maximum.
    DiffuseKernel k;
    k.dsp.tempoSync = true;
    k.dsp.tempo = 120.0f;
    k.dsp.delayTime = 4.0f;
    EXPECT_FLOAT_EQ(k.dsp.DelaySeconds(), 1.0f);
}

TEST(DiffuseDelayTest, ValuesCarriedOutOfRangeStayFinite)
{
    struct Case
    {
        const char* what;
        // A pointer to the member lets each case write one field straight into the kernel, past
        // the element's parameters.
        float DiffuseDelayDsp::* field;
        float value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{"feedback 3", &DiffuseDelayDsp::feedback, 3.0f},
                          {"mix 3", &DiffuseDelayDsp::mix, 3.0f},
                          {"mod rate 0", &DiffuseDelayDsp::modRate, 0.0f},
                          {"delay -1", &DiffuseDelayDsp::delayTime, -1.0f},
                          {"delay 30 s", &DiffuseDelayDsp::delayTime, 30.0f},
                          {"diffusion NaN", &DiffuseDelayDsp::diffusion, nan},
                          {"mod depth 1000", &DiffuseDelayDsp::modDepth, 1000.0f}};
    for (const Case& c : cases)
    {
        DiffuseKernel k;
        k.dsp.feedback = 0.8f;
        k.dsp.modDepth = 10.0f;
        // The case is written last so that it wins over the values above; those keep the loop and
        // the modulation at work while the one field is out of range.
        k.dsp.*c.field = c.value;
        std::vector<float> l = vyr::test::effects::Noise(30000, 2), r = vyr::test::effects::Noise(30000, 3);
        k.Run(l, r);
        for (std::size_t n = 0; n < l.size(); ++n)
            ASSERT_TRUE(std::isfinite(l[n]) && std::isfinite(r[n]) && std::abs(l[n]) < 100.0f) << c.what << " " << n;
    }
}

// A bus with one channel must come back sample for sample, with the element at its default
// settings.
TEST(DiffuseDelayTest, AMonoBusPassesUnchanged)
{
    vyr::RegisterEffectElementTypes();
    EffectHarness harness(std::make_shared<DiffuseDelay>(), vyr::ChannelLayout::Mono);
    const std::vector<float> input = vyr::test::effects::Noise(3000, 7);
    EXPECT_EQ(harness.RunMono(input), input);
}
} // namespace
