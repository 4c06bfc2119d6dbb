#pragma once

// Element-wise functions of float buffers: clamps, absolute values, maxima, roots, fractional
// parts, decibels. Any thread: no state, no allocation, no lock. A count of 0 touches nothing.
// Several keep their source first and the count last, as their callers expect.

#include "Vyr/DSP/Vector/VectorSimd.h"

#include <cmath>
#include <cstddef>

namespace vyr
{
/** Values below low become low and values above high become high (NaN passes through). */
inline void VecClip(std::size_t n, float* srcDst, float low, float high)
{
    detail::Transform(n, srcDst, srcDst,
                      [low, high](auto x) { return x < low ? low : (x > high ? high : x); });
}

/** Values above level become level. */
inline void VecClipAbove(std::size_t n, float* srcDst, float level)
{
    detail::Transform(n, srcDst, srcDst, [level](auto x) { return x > level ? level : x; });
}

/** dst[i] = |src[i]|. Source first, count last. dst may be src. */
inline void VecAbs(const float* src, float* dst, std::size_t n)
{
    detail::Transform(n, src, dst, [](auto x) { return detail::Abs(x); });
}

/** p[i] = |p[i]|. */
inline void VecAbsInPlace(float* p, std::size_t n)
{
    VecAbs(p, p, n);
}

/** srcDst[i] = max(srcDst[i], src[i]). Source first, count last. */
inline void VecMaxEvery(const float* src, float* srcDst, std::size_t n)
{
    detail::Transform(n, srcDst, src, srcDst, [](auto d, auto s) { return s > d ? s : d; });
}

/** p[i] = sqrt(p[i]) (negative values give NaN). */
inline void VecSqrtInPlace(float* p, std::size_t n)
{
    detail::Transform(n, p, p, [](auto x) { return detail::Sqrt(x); });
}

/** dst[i] = src[i] - trunc(src[i]), the signed fractional part (-1.25 gives -0.25). dst may be src. */
inline void VecFrac(const float* src, float* dst, std::size_t n)
{
    detail::Transform(n, src, dst, [](auto x) { return detail::Frac(x); });
}

/** dst[i] = src[i] - floor(src[i]), a phase wrapped into [0, 1] (-1.25 gives 0.75; a tiny negative value
    rounds up to 1). dst may be src. */
inline void VecWrapUnit(const float* src, float* dst, std::size_t n)
{
    detail::Transform(n, src, dst, [](auto x) { return detail::Wrap(x); });
}

/** p[i] = 20 * log10(p[i]), with no floor: 0 gives minus infinity, a negative value NaN. */
inline void VecToDecibels(float* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        p[i] = std::log10(p[i]) * 20.0f;
}
} // namespace vyr
