#pragma once

// tanh without the C library's tanhf, for saturators inside recursions, where tanhf's latency sets the pace.
// Up to |x| = 2 the [7/6] Pade form stays within 1.2e-8 of tanh (below single precision's resolution);
// beyond, 1 - 2 / (e^2|x| + 1) has no cancellation, and from 10 on tanh is 1 in single precision.

#include <cmath>

namespace vyr::dsp
{
inline constexpr float kRationalTanhReach = 2.0f;
inline constexpr float kTanhSaturated = 10.0f;

/** tanh(x) / x from the Pade form, given x^2, for |x| <= kRationalTanhReach. */
inline float PadeTanhRatio(float x2) noexcept
{
    return (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2))) /
           (135135.0f + x2 * (62370.0f + x2 * (3150.0f + x2 * 28.0f)));
}

/** tanh beyond the Pade form's reach (NaN passes). */
inline float OuterTanh(float x) noexcept
{
    const float a = std::abs(x);
    if (!(a < kTanhSaturated))
        return std::isnan(x) ? x : std::copysign(1.0f, x);
    return std::copysign(1.0f - 2.0f / (std::exp(2.0f * a) + 1.0f), x);
}

inline float RationalTanh(float x) noexcept
{
    return std::abs(x) <= kRationalTanhReach ? x * PadeTanhRatio(x * x) : OuterTanh(x);
}

/** tanh(v) / v, 1 at 0. */
inline float RationalTanhRatio(float v) noexcept
{
    return std::abs(v) <= kRationalTanhReach ? PadeTanhRatio(v * v) : OuterTanh(v) / v;
}
} // namespace vyr::dsp
