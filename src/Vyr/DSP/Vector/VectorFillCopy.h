#pragma once

// Clearing, filling and copying buffers. Any thread: no state, no allocation, no lock.
// A count of 0 touches nothing (the pointers may then be null).

#include "Vyr/DSP/Vector/VectorSimd.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vyr
{
/** dst[i] = 0. */
inline void VecZero(std::size_t n, float* dst)
{
    if (n != 0)
        std::memset(dst, 0, n * sizeof(float));
}

/** dst[i] = 0. */
inline void VecZeroDouble(std::size_t n, double* dst)
{
    if (n != 0)
        std::memset(dst, 0, n * sizeof(double));
}

/** dst[i] = 0. */
inline void VecZeroInt16(std::size_t n, std::int16_t* dst)
{
    if (n != 0)
        std::memset(dst, 0, n * sizeof(std::int16_t));
}

/** dst[i] = value. */
inline void VecFill(std::size_t n, float* dst, float value)
{
    const detail::Float4 v = _mm_set1_ps(value);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        detail::Store4(dst + i, v);
    for (; i < n; ++i)
        dst[i] = value;
}

/** dst[i] = value. */
inline void VecFillDouble(std::size_t n, double* dst, double value)
{
    const __m128d v = _mm_set1_pd(value);
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd(dst + i, v);
    if (i < n)
        dst[i] = value;
}

/** dst[i] = src[i]. The buffers may overlap. */
inline void VecCopy(std::size_t n, const float* src, float* dst)
{
    if (n != 0)
        std::memmove(dst, src, n * sizeof(float));
}

/** dst[i] = src[i]. The buffers may overlap. */
inline void VecCopyInt16(std::size_t n, const std::int16_t* src, std::int16_t* dst)
{
    if (n != 0)
        std::memmove(dst, src, n * sizeof(std::int16_t));
}

/** dst[i] = offset + i * slope, in single precision. Destination first. */
inline void VecRamp(float* dst, std::size_t n, float offset, float slope)
{
    // Indices stay exact as floats up to 2^24, far beyond any buffer the engine ramps.
    detail::Float4 index = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    const detail::Float4 step = _mm_set1_ps(4.0f);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        detail::Store4(dst + i, offset + index * slope);
        index = index + step;
    }
    for (; i < n; ++i)
        dst[i] = offset + static_cast<float>(i) * slope;
}
} // namespace vyr
