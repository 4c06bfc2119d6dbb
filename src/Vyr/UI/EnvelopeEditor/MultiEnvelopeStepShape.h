#pragma once

#include <cmath>

namespace vyr
{
/** The level of an envelope step from l0 to l1 with curve c (-1..1) at the fraction p of its length: the ramp
    the engine renders (CurveSegment with curvature 0.5 - 0.5c), in double precision. Threads: any. */
inline double MultiEnvelopeStepShape(double l0, double l1, double c, double p)
{
    if (p <= 0.0 || l0 == l1)
        return l0;
    if (p >= 1.0)
        return l1;
    if (c == 0.0)
        return l0 + p * (l1 - l0);
    if (c <= -1.0)
        return l1;
    if (c >= 1.0)
        return l0;
    const double ratio = (1.0 + c) / (1.0 - c);
    const double q = ratio * ratio;
    if (q == 1.0 || q == 0.0)
        return l0 + p * (l1 - l0);
    const double qp = std::pow(q, p);
    return l0 * qp + (l1 - q * l0) * (qp - 1.0) / (q - 1.0);
}
} // namespace vyr
