// The state-variable kernel: its outputs when new, the critically damped low-pass, the undamped ring and its
// decay under soft drive, the soft curve, unknown responses, the cutoff at half the rate, clearing, and the
// bound that keeps the lossless core finite, a stereo pair in one pass against two single ones, and long
// moving runs against the trapezoidal steps in double precision.
#include "Vyr/DSP/SVFKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace
{
using vyr::SVFKernel;

constexpr float kRate = 48000.0f;

SVFKernel Tuned(float frequency, float resonance)
{
    SVFKernel kernel;
    kernel.SetResonance(resonance);
    kernel.SetFrequency(frequency, kRate);
    return kernel;
}

std::vector<float> Filtered(SVFKernel& kernel, std::vector<float> samples, int response, int drive = 0)
{
    kernel.Process(samples.data(), static_cast<unsigned>(samples.size()), response, drive);
    return samples;
}

std::vector<float> KernelImpulse(std::size_t length, float height = 1.0f)
{
    std::vector<float> samples(length, 0.0f);
    samples[0] = height;
    return samples;
}

float Peak(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    float peak = 0.0f;
    for (std::size_t n = from; n < to; ++n)
        peak = std::max(peak, std::abs(x[n]));
    return peak;
}

TEST(SVFKernelTest, ANewKernelPassesOnlyItsHighPass)
{
    const std::vector<float> input{0.5f, -0.25f, 1.0f, 0.0f, 0.75f};
    for (const int response : {0, 1})
    {
        SVFKernel kernel;
        for (const float y : Filtered(kernel, input, response))
            EXPECT_EQ(y, 0.0f) << "response " << response;
    }
    SVFKernel kernel;
    EXPECT_EQ(Filtered(kernel, input, SVFKernel::kHighPass), input);
}

TEST(SVFKernelTest, AtResonanceZeroTheLowPassIsCriticallyDampedWithUnityAtDc)
{
    SVFKernel kernel = Tuned(1000.0f, 0.0f);
    EXPECT_EQ(kernel.damping, 1.0f);
    const std::vector<float> step = Filtered(kernel, std::vector<float>(4800, 1.0f), 0);
    EXPECT_NEAR(step.back(), 1.0f, 1e-5f);
    // Critically damped: the step rises without overshoot.
    for (std::size_t n = 1; n < step.size(); ++n)
        ASSERT_GE(step[n], step[n - 1] - 1e-7f) << n;
    EXPECT_LE(*std::max_element(step.begin(), step.end()), 1.0f + 1e-6f);
}

TEST(SVFKernelTest, UndampedTheRingLastsAndSoftDriveLetsItDie)
{
    constexpr std::size_t second = 48000;
    SVFKernel linear = Tuned(1000.0f, 1.0f);
    const std::vector<float> ring = Filtered(linear, KernelImpulse(second), SVFKernel::kBandPass);
    const float early = Peak(ring, 0, 480);
    EXPECT_GT(early, 0.01f);
    EXPECT_NEAR(Peak(ring, second - 480, second), early, early * 0.01f) << "no decay in a second";

    SVFKernel soft = Tuned(1000.0f, 1.0f);
    const std::vector<float> dying =
        Filtered(soft, KernelImpulse(second, 20.0f), SVFKernel::kBandPass, SVFKernel::kSoftDrive);
    EXPECT_LT(Peak(dying, second - 480, second), 0.5f * Peak(dying, 0, 480));
}

TEST(SVFKernelTest, TheSoftCurve)
{
    EXPECT_EQ(SVFKernel::Soft(3.0f), 1.0f);
    EXPECT_NEAR(SVFKernel::Soft(0.5f), 0.5f * 27.25f / 29.25f, 1e-6f);
    EXPECT_NEAR(SVFKernel::Soft(1.0f), 0.778f, 5e-4f);
    EXPECT_NEAR(SVFKernel::Soft(9.0f), 1.286f, 5e-4f);
    EXPECT_EQ(SVFKernel::Soft(-3.0f), -1.0f);
}

TEST(SVFKernelTest, ResponsesOutsideTheListAreTheLowPass)
{
    std::vector<float> noise(512);
    for (std::size_t n = 0; n < noise.size(); ++n)
        noise[n] = std::sin(0.37f * static_cast<float>(n * n % 101));
    SVFKernel reference = Tuned(2000.0f, 0.4f);
    const std::vector<float> lowPass = Filtered(reference, noise, 0);
    for (const int response : {7, -1, 5})
    {
        SVFKernel kernel = Tuned(2000.0f, 0.4f);
        EXPECT_EQ(Filtered(kernel, noise, response), lowPass) << response;
    }
}

TEST(SVFKernelTest, HalfTheRateStaysFinite)
{
    SVFKernel kernel = Tuned(0.5f * kRate, 0.0f);
    EXPECT_GT(kernel.g, 1e15f);
    EXPECT_TRUE(std::isfinite(kernel.g));
    std::vector<float> input(256);
    for (std::size_t n = 0; n < input.size(); ++n)
        input[n] = (n % 3 == 0 ? 0.8f : -0.3f);
    for (const int response : {0, 1, 2, 3, 4})
    {
        SVFKernel k = kernel;
        const std::vector<float> out = Filtered(k, input, response);
        for (std::size_t n = 0; n < out.size(); ++n)
            ASSERT_TRUE(std::isfinite(out[n])) << "response " << response << ", sample " << n;
        if (response == 0)
        {
            EXPECT_NEAR(out[100], input[100], 1e-5f) << "the low-pass passes its input";
        }
    }
}

TEST(SVFKernelTest, ResetStateStartsTheNextCallFromSilence)
{
    SVFKernel kernel = Tuned(1500.0f, 0.7f);
    const std::vector<float> input = KernelImpulse(64);
    const std::vector<float> first = Filtered(kernel, input, SVFKernel::kBandPass);
    const SVFKernel before = kernel;
    kernel.ResetState();
    EXPECT_EQ(kernel.s1, 0.0f);
    EXPECT_EQ(kernel.s2, 0.0f);
    EXPECT_EQ(kernel.damping, before.damping);
    EXPECT_EQ(kernel.frequency, before.frequency);
    EXPECT_EQ(kernel.g, before.g);
    EXPECT_EQ(Filtered(kernel, input, SVFKernel::kBandPass), first);
}

TEST(SVFKernelTest, ALosslessCoreDrivenAtItsCutoffStaysBounded)
{
    // Undamped and linear, a sine at the cutoff adds up every period (a 0.1 sine reaches about 3,000 in ten
    // seconds) and goes on to infinity; a loud one passes the bound within the ten seconds here.
    SVFKernel kernel = Tuned(1000.0f, 1.0f);
    std::vector<float> block(4800);
    std::size_t t = 0;
    for (int b = 0; b < 100; ++b) // ten seconds
    {
        for (float& x : block)
            x = 10.0f * static_cast<float>(
                            std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(t++) / kRate));
        kernel.Process(block.data(), static_cast<unsigned>(block.size()), 0, 0);
        for (const float y : block)
            ASSERT_TRUE(std::isfinite(y)) << "block " << b;
        ASSERT_LE(std::abs(kernel.s1), SVFKernel::kStateBound);
        ASSERT_LE(std::abs(kernel.s2), SVFKernel::kStateBound);
    }
}

TEST(SVFKernelTest, APairInOnePassGivesEachChannelsOwnSamples)
{
    // Two kernels tuned apart, over two different inputs loud enough to reach the bound when undamped: the
    // pair's samples and states are those of each kernel's own Process, bit for bit, for every response and
    // drive.
    struct Case
    {
        float leftFrequency, leftResonance, rightFrequency, rightResonance, level;
    };
    const Case cases[] = {{1000.0f, 0.3f, 2500.0f, 0.9f, 0.5f}, {440.0f, 1.0f, 1000.0f, 1.0f, 40.0f}};
    std::vector<float> left(997), right(997);
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        left[n] = static_cast<float>(std::sin(0.091 * static_cast<double>(n)) +
                                     0.3 * std::sin(1.7 * static_cast<double>(n)));
        right[n] = static_cast<float>(std::cos(0.131 * static_cast<double>(n * n % 211)));
    }
    for (const Case& c : cases)
        for (int drive = 0; drive < 2; ++drive)
            for (int response = 0; response <= 5; ++response)
            {
                SVFKernel a = Tuned(c.leftFrequency, c.leftResonance),
                          b = Tuned(c.rightFrequency, c.rightResonance);
                SVFKernel pairA = a, pairB = b;
                std::vector<float> l = left, r = right;
                for (float& x : l)
                    x *= c.level;
                for (float& x : r)
                    x *= c.level;
                std::vector<float> pairL = l, pairR = r;
                for (const unsigned block : {1u, 32u, 512u, 452u})
                {
                    const std::size_t from = block == 1u ? 0 : block == 32u ? 1 : block == 512u ? 33 : 545;
                    a.Process(l.data() + from, block, response, drive);
                    b.Process(r.data() + from, block, response, drive);
                    SVFKernel::ProcessPair(pairA, pairB, pairL.data() + from, pairR.data() + from, block,
                                           response, drive);
                }
                const std::string where = "response " + std::to_string(response) + ", drive " +
                                          std::to_string(drive) + ", level " + std::to_string(c.level);
                EXPECT_EQ(pairL, l) << where;
                EXPECT_EQ(pairR, r) << where;
                EXPECT_EQ(pairA.s1, a.s1) << where;
                EXPECT_EQ(pairA.s2, a.s2) << where;
                EXPECT_EQ(pairB.s1, b.s1) << where;
                EXPECT_EQ(pairB.s2, b.s2) << where;
            }
}

/** The trapezoidal steps as the kernel once ran them, in T from the kernel's own g and damping: double gives
    the filter that a single-precision form rounds; float gives those steps' own rounding, a yardstick. */
template <class T> struct TrapezoidalSteps
{
    T Step(T x, const SVFKernel& k, int response, bool soft) noexcept
    {
        const T g = k.g, damping = k.damping;
        const T d = T(1) / ((T(2) * damping + g) * g + T(1));
        const T cd = (T(2) * damping + g) * d;
        const T hp = (x * d - s2 * d) - cd * s1;
        const T bp = (x - s2) * (g * d) + s1 * d;
        const T lp = bp * g + s2;
        s1 = hp * (T(2) * g) + s1;
        s2 = bp * (T(2) * g) + s2;
        if (soft)
        {
            s1 = SVFKernel::Soft(s1);
            s2 = SVFKernel::Soft(s2);
        }
        switch (response)
        {
        case SVFKernel::kBandPass:
            return bp;
        case SVFKernel::kHighPass:
            return hp;
        case SVFKernel::kPeak:
            return lp - hp;
        case SVFKernel::kNotch:
            return lp + hp;
        default:
            return lp;
        }
    }
    T s1 = 0, s2 = 0;
};

TEST(SVFKernelTest, OverLongMovingRunsTheOutputStaysOnTheTrapezoidalFilter)
{
    // Ten seconds of noise in blocks of odd sizes, the cutoff sweeping 40 Hz to 15 kHz and the resonance 0 to
    // 0.95 between blocks (retuned in the setters), a stereo pair with its channels tuned apart, alone or in
    // one pass. Linear, every output stays within a millionth of the loudest output of the steps run in
    // double precision, no further than their single-precision run strays, and no further in the last two
    // seconds than in the first two (the settings repeat every two). Soft, the output is the single-precision
    // steps'.
    constexpr std::size_t kLength = 480000, kWindow = 96000;
    constexpr unsigned kBlocks[] = {1, 7, 32, 97, 512, 13, 300, 64, 511, 3};
    std::vector<float> left(kLength), right(kLength);
    std::uint32_t seed = 12345;
    for (std::size_t n = 0; n < kLength; ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        left[n] = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        right[n] =
            0.3f * static_cast<float>(std::sin(0.0123 * static_cast<double>(n))) + 0.5f * left[n] * left[n];
    }
    const auto settings = [](std::size_t at, double shift)
    {
        const double t = static_cast<double>(at) / kRate;
        const double sweep = 0.5 - 0.5 * std::cos(std::numbers::pi * (t + shift));            // period 2 s
        const double rise = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (t + 0.3 * shift)); // period 1 s
        return std::pair{static_cast<float>(40.0 * std::pow(375.0, sweep)), static_cast<float>(0.95 * rise)};
    };
    for (int drive = 0; drive < 2; ++drive)
        for (int response = 0; response <= 4; ++response)
        {
            SVFKernel kernels[2];
            TrapezoidalSteps<double> exact[2];
            TrapezoidalSteps<float> single[2];
            std::vector<float> out[2] = {left, right}, singleOut[2] = {left, right};
            // Per channel and two-second window: the new form's and the single-precision steps' largest
            // errors against the exact steps, and the exact steps' largest output.
            double newError[2][5] = {}, singleError[2][5] = {}, level[2][5] = {};
            std::size_t block = 0;
            for (std::size_t at = 0; at < kLength; ++block)
            {
                const auto n = static_cast<unsigned>(
                    std::min<std::size_t>(kBlocks[block % std::size(kBlocks)], kLength - at));
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto [frequency, resonance] = settings(at, 0.37 * ch);
                    // The resonance last, as a Q change alone reaches a prepared kernel: its setter redesigns.
                    kernels[ch].SetFrequency(frequency, kRate);
                    kernels[ch].SetResonance(resonance);
                }
                if (block % 3 == 0)
                    SVFKernel::ProcessPair(kernels[0], kernels[1], out[0].data() + at, out[1].data() + at, n,
                                           response, drive);
                else
                    for (int ch = 0; ch < 2; ++ch)
                        kernels[ch].Process(out[ch].data() + at, n, response, drive);
                for (int ch = 0; ch < 2; ++ch)
                {
                    const std::vector<float>& in = ch == 0 ? left : right;
                    for (std::size_t i = at; i < at + n; ++i)
                    {
                        const double y =
                            exact[ch].Step(static_cast<double>(in[i]), kernels[ch], response, drive == 1);
                        const float z = single[ch].Step(in[i], kernels[ch], response, drive == 1);
                        singleOut[ch][i] = z;
                        const std::size_t w = i / kWindow;
                        newError[ch][w] =
                            std::max(newError[ch][w], std::abs(static_cast<double>(out[ch][i]) - y));
                        singleError[ch][w] =
                            std::max(singleError[ch][w], std::abs(static_cast<double>(z) - y));
                        level[ch][w] = std::max(level[ch][w], std::abs(y));
                    }
                }
                at += n;
            }
            for (int ch = 0; ch < 2; ++ch)
            {
                const std::string where = "drive " + std::to_string(drive) + ", response " +
                                          std::to_string(response) + ", channel " + std::to_string(ch);
                if (drive == SVFKernel::kSoftDrive)
                {
                    EXPECT_EQ(out[ch], singleOut[ch])
                        << where << ": the soft core runs the steps as they are";
                    continue;
                }
                const double loudest = *std::max_element(std::begin(level[ch]), std::end(level[ch]));
                for (int w = 0; w < 5; ++w)
                {
                    EXPECT_LE(newError[ch][w], 1e-6 * loudest) << where << ", window " << w;
                    EXPECT_LE(newError[ch][w], singleError[ch][w]) << where << ", window " << w;
                }
                EXPECT_LE(newError[ch][4], 2.0 * newError[ch][0] + 1e-7 * loudest) << where << ": grows";
            }
        }
}
} // namespace
