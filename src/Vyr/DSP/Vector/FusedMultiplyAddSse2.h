#pragma once

// The fused multiply-add's single rounding on any x86-64 processor (SSE2), for kernels whose build without
// FMA must give the same samples as the one with it.

#include <immintrin.h>

namespace vyr
{
/** a x b + c per lane, the two lanes floats widened to double, rounded once to float as vfmadd rounds it,
    before the narrowing. The product is exact in double precision, and so is the error of the double sum
    (Knuth's two-sum). The sum's narrowing then rounds as the exact value would, unless the sum fell on a
    point where that rounding turns (a float, or a midpoint between two: its low 28 bits all 0) while the
    exact value did not: an even sum with an error moves one step towards the exact value, where no such
    point lies between. Infinities and values that are not numbers pass as the sum gives them. */
[[gnu::always_inline]] inline __m128d FusedMultiplyAddWidened(__m128d a, __m128d b, __m128d c) noexcept
{
    const __m128d product = _mm_mul_pd(a, b);
    const __m128d sum = _mm_add_pd(product, c);
    const __m128d fromC = _mm_sub_pd(sum, product);
    const __m128d error = _mm_add_pd(_mm_sub_pd(product, _mm_sub_pd(sum, fromC)), _mm_sub_pd(c, fromC));
    const __m128i bits = _mm_castpd_si128(sum);
    const __m128i one = _mm_set_epi32(0, 1, 0, 1);
    // Ordered tests: an error that is not a number moves nothing.
    const __m128d inexact =
        _mm_or_pd(_mm_cmplt_pd(error, _mm_setzero_pd()), _mm_cmpgt_pd(error, _mm_setzero_pd()));
    const __m128i even = _mm_shuffle_epi32(_mm_cmpeq_epi32(_mm_and_si128(bits, one), _mm_setzero_si128()),
                                           _MM_SHUFFLE(2, 2, 0, 0));
    const __m128i towardZero = _mm_shuffle_epi32(_mm_srai_epi32(_mm_castpd_si128(_mm_xor_pd(error, sum)), 31),
                                                 _MM_SHUFFLE(3, 3, 1, 1));
    const __m128i step =
        _mm_and_si128(_mm_or_si128(towardZero, one), _mm_and_si128(even, _mm_castpd_si128(inexact)));
    return _mm_castsi128_pd(_mm_add_epi64(bits, step));
}

/** a x b + c lane by lane, rounded once: what _mm_fmadd_ps gives, in SSE2 (MXCSR's rounding to nearest, its
    flush and denormal settings applied as the fused instruction applies them). */
[[gnu::always_inline]] inline __m128 FusedMultiplyAddSse2(__m128 a, __m128 b, __m128 c) noexcept
{
    const __m128d low = FusedMultiplyAddWidened(_mm_cvtps_pd(a), _mm_cvtps_pd(b), _mm_cvtps_pd(c));
    const __m128d high =
        FusedMultiplyAddWidened(_mm_cvtps_pd(_mm_movehl_ps(a, a)), _mm_cvtps_pd(_mm_movehl_ps(b, b)),
                                _mm_cvtps_pd(_mm_movehl_ps(c, c)));
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}
} // namespace vyr
