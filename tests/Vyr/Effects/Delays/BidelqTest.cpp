// Bidelq: the delay and feedback sides, the mix ends, reflection against rotation, the input and output
// rotations, sync with the 5 s limit, the tails with diffusion, the crusher's rate and bit steps, the
// shortening by diffusion and by dispersion, the peak compensation, the tape output factor, a mono bus,
// every formatter and parser, the generic ids, the start value of DiffusionAmount, and values carried out
// of range.
#include "Vyr/Effects/Delays/Bidelq.h"

#include "DelayTestSignals.h"
#include "Vyr/Engine/Parameters/GenericParameterIds.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
using vyr::Bidelq;
using vyr::BidelqDsp;
using vyr::test::delays::FirstAbove;
using vyr::test::delays::Impulse;
using vyr::test::effects::EffectHarness;

/** A prepared kernel over its own memory: wet only, no filters, no ducking. */
struct BidelqKernel : vyr::test::delays::StereoKernel<BidelqDsp>
{
    // With both stages off, an echo's level is just the product of the loop gains, so tests can
    // compare single samples with exact figures. Tests that need the filters switch them on again
    // before running.
    explicit BidelqKernel(float rate = 48000.0f) : StereoKernel(rate)
    {
        dsp.filtering = false;
        dsp.duckerAttenuation = 0.0f;
    }
};

// Sums magnitudes over the half-open range from `from` to `to`, so samples of opposite sign do not
// cancel. A range reaching past the end is cut at the vector's size.
float AbsSum(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    float sum = 0.0f;
    for (std::size_t n = from; n < to && n < x.size(); ++n)
        sum += std::abs(x[n]);
    return sum;
}

TEST(BidelqTest, RatiosSetEachSidesDelayAndLoopGain)
{
    struct Case
    {
        float delayRatio;
        float feedbackRatio;
        std::size_t leftAt;
        std::size_t rightAt;
        float leftGain;
        float rightGain;
    };
    // 0.01 s at 48 kHz is 480 samples; feedback 0.6.
    const Case cases[] = {{0.0f, 0.0f, 480, 480, 0.6f, 0.6f},
                          {0.5f, 0.0f, 480, 240, 0.6f, 0.6f},
                          {-0.5f, 0.0f, 240, 480, 0.6f, 0.6f},
                          {0.0f, 0.5f, 480, 480, 0.6f, 0.3f},
                          {0.0f, -0.5f, 480, 480, 0.3f, 0.6f}};
    for (const Case& c : cases)
    {
        BidelqKernel k;
        k.dsp.delayTime = 0.01f;
        k.dsp.feedback = 0.6f;
        k.dsp.delayRatio = c.delayRatio;
        k.dsp.feedbackRatio = c.feedbackRatio;
        std::vector<float> left = Impulse(1200), right = Impulse(1200);
        k.Run(left, right);
        SCOPED_TRACE(testing::Message() << "ratios " << c.delayRatio << ", " << c.feedbackRatio);
        EXPECT_EQ(FirstAbove(left), c.leftAt);
        EXPECT_EQ(FirstAbove(right), c.rightAt);
        // The first echo already carries the feedback gain once, so its height reads that side's
        // loop gain directly.
        EXPECT_NEAR(left[c.leftAt], c.leftGain, 1e-6f);
        EXPECT_NEAR(right[c.rightAt], c.rightGain, 1e-6f);
    }
}

TEST(BidelqTest, TheMixEndsAndFeedbackZero)
{
    BidelqKernel dry;
    dry.dsp.mix = 0.0f;
    std::vector<float> l = vyr::test::effects::Noise(4000, 3), r = vyr::test::effects::Noise(4000, 4);
    const std::vector<float> l0 = l, r0 = r;
    dry.Run(l, r);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);

    BidelqKernel silent;
    silent.dsp.feedback = 0.0f;
    // A mix of 0.75 leaves a dry gain of sqrt(0.25) = 0.5. Feedback scales even the first echo, so
    // at 0 nothing from the delay line may be added to that.
    silent.dsp.mix = 0.75f;
    std::vector<float> left(6000, 1.0f), right(6000, -1.0f);
    silent.Run(left, right);
    for (std::size_t n = 0; n < left.size(); ++n)
        ASSERT_FLOAT_EQ(left[n], 0.5f) << "only the dry signal at sqrt(1 - mix), sample " << n;

    BidelqKernel wet;
    wet.dsp.delayTime = 0.01f;
    std::vector<float> a = Impulse(600), b = Impulse(600);
    wet.Run(a, b);
    EXPECT_EQ(a[0], 0.0f) << "mix 1: no dry signal";
    // Neither mix nor feedback is set on this kernel, so these two checks also depend on its
    // starting values, a mix of 1 and a feedback of 0.3.
    EXPECT_NEAR(a[480], 0.3f, 1e-6f);
}

TEST(BidelqTest, ReflectionAgainstRotation)
{
    struct Case
    {
        bool reflection;
        float rotation;
        float echoes[3][2]; // left and right of echoes 1, 2, 3
    };
    // The impulse enters on the left only. Reflection swaps the sides on each further pass; a
    // rotation of 90 degrees also moves left to right, but brings right back to left negated. The
    // two therefore agree on echoes 1 and 2, and only the sign of echo 3, 0.125 against -0.125,
    // tells them apart.
    const Case cases[] = {{true, 0.0f, {{0.5f, 0.0f}, {0.0f, 0.25f}, {0.125f, 0.0f}}},
                          {false, 0.0f, {{0.5f, 0.0f}, {0.25f, 0.0f}, {0.125f, 0.0f}}},
                          {false, 90.0f, {{0.5f, 0.0f}, {0.0f, 0.25f}, {-0.125f, 0.0f}}}};
    for (const Case& c : cases)
    {
        BidelqKernel k;
        k.dsp.delayTime = 0.01f;
        k.dsp.feedback = 0.5f;
        k.dsp.reflection = c.reflection;
        k.dsp.rotation = c.rotation;
        std::vector<float> left = Impulse(1700), right(1700, 0.0f);
        k.Run(left, right);
        for (std::size_t e = 0; e < 3; ++e)
        {
            // The delay is 480 samples, so the echoes stand at 480, 960 and 1440, all within the
            // 1700 samples run.
            const std::size_t at = 480 * (e + 1);
            EXPECT_NEAR(left[at], c.echoes[e][0], 1e-6f)
                << c.reflection << " " << c.rotation << ", echo " << e;
            EXPECT_NEAR(right[at], c.echoes[e][1], 1e-6f)
                << c.reflection << " " << c.rotation << ", echo " << e;
        }
    }
}

TEST(BidelqTest, InputAndOutputRotations)
{
    struct Case
    {
        float inputRotation;
        float outputRotation;
        float inputWidth;
        float outputWidth;
        float left;
        float right;
    };
    const float h = std::sqrt(0.5f);
    // An input of (1, 0.5); feedback 1, so the first echo is the loop input itself.
    const Case cases[] = {{1.0f, 0.0f, 1.0f, 1.0f, 0.5f * h, 1.5f * h},
                          {1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 0.5f},
                          {0.0f, 0.0f, 0.0f, 1.0f, 0.75f, 0.75f},
                          {0.0f, 0.0f, 1.0f, 0.0f, 0.75f, 0.75f}};
    for (const Case& c : cases)
    {
        BidelqKernel k;
        k.dsp.delayTime = 0.01f;
        k.dsp.feedback = 1.0f;
        k.dsp.inputRotation = c.inputRotation;
        k.dsp.outputRotation = c.outputRotation;
        k.dsp.inputWidth = c.inputWidth;
        k.dsp.outputWidth = c.outputWidth;
        std::vector<float> left = Impulse(600), right = Impulse(600, 0.5f);
        k.Run(left, right);
        SCOPED_TRACE(testing::Message() << c.inputRotation << ", " << c.outputRotation << ", " << c.inputWidth
                                        << ", " << c.outputWidth);
        EXPECT_NEAR(left[480], c.left, 1e-5f);
        EXPECT_NEAR(right[480], c.right, 1e-5f);
    }
}

TEST(BidelqTest, SyncWithTheFiveSecondLimit)
{
    vyr::RegisterEffectElementTypes();
    Bidelq delay;
    const auto id = Bidelq::GetParameterIdAt(Bidelq::kDelayTime);
    delay.SetParameter(id, 0.25f);
    delay.SetSyncToHost(true);
    EXPECT_FLOAT_EQ(delay.GetParameter<float>(id), 0.5f) << "half a beat at 120";

    // The kernel does its own conversion, beats x 60 / tempo: half a beat is 0.25 s at 120 and
    // 0.75 s at 40. Four beats at 40 would be 6 s, which is where the limit takes hold.
    BidelqKernel k;
    k.dsp.tempoSync = true;
    k.dsp.delayTime = 0.5f;
    k.dsp.tempo = 120.0f;
    EXPECT_NEAR(k.dsp.DelaySeconds(), 0.25f, 1e-6f);
    k.dsp.tempo = 40.0f;
    EXPECT_NEAR(k.dsp.DelaySeconds(), 0.75f, 1e-6f);
    k.dsp.delayTime = 4.0f;
    EXPECT_FLOAT_EQ(k.dsp.DelaySeconds(), 5.0f) << "6 s played at 5 s";

    delay.SetSyncToHost(false);
    EXPECT_NEAR(delay.GetParameter<float>(id), 0.25f, 1e-6f);
    delay.SetSyncToHost(true);
    // 128 beats at 120 are 64 s, so leaving sync must limit the converted value to 5 s rather than
    // just convert it.
    delay.SetParameter(id, 128.0f);
    delay.SetSyncToHost(false);
    EXPECT_FLOAT_EQ(delay.GetParameter<float>(id), 5.0f);
}

TEST(BidelqTest, Tails)
{
    struct Case
    {
        float feedback;
        float peakGain;
        bool diffusion;
        std::int32_t tail;
    };
    // Feedback 0.5, 1 s at 48 kHz: (1 + 4.5 / log10 2) x 48000; the diffusion adds
    // 48000 x (1 - 22.5 / log10 0.2) x 0.02.
    const double echoes = (1.0 + 4.5 / std::log10(2.0)) * 48000.0;
    const double diffused = 48000.0 * (1.0 - 22.5 / std::log10(0.2)) * 0.02;
    // A tail of -1 stands for one without an end. It is expected at feedback 1, and also for a
    // peak gain above 0 dB even though the feedback is only 0.5. Feedback 0 still counts one full
    // delay, 48000 samples.
    const Case cases[] = {{0.5f, 0.0f, false, static_cast<std::int32_t>(echoes)},
                          {0.5f, 0.0f, true, static_cast<std::int32_t>(echoes + diffused)},
                          {1.0f, 0.0f, false, -1},
                          {0.5f, 3.0f, false, -1},
                          {0.0f, 0.0f, false, 48000}};
    for (const Case& c : cases)
    {
        BidelqKernel k;
        k.dsp.delayTime = 1.0f;
        k.dsp.feedback = c.feedback;
        k.dsp.peakGain = c.peakGain;
        k.dsp.diffusion = c.diffusion;
        k.dsp.diffusionAmount = 0.2f;
        k.dsp.diffusionSpread = 20.0f;
        // Two samples of slack absorb the difference between single and double precision before
        // the result is cut to an integer.
        EXPECT_NEAR(k.dsp.GetTailLength(), c.tail, 2)
            << c.feedback << ", " << c.peakGain << ", " << c.diffusion;
    }
}

TEST(BidelqTest, TheCrushersRateAndBitSteps)
{
    BidelqKernel at44(44100.0f);
    at44.dsp.crusherFreq = 8;
    EXPECT_EQ(at44.dsp.CrusherAverageLength(), 1u);
    EXPECT_FLOAT_EQ(at44.dsp.CrusherHoldPeriod(), 1.0f);
    at44.dsp.crusherFreq = 0;
    EXPECT_EQ(at44.dsp.CrusherAverageLength(), 11u) << "4 kHz at 44.1 kHz";
    // 44100 / 4000 = 11.025. The averaging needs a whole number of samples and takes 11, while the
    // hold period keeps the fraction.
    EXPECT_FLOAT_EQ(at44.dsp.CrusherHoldPeriod(), 11.025f);
    at44.dsp.crusherFreq = 42;
    EXPECT_EQ(at44.dsp.CrusherAverageLength(), 1u) << "past the table: its last rate";

    struct Case
    {
        std::int32_t bits;
        float input;
    };
    for (const Case& c : {Case{4, 0.53f}, Case{16, 0.53f}, Case{4, -0.3f}})
    {
        BidelqKernel k(44100.0f);
        k.dsp.crusher = true;
        k.dsp.crusherFreq = 8;
        k.dsp.crusherBits = c.bits;
        // 0.05 s at 44.1 kHz is 2205 samples, exactly the length of the constant input below. The
        // second, silent run therefore plays that input back from its first sample, and sample
        // 1500 lies well inside it.
        k.dsp.delayTime = 0.05f;
        k.dsp.feedback = 1.0f;
        std::vector<float> left(2205, c.input), right(2205, 0.0f);
        k.Run(left, right);
        // The first pass, settled: the held value after the low-pass, whose gain at 0 Hz is 1.
        std::vector<float> l2(2000, 0.0f), r2(2000, 0.0f);
        k.Run(l2, r2);
        const float settled = l2[1500];
        // One step is 2 to the power of -bits, so 0.0625 for 4 bits. The input 0.53 is about 8.48
        // steps and cannot pass through unchanged; a whole number of steps nearby is 0.5 or
        // 0.5625.
        const float step = std::ldexp(1.0f, -c.bits);
        // std::remainder measures the signed distance to the nearest multiple, so a value just
        // below a step counts as close to it, which fmod would report as almost a full step away.
        EXPECT_NEAR(std::remainder(settled, step), 0.0f, 1e-4f) << c.bits << " bits: a whole number of steps";
        EXPECT_NEAR(settled, c.input, 2.0f * step) << c.bits;
    }
}

TEST(BidelqTest, DiffusionAndDispersionShortenTheLines)
{
    struct Case
    {
        bool diffusion;
        bool dispersion;
        float seconds;
        float target;
    };
    // At 48 kHz: 10 ms of diffusion spread is 480 samples, dispersion 64; never below Q = 22.
    const Case cases[] = {{false, false, 0.02f, 960.0f},
                          {true, false, 0.02f, 480.0f},
                          {false, true, 0.02f, 896.0f},
                          {true, true, 0.02f, 416.0f},
                          {true, true, 0.005f, 22.0f}};
    for (const Case& c : cases)
    {
        BidelqKernel k;
        k.dsp.delayTime = c.seconds;
        k.dsp.diffusion = c.diffusion;
        k.dsp.diffusionSpread = 10.0f;
        k.dsp.dispersion = c.dispersion;
        std::vector<float> l(64, 0.0f), r(64, 0.0f);
        // The block is silent because only the target delays worked out during the run are read.
        k.Run(l, r);
        EXPECT_FLOAT_EQ(k.dsp.GetTargetDelay(0), c.target) << c.diffusion << c.dispersion << " " << c.seconds;
        EXPECT_FLOAT_EQ(k.dsp.GetTargetDelay(1), c.target) << c.diffusion << c.dispersion << " " << c.seconds;
    }
    // The diffuser's own delay makes up for it: with silent junctions the echo keeps its time.
    BidelqKernel k;
    k.dsp.delayTime = 0.02f;
    k.dsp.feedback = 1.0f;
    k.dsp.diffusion = true;
    k.dsp.diffusionAmount = 0.0f;
    k.dsp.diffusionSpread = 10.0f;
    std::vector<float> warm(1000, 0.0f), warmRight(1000, 0.0f);
    k.Run(warm, warmRight);
    std::vector<float> left = Impulse(1500), right(1500, 0.0f);
    k.Run(left, right);
    // The shortened line gives 480 samples and the diffuser the other 480. The slack of 8 samples
    // is far smaller than the error if either part were left out.
    EXPECT_NEAR(static_cast<double>(FirstAbove(left)), 960.0, 8.0);
}

TEST(BidelqTest, PeakCompensationAndTheTapeOutputFactor)
{
    // The first echo passes the filters once; the compensation is a plain gain on it.
    const auto firstEcho = [](float compensation)
    {
        BidelqKernel k;
        k.dsp.delayTime = 0.01f;
        k.dsp.feedback = 0.5f;
        k.dsp.filtering = true;
        k.dsp.peakGain = 6.0f;
        k.dsp.peakCompensation = compensation;
        std::vector<float> left = Impulse(960), right(960, 0.0f);
        k.Run(left, right);
        // The echo is due at 480 and the next one at 960, so this window takes in the first echo
        // and its filter ringing but stops before the second.
        return AbsSum(left, 470, 960);
    };
    const float none = firstEcho(0.0f);
    // Compensation takes back its share of the 6 dB peak: at 1 the gain is 10^(-6/20) = 10^-0.3,
    // about 0.501, and at 0.5 it is 10^-0.15, about 0.708.
    EXPECT_NEAR(firstEcho(1.0f) / none, std::pow(10.0f, -0.3f), 1e-4f);
    EXPECT_NEAR(firstEcho(0.5f) / none, std::pow(10.0f, -0.15f), 1e-4f);

    BidelqKernel tape;
    tape.dsp.tapeDrive = 0.0f;
    // The constant 0.5477 is sqrt(0.3). The formula is checked tightly first; the plain figure
    // below it guards against an error in the formula as written here.
    EXPECT_NEAR(tape.dsp.TapeOutputFactor(),
                1.0 / std::sqrt(10.0 - 10.0 * std::tanh(0.5477225575051661) / 0.5477225575051661), 1e-6);
    EXPECT_NEAR(tape.dsp.TapeOutputFactor(), 1.059f, 1e-3f);
}

TEST(BidelqTest, TheDiffusionLeavesTheLibraryGeneratorAlone)
{
    std::srand(11);
    const int expected = std::rand();
    // Seeding again with 11 restarts the sequence, so the next call to rand must give `expected`.
    // If building the diffusion drew even one number from the library generator, the sequence
    // would have moved on.
    std::srand(11);
    BidelqKernel k;
    k.dsp.diffusion = true;
    std::vector<float> l = Impulse(256), r(256, 0.0f);
    k.Run(l, r);
    EXPECT_EQ(std::rand(), expected);
    // The taps are reproducible: a second kernel builds the same line.
    BidelqKernel other;
    // The library generator now stands at another point than it did for the first kernel, so equal
    // output also shows that the taps do not depend on its state.
    other.dsp.diffusion = true;
    std::vector<float> l2 = Impulse(256), r2(256, 0.0f);
    other.Run(l2, r2);
    EXPECT_EQ(l, l2);
    ASSERT_EQ(k.dsp.GetDiffuser(0).GetTotalDelay(), other.dsp.GetDiffuser(0).GetTotalDelay());
}

TEST(BidelqTest, ValuesCarriedOutOfRangeStayFinite)
{
    struct Case
    {
        // Each case holds a label for the failure message and a plain function pointer, so the
        // lambdas in the table must not capture anything.
        const char* what;
        void (*set)(BidelqDsp&);
    };
    const Case cases[] = {
        {"crusher index 99", [](BidelqDsp& d) { d.crusherFreq = 99; }},
        {"crusher index -4", [](BidelqDsp& d) { d.crusherFreq = -4; }},
        {"crusher bits 40", [](BidelqDsp& d) { d.crusherBits = 40; }},
        {"crusher bits -2", [](BidelqDsp& d) { d.crusherBits = -2; }},
        {"peak Q NaN", [](BidelqDsp& d) { d.peakQ = std::numeric_limits<float>::quiet_NaN(); }},
        {"peak Q 0", [](BidelqDsp& d) { d.peakQ = 0.0f; }},
        {"dispersion at 20 kHz", [](BidelqDsp& d) { d.dispersionFreq = 20000.0f; }},
        {"diffusion amount 7", [](BidelqDsp& d) { d.diffusionAmount = 7.0f; }},
        {"tape drive 9", [](BidelqDsp& d) { d.tapeDrive = 9.0f; }},
        {"feedback 5", [](BidelqDsp& d) { d.feedback = 5.0f; }},
    };
    for (const Case& c : cases)
    {
        // At 32 kHz half the sample rate is 16 kHz, so the 20 kHz used for the peak, and for the
        // dispersion in one case, lies above what the rate can carry.
        BidelqKernel k(32000.0f);
        k.dsp.delayTime = 0.01f;
        k.dsp.feedback = 0.9f;
        k.dsp.filtering = true;
        k.dsp.peakGain = 6.0f;
        k.dsp.peakFreq = 20000.0f;
        k.dsp.crusher = k.dsp.dispersion = k.dsp.diffusion = k.dsp.tapeSaturation = true;
        // Runs after the common settings so that its value wins; feedback 5, for instance,
        // replaces the 0.9 above.
        c.set(k.dsp);
        // The cases write straight into the kernel's fields, so the kernel is told of the change
        // explicitly. The diffusion has a mark of its own, hence two calls.
        k.dsp.MarkDirty();
        k.dsp.MarkDiffusionDirty();
        std::vector<float> left = vyr::test::effects::Noise(32000, 5),
                           right = vyr::test::effects::Noise(32000, 6);
        // One second of noise at a delay of 320 samples is about 100 passes through the loop,
        // enough for slow growth to show. The bound of 100 catches a loop that climbs without yet
        // reaching infinity.
        k.Run(left, right);
        for (std::size_t n = 0; n < left.size(); ++n)
            ASSERT_TRUE(std::isfinite(left[n]) && std::isfinite(right[n]) && std::abs(left[n]) < 100.0f)
                << c.what << ", sample " << n;
    }
}

TEST(BidelqTest, FormatsAndParsers)
{
    vyr::RegisterEffectElementTypes();
    Bidelq delay;
    auto& registry = vyr::ParameterRegistry::Instance();
    const auto text = [&](Bidelq::Index index, float value)
    { return registry.Find<float>(Bidelq::GetParameterIdAt(index))->ValueToText(&delay, value); };
    EXPECT_EQ(text(Bidelq::kFeedback, 0.3f), vyr::String("30.0 %"));
    EXPECT_EQ(text(Bidelq::kRotation, -45.0f), vyr::String("-45.0\xC2\xB0"));
    EXPECT_EQ(text(Bidelq::kDelayRatio, 0.0f), vyr::String("Same"));
    // The text shows the factor left on the shortened side, not the ratio itself: 0.9 reads as 1 -
    // 0.9 = 0.10 on the right, and the sign picks the letter.
    EXPECT_EQ(text(Bidelq::kDelayRatio, 0.9f), vyr::String("R x 0.10"));
    EXPECT_EQ(text(Bidelq::kDelayRatio, -0.9f), vyr::String("L x 0.10"));
    EXPECT_EQ(text(Bidelq::kFeedbackRatio, -0.25f), vyr::String("L x 0.75"));
    EXPECT_EQ(text(Bidelq::kInputRotation, 0.0f), vyr::String("None"));
    // Rotations are stored from -1 to 1 and shown in degrees, with 45 for a full turn to one side,
    // so -0.5 reads as -22.5. The two escaped bytes are the degree sign in UTF-8.
    EXPECT_EQ(text(Bidelq::kInputRotation, 1.0f), vyr::String("45.0\xC2\xB0 R"));
    EXPECT_EQ(text(Bidelq::kOutputRotation, -1.0f), vyr::String("-45.0\xC2\xB0 L"));
    EXPECT_EQ(text(Bidelq::kOutputRotation, -0.5f), vyr::String("-22.5\xC2\xB0 L"));

    struct Parse
    {
        Bidelq::Index index;
        const char* text;
        bool ok;
        float value;
    };
    // Parsing undoes the formatting: "R x 0.66" gives 1 - 0.66 = 0.34. Without a letter the sign
    // decides the side, so "0.8" gives 0.2 and "-0.5" gives -(1 - 0.5). Rotations are divided by
    // 45, with the degree sign and the space optional: "9" gives 0.2.
    const Parse parses[] = {{Bidelq::kDelayRatio, "Same", true, 0.0f},
                            {Bidelq::kDelayRatio, "R x 0.66", true, 0.34f},
                            {Bidelq::kDelayRatio, "L x 0.5", true, -0.5f},
                            {Bidelq::kDelayRatio, "0.8", true, 0.2f},
                            {Bidelq::kDelayRatio, "-0.5", true, -0.5f},
                            {Bidelq::kDelayRatio, "twice", false, 0.0f},
                            {Bidelq::kInputRotation, "None", true, 0.0f},
                            {Bidelq::kInputRotation, "22.5\xC2\xB0 R", true, 0.5f},
                            {Bidelq::kInputRotation, "-22.5\xC2\xB0 L", true, -0.5f},
                            {Bidelq::kInputRotation, "45R", true, 1.0f},
                            {Bidelq::kOutputRotation, "9", true, 0.2f},
                            {Bidelq::kOutputRotation, "wide", false, 0.0f}};
    for (const Parse& p : parses)
    {
        float value = 0.0f;
        const bool ok = registry.Find<float>(Bidelq::GetParameterIdAt(p.index))
                            ->TextToValue(&delay, vyr::String(p.text), value);
        EXPECT_EQ(ok, p.ok) << p.text;
        // A refused text is judged by the return value alone; what it leaves in `value` is not
        // part of the check.
        if (p.ok)
            EXPECT_NEAR(value, p.value, 1e-5f) << p.text;
    }

    const auto* crusher = registry.Find<std::int32_t>(Bidelq::GetParameterIdAt(Bidelq::kCrusherFreq));
    EXPECT_EQ(crusher->ValueToText(&delay, 8), vyr::String("44 kHz"));
    EXPECT_EQ(crusher->ValueToText(&delay, 9), vyr::String("48 kHz"));
    EXPECT_EQ(crusher->ValueToText(&delay, 0), vyr::String("4 kHz"));
    // The parameter stores an index into the rate table, not a frequency, so the default of 9
    // means 48 kHz. Inserting a rate earlier in the table would change what stored values mean.
    EXPECT_EQ(crusher->defaultValue, 9);
    const auto* interpolation = registry.Find<std::int32_t>(Bidelq::GetParameterIdAt(Bidelq::kInterpolation));
    EXPECT_EQ(interpolation->ValueToText(&delay, 2), vyr::String("Cubic"));
    EXPECT_EQ(interpolation->ValueToText(&delay, 0), vyr::String("Drop"));
}

TEST(BidelqTest, GenericIdsAndTheDiffusionAmountsStart)
{
    vyr::RegisterEffectElementTypes();
    Bidelq delay;
    const auto generic = vyr::Element::GetGenericIds();
    // Samples the mapping at both ends and in between. Index 34 is the last one mapped, so 35
    // below is the first that must come back as it went in.
    const std::pair<std::uint32_t, Bidelq::Index> mapped[] = {
        {0, Bidelq::kDelayTime},      {1, Bidelq::kDelayRatio},  {11, Bidelq::kModulation},
        {15, Bidelq::kInterpolation}, {16, Bidelq::kMix},        {20, Bidelq::kPeakQ},
        {25, Bidelq::kReflection},    {34, Bidelq::kCrusherBits}};
    for (const auto& [index, parameter] : mapped)
        EXPECT_EQ(delay.ResolveParameterId(generic.GetId(index)), Bidelq::GetParameterIdAt(parameter))
            << index;
    EXPECT_EQ(delay.ResolveParameterId(generic.GetId(35)), generic.GetId(35)) << "past the table: unchanged";
    EXPECT_EQ(delay.ResolveParameterId(generic.GetId(40)), generic.GetId(40));

    const auto id = Bidelq::GetParameterIdAt(Bidelq::kDiffusionAmount);
    // The element's starting value and the registry's default differ on purpose in this test, 0.3
    // against 0.2. Bringing them into line would change either new elements or whatever relies on
    // the registered default.
    EXPECT_FLOAT_EQ(delay.GetParameter<float>(id), 0.3f) << "a new element starts at 0.3";
    EXPECT_FLOAT_EQ(vyr::ParameterRegistry::Instance().Find<float>(id)->defaultValue, 0.2f);
    EXPECT_EQ(delay.GetName(), vyr::String("Bidelq"));
}

TEST(BidelqTest, AMonoBusPassesUnchanged)
{
    vyr::RegisterEffectElementTypes();
    EffectHarness harness(std::make_shared<Bidelq>(), vyr::ChannelLayout::Mono);
    const std::vector<float> input = vyr::test::effects::Noise(3000, 7);
    // The element keeps its default settings, and the comparison is exact: on a mono bus neither
    // echoes nor the dry gain of the mix may touch the signal.
    EXPECT_EQ(harness.RunMono(input), input);
}

TEST(BidelqTest, TheElementsEchoesDuckUnderTheDrySignal)
{
    vyr::RegisterEffectElementTypes();
    // A loud input: what the echoes add to the dry signal, with the default 20 dB of ducking and without.
    const auto added = [](float attenuation)
    {
        auto delay = std::make_shared<Bidelq>();
        delay->SetParameter(Bidelq::GetParameterIdAt(Bidelq::kDelayTime), 0.01f);
        // The input below changes sign on every sample, which is a tone at half the sample rate.
        // Filters in the loop would alter its level and blur the comparison.
        delay->SetParameter(Bidelq::GetParameterIdAt(Bidelq::kFiltering), false);
        delay->SetParameter(Bidelq::GetParameterIdAt(Bidelq::kDuckerAttenuation), attenuation);
        EffectHarness harness(delay, vyr::ChannelLayout::Stereo);
        std::vector<float> loud(2400);
        // The 480-sample delay is even, so each echo has the same sign as the dry sample it lands
        // on. The two add up in magnitude, which is what allows the dry part to be subtracted from
        // the sum.
        for (std::size_t n = 0; n < loud.size(); ++n)
            loud[n] = n % 2 == 0 ? 0.9f : -0.9f;
        const auto out = harness.Run({loud, loud});
        // Takes away the dry share of the 1000 samples, 0.9 x sqrt(0.5) each or about 636 in
        // total; the square root is the dry gain at a mix of 0.5. The window starts after two
        // delays have passed.
        return AbsSum(out[0], 1000, 2000) - 1000.0f * 0.9f * std::sqrt(0.5f);
    };
    const float open = added(0.0f);
    // Makes sure there are real echoes to duck, so that the ratio below is not formed from a
    // divisor near 0.
    EXPECT_GT(open, 100.0f);
    // An attenuation of 20 dB is a factor of 10^(-20/20) = 0.1. The wide tolerance leaves room for
    // ducking that is not quite complete.
    EXPECT_NEAR(added(20.0f) / open, 0.1f, 0.03f);
}

} // namespace
