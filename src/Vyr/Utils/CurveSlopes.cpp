#include "Vyr/Utils/CurveSlopes.h"

#include <cmath>

namespace vyr
{
namespace
{
// Below this rise a segment counts as flat.
constexpr float kFlatRise = 1e-10f;

/** What a slope may be for a segment of rise d: 0 against the segment's direction (or when unknown), at most
    3 d, else unchanged. */
float LimitSlope(float slope, float d) noexcept
{
    const float ratio = slope / d;
    if (!(ratio >= 0.0f))
        return 0.0f;
    if (ratio > 3.0f)
        return 3.0f * d;
    return slope;
}
} // namespace

void ComputeCyclicSplineSlopes(const float* y, float* m, std::uint32_t n) noexcept
{
    if (n == 0)
        return;
    auto next = [n](std::uint32_t i) { return i + 1 == n ? 0u : i + 1; };
    auto previous = [n](std::uint32_t i) { return i == 0 ? n - 1 : i - 1; };

    for (std::uint32_t j = 0; j < n; ++j)
        m[j] = (y[next(j)] - y[previous(j)]) / 2.0f;

    // In order: a slope limited by one segment is the input of the next.
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const std::uint32_t k = next(i);
        const float d = y[k] - y[i];
        float a = 0.0f;
        float b = 0.0f;
        if (std::fabs(d) >= kFlatRise)
        {
            a = LimitSlope(m[i], d);
            b = LimitSlope(m[k], d);
        }
        if (std::fabs(a) < std::fabs(m[i]))
            m[i] = a;
        if (std::fabs(b) < std::fabs(m[k]))
            m[k] = b;
    }
}

} // namespace vyr
