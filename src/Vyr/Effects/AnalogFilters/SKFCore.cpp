/*
 * Runs a resonant two-state low-pass in place, one channel per object, with the amplifier's
 * clipping folded into its feedback. Rails turns a range and a bias into two limits, which
 * SetCoefficients stores beside the derived gain and step size. Process reads those and carries
 * x0, x1 and the last input from block to block. SetCoefficients leaves that history alone, so
 * settings can change between blocks without restarting the filter.
 */
#include "Vyr/Effects/AnalogFilters/SKFCore.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr double kSKFInverseTwoPi = 0.15915494309189535;
/** Below this step the "Hard" output takes the excess at the step's start. */
constexpr double kSKFSmallStep = 1e-5;
} // namespace

void SKFCore::Rails(double range, double bias, double& positive, double& negative) noexcept
{
    // Range 5 with bias -0.5 gives 2.5 and -5; with bias 0.5 it gives 5 and -2.5.
    if (bias <= 0.0)
    {
        positive = range * (1.0 + bias);
        negative = -range;
    }
    else
    {
        positive = range;
        negative = range * (bias - 1.0);
    }
}

void SKFCore::SetCoefficients(double cutoffHz, double q, double sampleRate, double positive, double negative,
                              std::int32_t outputChoice) noexcept
{
    positiveRail = positive;
    negativeRail = negative;
    quality = q;
    cutoff = cutoffHz;
    output = outputChoice;
    oversampling = 2;
    const auto oversampledRate = static_cast<double>(2.0f * static_cast<float>(sampleRate));
    gain = 3.0 - 1.0 / quality;
    // The angle advanced per substep: 1000 Hz at a host rate of 48000 Hz gives about 0.0654. A
    // zero rate gives 0, which freezes both states.
    omega = oversampledRate > 0.0 ? cutoff / (oversampledRate * kSKFInverseTwoPi) : 0.0;
}

void SKFCore::Process(float* samples, std::uint32_t frames) noexcept
{
    const double n = oversampling;
    const double k = gain;
    const double w = omega;
    auto excess = [&](double v) { return std::max(v - positiveRail, 0.0) + std::min(v - negativeRail, 0.0); };
    auto excessIntegral = [&](double v)
    {
        const double above = std::max(v - positiveRail, 0.0);
        const double below = std::min(v - negativeRail, 0.0);
        return above * above + below * below;
    };
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        const double u = samples[i];
        double acc = 0.0;
        for (std::int32_t s = 0; s < oversampling; ++s)
        {
            // The amplifier's output held at the rail it would cross, through its secant gain.
            const auto x1f = static_cast<double>(static_cast<float>(x1));
            // g is fixed from x1 at the start of the substep, so the step stays linear and one 2x2
            // solve finishes it without iterating.
            double g = k;
            if (k * x1f < negativeRail)
                g = negativeRail / x1f;
            else if (k * x1f > positiveRail)
                g = positiveRail / x1f;
            const double ua = previous + (s / n) * (u - previous);
            const double ub = previous + ((s + 1) / n) * (u - previous);
            // A(g) = [[-2, 1 - 2g], [1, g - 1]], B = (1, 0).
            const double a01 = 1.0 - 2.0 * g;
            const double a11 = g - 1.0;
            const double r0 = w * (-2.0 * x0 + a01 * x1) + 0.5 * w * (ua + ub);
            const double r1 = w * (x0 + a11 * x1);
            const double m00 = 1.0 + w;
            const double m01 = -0.5 * w * a01;
            const double m10 = -0.5 * w;
            const double m11 = 1.0 - 0.5 * w * a11;
            const double determinant = m00 * m11 - m01 * m10;
            const double d0 = (m11 * r0 - m01 * r1) / determinant;
            const double d1 = (m00 * r1 - m10 * r0) / determinant;
            const double x1New = x1 + d1;
            const double mid = 0.5 * (x1 + x1New);
            if (output == 1)
            {
                // excessIntegral is twice the antiderivative, hence the 2 in the divisor. With k =
                // 2, a rail at 5 and x1 going from 2 to 3, the mean excess is (1 - 0) / 4 = 0.25
                // and the output (5 - 0.25) / 2 = 2.375.
                const double mean =
                    std::abs(d1) >= kSKFSmallStep
                        ? (excessIntegral(k * x1New) - excessIntegral(k * x1)) / (2.0 * k * d1)
                        : excess(k * x1);
                acc += (k * mid - mean) / k;
            }
            else
                acc += mid;
            x0 += d0;
            x1 = x1New;
        }
        samples[i] = static_cast<float>(acc / n);
        previous = u;
    }
}
} // namespace vyr
