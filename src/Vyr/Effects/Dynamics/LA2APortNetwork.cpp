/*
 * Evaluates the triode's grid and plate currents with their derivatives, and inverts the 4×4
 * matrix of the Newton solvers. The plain pair of methods serves the output stage and the limited
 * pair the side chain. Currents and derivatives are separate calls that store their results in the
 * triode, so a solver needs both at matching voltages.
 */
#include "Vyr/Effects/Dynamics/LA2APortNetwork.h"

#include <cmath>

namespace vyr
{
namespace
{
/** sr(t) = t + sqrt(t² + 1) and its derivative 1 + t / sqrt(t² + 1). */
inline double La2aSr(double t) noexcept
{
    // Approaches 2t for large positive t and 0 for large negative t: 3 gives 6.162 and -3 gives
    // 0.162. The factors of 0.5 in the callers make up for the 2.
    return t + std::sqrt(t * t + 1.0);
}
inline double La2aSrSlope(double t) noexcept
{
    return 1.0 + t / std::sqrt(t * t + 1.0);
}

/** The grid-limit curve and its slope. */
inline double La2aLimit(double g) noexcept
{
    if (g < -0.05)
        return g;
    if (g > 0.25)
        return 0.602 * g + 0.04;
    return ((LA2ATriode::kC3 * g + LA2ATriode::kC2) * g + LA2ATriode::kC1) * g + LA2ATriode::kC0;
}
// Must keep the same breakpoints as La2aLimit, or the Newton derivatives stop matching the
// currents.
inline double La2aLimitSlope(double g) noexcept
{
    if (g < -0.05)
        return 1.0;
    if (g > 0.25)
        return 0.602;
    return 3.0 * LA2ATriode::kC3 * g * g + 2.0 * LA2ATriode::kC2 * g + LA2ATriode::kC1;
}

const double kLa2aGridRest = La2aSr(-LA2ATriode::kVgamma / LA2ATriode::kVs);
} // namespace

void LA2ATriode::EvaluateCurrents(double g, double p) noexcept
{
    // Subtracting the rest value makes the grid current exactly zero at g = 0.
    ig = 0.5 * kGg * (La2aSr((g - kVgamma) / kVs) - kLa2aGridRest);
    const double s = (g / std::sqrt(p * p + kKvb) + 1.0 / kMu) / kCg;
    ip = 0.5 * kGp * p * La2aSr(s);
}

void LA2ATriode::EvaluateJacobian(double g, double p) noexcept
{
    const double t = (g - kVgamma) / kVs;
    dIgdVgk = kGg / kVs * 0.5 * La2aSrSlope(t);
    const double root = std::sqrt(p * p + kKvb);
    const double s = (g / root + 1.0 / kMu) / kCg;
    dIpdVgk = kGp * p / (kCg * root) * 0.5 * La2aSrSlope(s);
    dIpdVpk = kGp * (0.5 * La2aSr(s) - 0.5 * La2aSrSlope(s) * p * p * g / (kCg * root * root * root));
}

void LA2ATriode::EvaluateLimitedCurrents(double g, double p) noexcept
{
    const double phi = La2aLimit(g);
    // Adds a second term driven by the limited grid voltage. Below -0.05 both terms are equal, and
    // the two currents are twice those of EvaluateCurrents.
    ig = 0.5 * kGg * (La2aSr((g - kVgamma) / kVs) + La2aSr((phi - kVgamma) / kVs) - 2.0 * kLa2aGridRest);
    const double root = std::sqrt(p * p + kKvb);
    ip = 0.5 * kGp * p * (La2aSr((phi / root + 1.0 / kMu) / kCg) + La2aSr((g / root + 1.0 / kMu) / kCg));
}

void LA2ATriode::EvaluateLimitedJacobian(double g, double p) noexcept
{
    const double phi = La2aLimit(g);
    const double slope = La2aLimitSlope(g);
    // The chain rule brings in slope for the term that depends on g through phi.
    dIgdVgk =
        0.5 * kGg / kVs * (La2aSrSlope((g - kVgamma) / kVs) + La2aSrSlope((phi - kVgamma) / kVs) * slope);
    const double root = std::sqrt(p * p + kKvb);
    const double sPhi = (phi / root + 1.0 / kMu) / kCg;
    const double sG = (g / root + 1.0 / kMu) / kCg;
    dIpdVgk = 0.5 * kGp * p / (kCg * root) * (La2aSrSlope(sPhi) * slope + La2aSrSlope(sG));
    // d s / d p = -x p / (Cg root³) for s = (x / root + 1/mu) / Cg.
    const double cube = root * root * root;
    dIpdVpk = 0.5 * kGp * (La2aSr(sPhi) + La2aSr(sG)) +
              0.5 * kGp * p *
                  (La2aSrSlope(sPhi) * (-phi * p / (kCg * cube)) + La2aSrSlope(sG) * (-g * p / (kCg * cube)));
}

// The matrix must be invertible; no check is made here.
LA2AMatrix<4, 4> InvertNewtonMatrix(const LA2AMatrix<4, 4>& m) noexcept
{
    // Eigen's closed form for fixed 4×4 matrices.
    return m.inverse();
}
} // namespace vyr
