#pragma once

// The eight-lane pieces of the sample readers' interpolation, shared by the readers and by the oscillators
// that read a block themselves (Texture's pair, Grains' grains), so that both compute the same samples from
// the same operations. Only where the processor runs AVX2 (and FMA for the cubic).

#include "Vyr/DSP/Vector/Int16Kernels.h"

#include <immintrin.h>

#include <cstdint>

namespace vyr::reader_lanes
{
/** A fraction reads as its upper 31 bits x 2^-31, as the eight-lane loops convert it (signed only). */
inline constexpr float kHalfFraction = 1.0f / 2147483648.0f;

/** The scale back of 16-bit values read times 2^16 (WideLowHalves, WideHighHalves) after any sums and
    products: the same floats as the values scaled first, since scaling by a power of two rounds nothing (the
    values stay far from overflow and from subnormals). */
inline constexpr float kWideScale = kInt16ToFloatScale / 65536.0f;

/** The lanes' 32-bit fractions as floats. */
__attribute__((target("avx2"), always_inline)) inline __m256 Fractions(__m256i fraction) noexcept
{
    return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fraction, 1)), _mm256_set1_ps(kHalfFraction));
}

/** The fractions alone of the eight positions from lane 0's offset (32 fraction bits): the lower halves wrap
    as the offsets' do. */
__attribute__((target("avx2"), always_inline)) inline __m256i FractionLanes(std::int64_t offset,
                                                                            std::int64_t increment) noexcept
{
    const __m256i steps = _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(increment)),
                                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    return _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(offset)), steps);
}

/** The low and high 16-bit halves of 32-bit lanes times 2^16, exactly, as floats. */
__attribute__((target("avx2"), always_inline)) inline __m256 WideLowHalves(__m256i lanes) noexcept
{
    return _mm256_cvtepi32_ps(_mm256_slli_epi32(lanes, 16));
}
__attribute__((target("avx2"), always_inline)) inline __m256 WideHighHalves(__m256i lanes) noexcept
{
    return _mm256_cvtepi32_ps(
        _mm256_and_si256(lanes, _mm256_set1_epi32(static_cast<std::int32_t>(0xFFFF0000u))));
}

/** 128-bit values at eight positions as four 32-bit elements, transposed: element e of each position's value
    in column e, in lane order. */
struct Columns
{
    __m256 column[4];
};

/** The 128-bit values at the eight positions from `offset` (lane 0's, 32 fraction bits, in frames of `frame`
    elements from `base`), `increment` apart. */
template <typename T>
__attribute__((target("avx2"), always_inline)) inline Columns
LoadEight128(const T* base, std::int64_t frame, std::int64_t offset, std::int64_t increment) noexcept
{
    const std::int64_t half = increment * 4;
    // Rows of lanes k and k + 4, so that the in-lane transpose leaves the lanes in order.
    auto row = [&]() __attribute__((target("avx2"), always_inline))
    {
        const __m128 low = _mm_loadu_ps(reinterpret_cast<const float*>(base + (offset >> 32) * frame));
        const __m128 high =
            _mm_loadu_ps(reinterpret_cast<const float*>(base + ((offset + half) >> 32) * frame));
        offset += increment;
        return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
    };
    const __m256 row0 = row();
    const __m256 row1 = row();
    const __m256 row2 = row();
    const __m256 row3 = row();
    const __m256 t0 = _mm256_unpacklo_ps(row0, row1);
    const __m256 t1 = _mm256_unpacklo_ps(row2, row3);
    const __m256 t2 = _mm256_unpackhi_ps(row0, row1);
    const __m256 t3 = _mm256_unpackhi_ps(row2, row3);
    return {{_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)),
             _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)),
             _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0)),
             _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2))}};
}

/** The four-point cubic at fractions t of the taps xm1, x0, x1 and x2, each product fused with the sum it
    feeds (seven instructions fewer), as the one-frame loops compute it on the processors that run these. */
__attribute__((target("avx2,fma"), always_inline)) inline __m256 Cubic(__m256 xm1, __m256 x0, __m256 x1,
                                                                       __m256 x2, __m256 t) noexcept
{
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 c1 = _mm256_mul_ps(half, _mm256_sub_ps(x1, xm1));
    __m256 c2 = _mm256_fmadd_ps(_mm256_set1_ps(2.0f), x1, xm1);
    c2 = _mm256_fnmadd_ps(_mm256_set1_ps(2.5f), x0, c2);
    c2 = _mm256_fnmadd_ps(half, x2, c2);
    const __m256 c3 = _mm256_fmadd_ps(_mm256_set1_ps(1.5f), _mm256_sub_ps(x0, x1),
                                      _mm256_mul_ps(half, _mm256_sub_ps(x2, xm1)));
    return _mm256_fmadd_ps(_mm256_fmadd_ps(_mm256_fmadd_ps(c3, t, c2), t, c1), t, x0);
}

/** The cubic of stereo 16-bit taps (LoadEight128 of the frame before each position: each column one tap of
    both channels) at fractions t, into left and right. */
__attribute__((target("avx2,fma"), always_inline)) inline void
StereoInt16Cubic(const Columns& taps, __m256 t, __m256& left, __m256& right) noexcept
{
    __m256i tap[4];
    for (int k = 0; k < 4; ++k)
        tap[k] = _mm256_castps_si256(taps.column[k]);
    const __m256 scale = _mm256_set1_ps(kWideScale);
    left = _mm256_mul_ps(
        Cubic(WideLowHalves(tap[0]), WideLowHalves(tap[1]), WideLowHalves(tap[2]), WideLowHalves(tap[3]), t),
        scale);
    right = _mm256_mul_ps(Cubic(WideHighHalves(tap[0]), WideHighHalves(tap[1]), WideHighHalves(tap[2]),
                                WideHighHalves(tap[3]), t),
                          scale);
}
} // namespace vyr::reader_lanes
