#include "Vyr/Effects/Filters/RingTail.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace vyr
{
namespace
{
/** Slower than this the ring takes minutes to fall 120 dB: the filter rings as if self-oscillating. */
constexpr double kSlowestDecay = 1e-6;
/** Poles this near z = -1 sit on the ladder stages' zeros. */
constexpr double kCancelledNearNyquist = 0.01;
constexpr int kLadderRootIterations = 200;

using Complex = std::complex<double>;

/** The ladder's characteristic polynomial z (z + p)^4 + k g^4 (z + 1)^4 over g^4, in t with z = 1 - g t:
    its ringing roots lie near t = 2 whatever the cutoff, so a low cutoff loses no precision to z near 1. */
Complex LadderPolynomial(Complex t, double g, double k) noexcept
{
    const Complex a = 2.0 - t;
    const Complex b = 2.0 - g * t;
    const Complex a2 = a * a;
    const Complex b2 = b * b;
    return (1.0 - g * t) * (a2 * a2) + k * (b2 * b2);
}
} // namespace

std::int32_t RingTailFrames(double decayPerSample, double timeConstants, std::int32_t shortestFrames) noexcept
{
    if (!(decayPerSample >= kSlowestDecay))
        return -1;
    const double frames = std::ceil(timeConstants / decayPerSample);
    if (!(frames < static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return -1;
    return std::max(shortestFrames, static_cast<std::int32_t>(frames));
}

double PoleDecay(double radius) noexcept
{
    radius = std::abs(radius);
    if (!(radius < 1.0))
        return 0.0;
    return -std::log(radius);
}

double TwoPoleDecay(double trace, double determinant) noexcept
{
    const double discriminant = trace * trace - 4.0 * determinant;
    if (discriminant < 0.0)
        return PoleDecay(std::sqrt(determinant)); // a complex pair, both of radius sqrt(det)
    const double root = std::sqrt(discriminant);
    return PoleDecay(0.5 * std::max(std::abs(trace + root), std::abs(trace - root)));
}

RingDecay LadderRing(double g, double k) noexcept
{
    if (!(g > 0.0 && std::isfinite(g) && k >= 0.0 && std::isfinite(k)))
        return {};
    if (k == 0.0)
    {
        // No feedback: the four stage poles at 1 - 2 g.
        const double pole = 1.0 - 2.0 * g;
        if (std::abs(pole + 1.0) < kCancelledNearNyquist)
            return {std::numeric_limits<double>::infinity(), kTwoPoleRingTimeConstants};
        return {PoleDecay(pole), kFourfoldPoleTimeConstants};
    }
    // Durand-Kerner from the feedback's four roots at a low cutoff, 2 - 2 k^(1/4) e^(j pi (2m + 1) / 4), and
    // the delay's one near z = 0.
    std::array<Complex, 5> roots;
    const double spread = 2.0 * std::pow(k, 0.25);
    for (int m = 0; m < 4; ++m)
        roots[static_cast<std::size_t>(m)] = 2.0 - spread * std::polar(1.0, std::numbers::pi * (2 * m + 1) / 4.0);
    roots[4] = Complex(1.0 / g, 0.1);
    const double lead = -g;
    for (int iteration = 0; iteration < kLadderRootIterations; ++iteration)
    {
        double largestStep = 0.0;
        for (std::size_t i = 0; i < roots.size(); ++i)
        {
            Complex denominator = lead;
            for (std::size_t j = 0; j < roots.size(); ++j)
                if (j != i)
                    denominator *= roots[i] - roots[j];
            const Complex step = LadderPolynomial(roots[i], g, k) / denominator;
            if (!std::isfinite(step.real()) || !std::isfinite(step.imag()))
                continue;
            roots[i] -= step;
            largestStep = std::max(largestStep, std::abs(step) / (1.0 + std::abs(roots[i])));
        }
        if (largestStep < 1e-14)
            break;
    }
    RingDecay slowest{std::numeric_limits<double>::infinity(), kTwoPoleRingTimeConstants};
    std::size_t slowestRoot = roots.size();
    for (std::size_t i = 0; i < roots.size(); ++i)
    {
        const Complex t = roots[i];
        if (std::abs(2.0 - g * t) < kCancelledNearNyquist)
            continue;
        // |z|^2 = 1 - 2 g Re t + g^2 |t|^2, formed without losing the small part next to 1.
        const double radius2Less1 = -2.0 * g * t.real() + g * g * std::norm(t);
        if (!(radius2Less1 < 0.0))
            return {};
        const double decay = -0.5 * std::log1p(radius2Less1);
        if (decay < slowest.decay)
        {
            slowest.decay = decay;
            slowestRoot = i;
        }
    }
    if (slowestRoot == roots.size())
        return slowest;
    // Poles nearer the slowest than its own decay (in t, about Re t) add to its ring's early growth.
    const Complex ts = roots[slowestRoot];
    int crowding = 0;
    for (std::size_t i = 0; i < roots.size(); ++i)
        if (i != slowestRoot && std::abs(roots[i] - ts) < std::abs(ts.real()))
            ++crowding;
    slowest.timeConstants = kTwoPoleRingTimeConstants +
                            (kFourfoldPoleTimeConstants - kTwoPoleRingTimeConstants) * std::min(crowding, 3) / 3.0;
    return slowest;
}

std::int32_t LadderTailFrames(double g, double k, std::int32_t shortestFrames) noexcept
{
    if (g == 0.0)
        return shortestFrames;
    const RingDecay ring = LadderRing(g, k);
    return RingTailFrames(ring.decay, ring.timeConstants, shortestFrames);
}
} // namespace vyr
