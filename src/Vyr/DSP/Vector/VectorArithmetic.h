#pragma once

// Element-wise arithmetic and mixing of float buffers. Any thread: no state, no allocation, no
// lock. A count of 0 touches nothing. Unless a function says otherwise, the destination may be
// one of the sources (the same pointer), but buffers must not otherwise overlap.
// Most functions take the count first; VecAddScaled keeps its own order, which callers rely on.

#include "Vyr/DSP/Vector/VectorSimd.h"

#include <cstddef>

namespace vyr
{
/** dst[i] = a[i] + b[i]. */
inline void VecAdd(std::size_t n, const float* a, const float* b, float* dst)
{
    detail::Transform(n, a, b, dst, [](auto x, auto y) { return x + y; });
}

/** srcDst[i] += src[i]. */
inline void VecAddInPlace(std::size_t n, const float* src, float* srcDst)
{
    detail::Transform(n, srcDst, src, srcDst, [](auto d, auto s) { return d + s; });
}

/** srcDst[i] += value. */
inline void VecAddConst(std::size_t n, float* srcDst, float value)
{
    detail::Transform(n, srcDst, srcDst, [value](auto x) { return x + value; });
}

/** dst[i] += src[i] * gain. Destination first, count third. */
inline void VecAddScaled(float* dst, const float* src, std::size_t n, float gain)
{
    detail::Transform(n, dst, src, dst, [gain](auto d, auto s) { return d + s * gain; });
}

/** srcDst[i] += a[i] * b[i]. */
inline void VecAddProduct(std::size_t n, const float* a, const float* b, float* srcDst)
{
    detail::Transform(n, a, b, srcDst, srcDst, [](auto x, auto y, auto d) { return d + x * y; });
}

/** dst[i] = b[i] - a[i]: the second source minus the first. */
inline void VecSub(std::size_t n, const float* a, const float* b, float* dst)
{
    detail::Transform(n, a, b, dst, [](auto x, auto y) { return y - x; });
}

/** srcDst[i] -= src[i]. */
inline void VecSubInPlace(std::size_t n, const float* src, float* srcDst)
{
    detail::Transform(n, srcDst, src, srcDst, [](auto d, auto s) { return d - s; });
}

/** dst[i] = a[i] * b[i]. */
inline void VecMul(std::size_t n, const float* a, const float* b, float* dst)
{
    detail::Transform(n, a, b, dst, [](auto x, auto y) { return x * y; });
}

/** srcDst[i] *= src[i]. */
inline void VecMulInPlace(std::size_t n, const float* src, float* srcDst)
{
    detail::Transform(n, srcDst, src, srcDst, [](auto d, auto s) { return d * s; });
}

/** dst[i] = src[i] * gain. */
inline void VecScale(std::size_t n, const float* src, float* dst, float gain)
{
    detail::Transform(n, src, dst, [gain](auto x) { return x * gain; });
}

/** srcDst[i] *= gain. */
inline void VecScaleInPlace(std::size_t n, float* srcDst, float gain)
{
    detail::Transform(n, srcDst, srcDst, [gain](auto x) { return x * gain; });
}

/** dst[i] = src[i] * srcGain + dst[i] * dstGain. The buffers may overlap in any way; a partial
    overlap gives the result of a scalar loop running forwards. */
inline void VecBlend(std::size_t n, const float* src, float* dst, float srcGain, float dstGain)
{
    const auto blend = [srcGain, dstGain](auto s, auto d) { return s * srcGain + d * dstGain; };
    if (src == dst || !detail::Overlaps(src, n * sizeof(float), dst, n * sizeof(float)))
    {
        detail::Transform(n, src, dst, dst, blend);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = blend(src[i], dst[i]);
}

/** dst[i] = a[i] * (1 - mix) + b[i] * mix. dst may be a or b: either way mix 0 gives a exactly
    and mix 1 gives b exactly. */
inline void VecCrossfade(std::size_t n, const float* a, const float* b, float* dst, float mix)
{
    // One formula for every aliasing: the in-place form (b - a) * mix + a would lose small values of
    // b against large values of a at mix 1.
    const float keep = 1.0f - mix;
    detail::Transform(n, a, b, dst, [keep, mix](auto x, auto y) { return x * keep + y * mix; });
}
} // namespace vyr
