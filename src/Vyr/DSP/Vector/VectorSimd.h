#pragma once

// Loop skeletons shared by the vector functions. Each operation is written once as a generic
// lambda; it runs on four floats at a time (SSE, part of every x86-64 processor) and on single
// floats for the remainder. The SSE and scalar forms round identically, so results do not depend
// on a buffer's length or alignment. The loops are written out because GCC's -O2 cost model does
// not vectorise loops of unknown length.

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vyr::detail
{
using Float4 = __m128;

inline Float4 Load4(const float* p)
{
    return _mm_loadu_ps(p);
}

inline void Store4(float* p, Float4 v)
{
    _mm_storeu_ps(p, v);
}

inline float Abs(float x)
{
    return std::fabs(x);
}

inline Float4 Abs(Float4 x)
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
}

inline float Sqrt(float x)
{
    return std::sqrt(x);
}

inline Float4 Sqrt(Float4 x)
{
    return _mm_sqrt_ps(x);
}

/** Signed fractional part, x - trunc(x). */
inline float Frac(float x)
{
    return x - std::trunc(x);
}

inline Float4 Frac(Float4 x)
{
    const Float4 signMask = _mm_set1_ps(-0.0f);
    // From 2^23 on every float is an integer (and cvttps2dq overflows from 2^31): trunc(x) = x.
    const Float4 isWhole = _mm_cmpge_ps(_mm_andnot_ps(signMask, x), _mm_set1_ps(8388608.0f));
    Float4 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    // trunc keeps the sign of zero (trunc(-0.5) is -0), which decides the sign of x - trunc(x) at x = -0.
    truncated = _mm_or_ps(truncated, _mm_and_ps(x, signMask));
    truncated = _mm_or_ps(_mm_and_ps(isWhole, x), _mm_andnot_ps(isWhole, truncated));
    return x - truncated;
}

/** x - floor(x), in [0, 1] (a tiny negative x rounds up to 1); written as the SSE form computes it, so
    both round alike. */
inline float Wrap(float x)
{
    const float f = Frac(x);
    return f < 0.0f ? f + 1.0f : f;
}

inline Float4 Wrap(Float4 x)
{
    const Float4 f = Frac(x);
    return _mm_add_ps(f, _mm_and_ps(_mm_cmplt_ps(f, _mm_setzero_ps()), _mm_set1_ps(1.0f)));
}

/** dst[i] = op(a[i]). dst may be a. */
template <class Op> inline void Transform(std::size_t n, const float* a, float* dst, Op op)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const Float4 r0 = op(Load4(a + i));
        const Float4 r1 = op(Load4(a + i + 4));
        Store4(dst + i, r0);
        Store4(dst + i + 4, r1);
    }
    if (i + 4 <= n)
    {
        Store4(dst + i, op(Load4(a + i)));
        i += 4;
    }
    for (; i < n; ++i)
        dst[i] = op(a[i]);
}

/** dst[i] = op(a[i], b[i]). dst may be a or b. */
template <class Op> inline void Transform(std::size_t n, const float* a, const float* b, float* dst, Op op)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const Float4 r0 = op(Load4(a + i), Load4(b + i));
        const Float4 r1 = op(Load4(a + i + 4), Load4(b + i + 4));
        Store4(dst + i, r0);
        Store4(dst + i + 4, r1);
    }
    if (i + 4 <= n)
    {
        Store4(dst + i, op(Load4(a + i), Load4(b + i)));
        i += 4;
    }
    for (; i < n; ++i)
        dst[i] = op(a[i], b[i]);
}

/** dst[i] = op(a[i], b[i], c[i]). dst may be any of the sources. */
template <class Op>
inline void Transform(std::size_t n, const float* a, const float* b, const float* c, float* dst, Op op)
{
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        Store4(dst + i, op(Load4(a + i), Load4(b + i), Load4(c + i)));
    for (; i < n; ++i)
        dst[i] = op(a[i], b[i], c[i]);
}

/** Whether [a, a + aBytes) and [b, b + bBytes) share a byte. */
inline bool Overlaps(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes)
{
    const auto aBegin = reinterpret_cast<std::uintptr_t>(a);
    const auto bBegin = reinterpret_cast<std::uintptr_t>(b);
    return aBegin < bBegin + bBytes && bBegin < aBegin + aBytes;
}
} // namespace vyr::detail
