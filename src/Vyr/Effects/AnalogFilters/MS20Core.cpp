/*
 * Advances one filter channel: each host sample becomes several circuit steps, and each step finds
 * the increments of two integrators by Newton iteration before adding them. SetCoefficients has to
 * come before Step, since k and omega start at 0. The increments stay in y0 and y1 as the first
 * guess for the next step, so Clear is what makes a channel start afresh.
 */
#include "Vyr/Effects/AnalogFilters/MS20Core.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vyr
{
namespace
{
/** (a, b) for "ResonanceTrim" 0, 0.1, ... 1. */
constexpr std::array<std::array<double, 2>, 11> kMS20Trim{{{2.063635, 1.314278},
                                                           {2.06192, 1.385688},
                                                           {2.061411, 1.463379},
                                                           {2.061943, 1.548671},
                                                           {2.063361, 1.643228},
                                                           {2.065561, 1.749079},
                                                           {2.068483, 1.868755},
                                                           {2.072104, 2.005497},
                                                           {2.076427, 2.163567},
                                                           {2.081486, 2.348711},
                                                           {2.087344, 2.568901}}};
/** 1 / (2 pi). */
constexpr double kMS20InverseTwoPi = 0.15915494309189535;
} // namespace

void MS20Core::TrimCoefficients(double trim, double& a, double& b) noexcept
{
    // The table has 11 rows; modulation can carry the trim anywhere.
    const double t = (trim > 0.0 ? std::min(trim, 1.0) : 0.0) * 10.0;
    const auto i = static_cast<std::size_t>(std::floor(t));
    const double f = t - static_cast<double>(i);
    const auto& lower = kMS20Trim[i];
    // At trim 1, i is already the last row, and the min keeps the upper row there too. Trim 0.25
    // gives i = 2 and f = 0.5, so a = 2.061677 and b = 1.506025.
    const auto& upper = kMS20Trim[std::min<std::size_t>(i, 9) + 1];
    a = lower[0] + f * (upper[0] - lower[0]);
    b = lower[1] + f * (upper[1] - lower[1]);
}

double MS20Core::CurveSlope(double t) noexcept
{
    const double t2 = t * t;
    const double t4 = t2 * t2;
    // This equals (t2 - 9)^2 / (9 (t2 + 3)^2): 1 at t = 0, 0 at t = 3, and never negative.
    return (t4 - 18.0 * t2 + 81.0) / (9.0 * t4 + 54.0 * t2 + 81.0);
}

void MS20Core::SetCoefficients(double q, double cutoffHz, double sampleRate, double v, double trim) noexcept
{
    resonance = q;
    cutoff = cutoffHz;
    volts = v;
    TrimCoefficients(trim, a, b);
    oversampling = 2;
    k = resonance * r2 / (r1 + r2);
    // The 2.0 repeats the oversampling set above, so the two must change together. 1000 Hz at a
    // rate of 48000 gives about 0.0654.
    omega = sampleRate > 0.0 ? cutoff / (2.0 * sampleRate * kMS20InverseTwoPi) : 0.0;
}

void MS20Core::Clear() noexcept
{
    s0 = s1 = y0 = y1 = pA = pB = 0.0;
}

void MS20Core::Solve(double uA, double uB) noexcept
{
    const double averageA = 0.5 * (uA + pA);
    const double averageB = 0.5 * (uB + pB);
    for (std::int32_t iteration = 0; iteration < iterationLimit; ++iteration)
    {
        const double w0 = s0 + 0.5 * y0;
        const double w1 = s1 + 0.5 * y1;
        const double v = k * (w1 + uB);
        const double feedback = v + a * Curve(b * v);
        // g0 and g1 are what is left over in the two integrator equations at the midpoint; both
        // reach 0 at the solution. The increments are swapped: g0 belongs to y1 and g1 to y0.
        const double g0 = y1 - omega * (feedback + w0 - w1 - averageB);
        const double g1 = y0 - omega * (averageA - w0 - feedback);
        const double j = 0.5 * k * (1.0 + a * b * CurveSlope(b * k * (w1 + averageB)));
        const double j00 = -0.5 * omega;
        const double j01 = 1.0 - omega * (j - 0.5);
        const double j10 = 1.0 + 0.5 * omega;
        const double j11 = omega * j;
        const double determinant = j00 * j11 - j01 * j10;
        if (determinant == 0.0 || !std::isfinite(determinant))
            break;
        const double d0 = -(j11 * g0 - j01 * g1) / determinant;
        const double d1 = -(j00 * g1 - j10 * g0) / determinant;
        // A correction below the tolerance is dropped, not added.
        if (std::max(std::abs(d0), std::abs(d1)) < tolerance)
            break;
        y0 += d0;
        y1 += d1;
    }
}

double MS20Core::Step(double uA, double uB) noexcept
{
    double sum = 0.0;
    for (std::int32_t step = 0; step < oversampling; ++step)
    {
        Solve(uA, uB);
        // The output is the midpoint value, so it must be read before s1 advances and before pB is
        // overwritten.
        sum += s1 + 0.5 * y1 + 0.5 * (uB + pB);
        s0 += y0;
        s1 += y1;
        pA = uA;
        pB = uB;
    }
    return sum / static_cast<double>(oversampling);
}
} // namespace vyr
