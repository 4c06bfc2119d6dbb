#pragma once

// Reductions of a float buffer to one value, for level meters. Any thread: no state, no allocation,
// no lock. A count of 0 gives 0.

#include <immintrin.h>

#include <cmath>
#include <cstddef>

namespace vyr
{
/** The largest |src[i]|. NaN values are passed over. */
inline float VecMaxMagnitude(const float* src, std::size_t n)
{
    const __m128 signMask = _mm_set1_ps(-0.0f);
    __m128 best0 = _mm_setzero_ps();
    __m128 best1 = _mm_setzero_ps();
    std::size_t i = 0;
    // maxps answers its second operand when either is NaN: the running maximum goes second.
    for (; i + 8 <= n; i += 8)
    {
        best0 = _mm_max_ps(_mm_andnot_ps(signMask, _mm_loadu_ps(src + i)), best0);
        best1 = _mm_max_ps(_mm_andnot_ps(signMask, _mm_loadu_ps(src + i + 4)), best1);
    }
    if (i + 4 <= n)
    {
        best0 = _mm_max_ps(_mm_andnot_ps(signMask, _mm_loadu_ps(src + i)), best0);
        i += 4;
    }
    best0 = _mm_max_ps(best0, best1);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, best0);
    float best = 0.0f;
    for (const float lane : lanes)
        best = lane > best ? lane : best;
    for (; i < n; ++i)
    {
        const float magnitude = std::fabs(src[i]);
        best = magnitude > best ? magnitude : best;
    }
    return best;
}

/** The sum of src[i] squared, added in single precision in eight interleaved partial sums. */
inline float VecSumOfSquares(const float* src, std::size_t n)
{
    __m128 sum0 = _mm_setzero_ps();
    __m128 sum1 = _mm_setzero_ps();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m128 a = _mm_loadu_ps(src + i);
        const __m128 b = _mm_loadu_ps(src + i + 4);
        sum0 = _mm_add_ps(sum0, _mm_mul_ps(a, a));
        sum1 = _mm_add_ps(sum1, _mm_mul_ps(b, b));
    }
    if (i + 4 <= n)
    {
        const __m128 a = _mm_loadu_ps(src + i);
        sum0 = _mm_add_ps(sum0, _mm_mul_ps(a, a));
        i += 4;
    }
    sum0 = _mm_add_ps(sum0, sum1);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, sum0);
    float sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; i < n; ++i)
        sum += src[i] * src[i];
    return sum;
}
} // namespace vyr
