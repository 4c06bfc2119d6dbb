// Compiled for the baseline processor; only the functions marked with the avx2 target use AVX2, and they run
// only after CpuSupportsAvx2() said yes. They do PolySin's and PolyCos's operations in the same order, lane by
// lane, so both paths give the same values.

#include "Vyr/DSP/PolySinCos.h"

#include "Vyr/DSP/Vector/Int16Kernels.h"

#include <immintrin.h>

namespace vyr
{
namespace
{
// Found once during static initialisation. A call from an earlier initialiser sees false and takes
// the one-by-one path, which gives the same values.
const bool kPolyWithAvx2 = CpuSupportsAvx2();

/** Four of Turned: the value before the sign of x is applied. */
__attribute__((target("avx2"))) inline __m256d TurnedFour(__m256d x, std::int32_t quarterTurns) noexcept
{
    using namespace polysincos;
    // -0.0 has only the sign bit set, so andnot with it is fabs.
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const __m256d magnitude = _mm256_andnot_pd(signBit, x);
    const __m128i truncated = _mm256_cvttpd_epi32(_mm256_mul_pd(magnitude, _mm256_set1_pd(kFourOverPi)));
    // Takes the quotient to an even j, which leaves z within pi / 4 of 0: 2 stays 2, 3 becomes 4.
    // For x = 2 the quotient 2.546 gives j 2 and z about 0.429; with no added quarter turns,
    // quadrant 1 then picks the cosine, 0.909, which is sin 2.
    const __m128i j = _mm_and_si128(_mm_add_epi32(truncated, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
    const __m256d y = _mm256_cvtepi32_pd(j);
    __m256d z = _mm256_sub_pd(magnitude, _mm256_mul_pd(y, _mm256_set1_pd(kQuarterPi1)));
    z = _mm256_sub_pd(z, _mm256_mul_pd(y, _mm256_set1_pd(kQuarterPi2)));
    z = _mm256_sub_pd(z, _mm256_mul_pd(y, _mm256_set1_pd(kQuarterPi3)));
    const __m256d zz = _mm256_mul_pd(z, z);
    __m256d s = _mm256_set1_pd(kSin[0]);
    __m256d c = _mm256_set1_pd(kCos[0]);
    // Both polynomials are worked out for all four lanes, since each lane may need a different
    // one; the choice comes at the blend.
    for (int k = 1; k < 6; ++k)
    {
        s = _mm256_add_pd(_mm256_mul_pd(s, zz), _mm256_set1_pd(kSin[k]));
        c = _mm256_add_pd(_mm256_mul_pd(c, zz), _mm256_set1_pd(kCos[k]));
    }
    s = _mm256_add_pd(z, _mm256_mul_pd(_mm256_mul_pd(z, zz), s));
    c = _mm256_add_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(zz, _mm256_set1_pd(0.5))),
                      _mm256_mul_pd(_mm256_mul_pd(zz, zz), c));
    const __m128i quadrant =
        _mm_and_si128(_mm_add_epi32(_mm_srai_epi32(j, 1), _mm_set1_epi32(quarterTurns)), _mm_set1_epi32(3));
    // Widened to 64 bits so that each mask covers a whole double lane.
    const __m256i wide = _mm256_cvtepi32_epi64(quadrant);
    const __m256d odd = _mm256_castsi256_pd(
        _mm256_cmpeq_epi64(_mm256_and_si256(wide, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(1)));
    const __m256d value = _mm256_blendv_pd(s, c, odd);
    // Quadrants 2 and 3 have bit 1 set; shifted by 62 it lands on the sign bit, so the xor negates
    // just those lanes.
    const __m256d negate = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_and_si256(wide, _mm256_set1_epi64x(2)), 62));
    return _mm256_xor_pd(value, negate);
}

__attribute__((target("avx2"))) void PolySinScaledAvx2(double* out, const double* in, double scale,
                                                        std::size_t n) noexcept
{
    const __m256d scales = _mm256_set1_pd(scale);
    std::size_t i = 0;
    // Each group of four is loaded before it is stored, which lets out be in. With n 10, two
    // vectors are followed by two single values.
    for (; i + 4 <= n; i += 4)
    {
        const __m256d x = _mm256_mul_pd(_mm256_loadu_pd(in + i), scales);
        // sin x = -sin |x| below 0 (and 0 itself keeps the positive sign, as PolySin gives it).
        const __m256d below = _mm256_and_pd(_mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_LT_OQ), _mm256_set1_pd(-0.0));
        _mm256_storeu_pd(out + i, _mm256_xor_pd(TurnedFour(x, 0), below));
    }
    for (; i < n; ++i)
        out[i] = PolySin(scale * in[i]);
}

__attribute__((target("avx2"))) void PolyCosToFloatAvx2(float* out, const double* in, std::size_t n) noexcept
{
    std::size_t i = 0;
    // One quarter turn gives the cosine; it is even, so the sign of x needs no step of its own.
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(TurnedFour(_mm256_loadu_pd(in + i), 1)));
    for (; i < n; ++i)
        out[i] = static_cast<float>(PolyCos(in[i]));
}
} // namespace

void PolySinScaledOneByOne(double* out, const double* in, double scale, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = PolySin(scale * in[i]);
}

void PolyCosToFloatOneByOne(float* out, const double* in, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(PolyCos(in[i]));
}

void PolySinScaled(double* out, const double* in, double scale, std::size_t n) noexcept
{
    if (kPolyWithAvx2)
        PolySinScaledAvx2(out, in, scale, n);
    else
        PolySinScaledOneByOne(out, in, scale, n);
}

void PolyCosToFloat(float* out, const double* in, std::size_t n) noexcept
{
    if (kPolyWithAvx2)
        PolyCosToFloatAvx2(out, in, n);
    else
        PolyCosToFloatOneByOne(out, in, n);
}
} // namespace vyr
