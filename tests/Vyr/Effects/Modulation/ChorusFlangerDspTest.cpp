// The chorus/flanger core: glides in sub-blocks against separate calls, the first block without a glide, the
// feedback's scaling of the wet signal, the odd-channel inversion that cancels in L + R, the saturation
// curve, the transience-speed rule and the fixed-delay mode.
#include "Vyr/Effects/Modulation/ChorusFlangerDsp.h"
#include "Vyr/Effects/Modulation/ChorusFlangerResampler.h"
#include "support/EffectKit/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using CoreUnderTest = vyr::ChorusFlangerDsp::ChorusFlanger;
using vyr::ChorusFlangerModel::Resampler;

// Drives the chorus/flanger core directly, without an element around it, and checks the output
// against closed-form values or a second core. DspCore supplies the memory, the resampler and
// neutral settings, then prepares the core and settles its glides. A test then changes the public
// targets and either calls SettleGlides to jump to them or lets Process glide there.
constexpr float kDspCoreRate = 48000.0f;

/** A core over its own memory, with the enhancers, gain modulation and saturation off. */
struct DspCore
{
    explicit DspCore(std::uint32_t channels = 2) : reader(Resampler::kModelPhases), count(channels)
    {
        core.SetResampler(&reader);
        // Sized for calls of up to 512 frames, the same limit given to Prepare, so no test may
        // pass Run a larger block. The vector must not be resized afterwards, because the core
        // works in it.
        memory.assign(CoreUnderTest::FloatsFor(channels, 512), 0.0f);
        core.target.delay = 0.01f;
        core.target.wetGain = 1.0f;
        core.target.modulationRatio = 0.2f;
        core.target.delayModulationRate = 2.0f;
        core.SetDryTransientEnhancement(0.0f);
        core.SetWetTransientEnhancement(0.0f);
        core.SetLowPassCutoff(20000.0f);
        core.SetHighPassCutoff(20.0f);
        core.feedbackTarget = 0.0f;
        core.Prepare(channels, 512, kDspCoreRate, memory.data());
        core.SettleGlides();
    }

    /** Processes the channels in place, in calls of `block`. */
    void Run(std::vector<std::vector<float>>& channels, std::uint32_t block)
    {
        const auto total = static_cast<std::uint32_t>(channels[0].size());
        // The length comes from channel 0, so all channels must be equally long. The last call
        // takes the remainder: 1200 frames in blocks of 32 end with one of 16.
        for (std::uint32_t done = 0; done < total; done += block)
        {
            std::vector<float*> pointers;
            for (auto& c : channels)
                pointers.push_back(c.data() + done);
            core.Process(pointers.data(), std::min(block, total - done), pointers.data());
        }
    }

    // The core is given the addresses of the reader and the memory. Members are destroyed in
    // reverse order, so both are declared before it and outlive it.
    Resampler reader;
    std::uint32_t count;
    std::vector<float> memory;
    CoreUnderTest core;
};

TEST(ChorusFlangerDspTest, AFortyFrameBlockGlidesTwiceAsFarAsCallsOfThirtyTwoAndEight)
{
    DspCore whole;
    DspCore split;
    for (DspCore* c : {&whole, &split})
    {
        // A first block: the line's values glide only after it.
        std::vector<std::vector<float>> start(2, std::vector<float>(16, 0.1f));
        c->Run(start, 16);
        c->core.dryGainTarget = 0.0f;
        c->core.feedbackTarget = 1.0f;
        c->core.target.wetGain = 0.0f;
    }
    std::vector<std::vector<float>> a(2, std::vector<float>(40, 0.1f));
    std::vector<std::vector<float>> b = a;
    whole.Run(a, 40);
    std::vector<float*> first{b[0].data(), b[1].data()};
    split.core.Process(first.data(), 32, first.data());
    std::vector<float*> second{b[0].data() + 32, b[1].data() + 32};
    split.core.Process(second.data(), 8, second.data());
    // 5 * 40 / 48000 = 0.00417. A call of 40 frames runs as two sub-blocks, and each glides by the
    // length of the whole call, 0.00833 in all. Calls of 32 and 8 glide by 0.00333 and 0.00083,
    // which add up to one step.
    const float step = 5.0f * 40.0f / kDspCoreRate;
    EXPECT_NEAR(whole.core.GetDryGain(), 1.0f - 2.0f * step, 1e-6f);
    EXPECT_NEAR(split.core.GetDryGain(), 1.0f - step, 1e-6f);
    EXPECT_NEAR(whole.core.GetFeedback(), 2.0f * step, 1e-6f);
    EXPECT_NEAR(whole.core.GetCurrentLine().wetGain, 1.0f - 2.0f * step, 1e-6f);
}

TEST(ChorusFlangerDspTest, TheFirstBlockAfterPrepareTakesTheTargetsAtOnce)
{
    DspCore c;
    c.core.target.wetGain = 2.5f;
    c.core.target.delay = 0.004f;
    std::vector<float> memory(CoreUnderTest::FloatsFor(2, 512));
    // Prepared again with no SettleGlides after it, so the first Process call itself has to take
    // up the new targets.
    c.core.Prepare(2, 512, kDspCoreRate, memory.data());
    std::vector<std::vector<float>> x(2, std::vector<float>(16, 0.0f));
    c.Run(x, 16);
    EXPECT_EQ(c.core.GetCurrentLine().wetGain, 2.5f);
    EXPECT_EQ(c.core.GetCurrentLine().delay, 0.004f);
    // The counter advances by one per frame from Prepare on.
    EXPECT_EQ(c.core.GetLineState().counter, 16u);
}

TEST(ChorusFlangerDspTest, FeedbackScalesTheWetSignalAndStereoWetCancelsInTheSum)
{
    // An impulse: until the first echo returns, the wet signal with feedback is feedback times the plain
    // read.
    DspCore plain;
    DspCore fed;
    fed.core.feedbackTarget = 0.5f;
    fed.core.SettleGlides();
    for (DspCore* c : {&plain, &fed})
    {
        // With the dry signal off, the output is the wet signal alone.
        c->core.dryGainTarget = 0.0f;
        // The conditioner's slow envelope follows at once: the impulse is not ducked.
        c->core.SetTransienceSpeed(100.0f);
        c->core.SettleGlides();
    }
    std::vector<std::vector<float>> a(2, std::vector<float>(1200, 0.0f));
    // The channels get unequal impulses, yet their wet signals must still cancel: both carry one
    // common signal with opposite signs.
    a[0][0] = 1.0f;
    a[1][0] = 0.5f;
    std::vector<std::vector<float>> b = a;
    plain.Run(a, 32);
    fed.Run(b, 32);
    float energy = 0.0f;
    // The delay is nominally 480 samples, so 800 frames hold the first echo and stop before the
    // second, near 960.
    for (std::size_t n = 0; n < 800; ++n)
    {
        EXPECT_NEAR(b[0][n], 0.5f * a[0][n], 1e-6f) << n;
        EXPECT_NEAR(a[0][n] + a[1][n], 0.0f, 1e-6f) << "the wet signal is inverted on the odd channel, " << n;
        energy += a[0][n] * a[0][n];
    }
    // Without this, a silent output would satisfy both comparisons above.
    EXPECT_GT(energy, 1e-4f) << "the delayed impulse is heard";
}

TEST(ChorusFlangerDspTest, LeftPlusRightIsTheDrySumTimesTheDryGain)
{
    DspCore c;
    c.core.dryGainTarget = 0.924f;
    c.core.feedbackTarget = 0.3f;
    c.core.SettleGlides();
    std::vector<std::vector<float>> x{vyr::test::effects::Noise(4000, 3), vyr::test::effects::Noise(4000, 4)};
    const std::vector<std::vector<float>> in = x;
    c.Run(x, 512);
    float side = 0.0f;
    for (std::size_t n = 0; n < 4000; ++n)
    {
        // The wet parts cancel in the sum, so only the dry gain remains, whatever the feedback.
        ASSERT_NEAR(x[0][n] + x[1][n], 0.924f * (in[0][n] + in[1][n]), 1e-5f) << n;
        side = std::max(side, std::abs((x[0][n] - x[1][n]) - 0.924f * (in[0][n] - in[1][n])));
    }
    EXPECT_GT(side, 0.01f) << "L - R carries the wet signal";
}

TEST(ChorusFlangerDspTest, SaturationBendsOnlyThePositiveHalf)
{
    // The expected y solves y + 9 * y * y = 1, with 9 the square of the amount 3: 0.2824 + 0.7176
    // = 1.
    EXPECT_NEAR(CoreUnderTest::Saturate(1.0f, 3.0f), (std::sqrt(9.25f) - 0.5f) / 9.0f, 1e-7f);
    EXPECT_NEAR(CoreUnderTest::Saturate(1.0f, 3.0f), 0.2824f, 1e-4f);
    EXPECT_EQ(CoreUnderTest::Saturate(-1.0f, 3.0f), -1.0f);
    EXPECT_NEAR(CoreUnderTest::Saturate(1e-4f, 2.0f), 1e-4f, 1e-7f) << "slope 1 at 0";
}

TEST(ChorusFlangerDspTest, ATransienceSpeedAboveNinetyNineIsStoredAsTenThousand)
{
    CoreUnderTest core;
    core.SetTransienceSpeed(100.0f);
    EXPECT_EQ(core.GetTransienceSpeed(), 10000.0f);
    // 99 itself is still stored unchanged; the switch happens above it. The impulse test relies on
    // this by setting 100.
    core.SetTransienceSpeed(99.0f);
    EXPECT_EQ(core.GetTransienceSpeed(), 99.0f);
}

TEST(ChorusFlangerDspTest, WithoutPitchShiftTheReadIsTheTruncatedDelayPlusOne)
{
    DspCore c;
    c.core.pitchShift = false;
    c.core.target.modulationRatio = 0.0f;
    // Truncated to 484, plus one, this puts the echo at sample 485. Rounding to nearest and then
    // adding one would give 486.
    c.core.target.delay = 0.0101f; // 484.8 samples
    c.core.dryGainTarget = 0.0f;
    c.core.SettleGlides();
    std::vector<std::vector<float>> x(2, std::vector<float>(600, 0.0f));
    x[0][0] = 1.0f;
    x[1][0] = 1.0f;
    c.Run(x, 64);
    std::size_t first = 0;
    // Counts exact zeros, so the output has to be truly silent before the echo. If no echo comes,
    // the count stops at 600 and the check fails.
    while (first < 600 && x[0][first] == 0.0f)
        ++first;
    EXPECT_EQ(first, 485u);
}
TEST(ChorusFlangerDspTest, ANonFiniteInputDoesNotStayInTheHistory)
{
    DspCore c;
    c.core.feedbackTarget = 0.5f;
    c.core.SettleGlides();
    std::vector<std::vector<float>> poisoned(2, std::vector<float>(32, std::nanf("")));
    c.Run(poisoned, 32);
    std::vector<std::vector<float>> after{vyr::test::effects::Noise(4000, 1),
                                          vyr::test::effects::Noise(4000, 2)};
    // 4000 frames reach well past the 480-sample delay, so a NaN kept in the line would be read
    // back, and the feedback would keep it circulating.
    c.Run(after, 256);
    for (float x : after[0])
        ASSERT_TRUE(std::isfinite(x));
}
} // namespace
