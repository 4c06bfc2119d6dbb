// Compiled for the baseline processor; only the functions marked with the avx2 target use AVX2, and they run
// only after CpuSupportsAvx2() said yes. Lane by lane they do the one-at-a-time steps' operations in the same
// order (floor by rounding down, which equals Floor for the phases here, with the sign of a zero cleared).

#include "Vyr/Oscillators/PdOscillatorShaping.h"

#include "Vyr/DSP/Vector/Int16Kernels.h"

#include <immintrin.h>

namespace vyr::pdshaping
{
namespace
{
// Asked once, while the program's statics are initialised, and read by both FoldRun and ShapeRun.
// Before that initialiser has run it reads false, so an early call takes the scalar path and gets
// the same values.
const bool kShapingWithAvx2 = CpuSupportsAvx2();

using Terms = PdOscillatorState::ShapeTerms;

// Rounding keeps -0.0 as it is, whereas Floor's trip through an integer turns it into +0.0; adding
// zero makes the two agree bit for bit. The target names avx2 without fma, so products and sums
// are rounded separately, as in the baseline code.
__attribute__((target("avx2"))) inline __m256d FloorFour(__m256d x) noexcept
{
    return _mm256_add_pd(_mm256_round_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), _mm256_setzero_pd());
}

__attribute__((target("avx2"))) void FoldRunAvx2(const Terms& t, const Swing& swing, const double* phases,
                                                  double* folded, std::uint32_t n) noexcept
{
    const __m256d two = _mm256_set1_pd(2.0);
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m256d q = _mm256_loadu_pd(phases + i);
        // Brings the phase into [0, 2), a cycle of two note periods: q = 5.25 gives 5.25 - 2 * 2 =
        // 1.25, and q = -0.5 gives -0.5 + 2 = 1.5.
        const __m256d f = _mm256_sub_pd(q, _mm256_mul_pd(two, FloorFour(_mm256_mul_pd(q, _mm256_set1_pd(0.5)))));
        const __m256d split = _mm256_set1_pd(swing.split);
        // Lanes cannot branch, so both halves are worked out and the mask picks f * first where f
        // < split. With split 1.6, first is 0.625 and second 2.5: f = 0.8 and f = 1.8 both land on
        // x = 0.5, the middle of their half.
        const __m256d x =
            _mm256_blendv_pd(_mm256_mul_pd(_mm256_sub_pd(f, split), _mm256_set1_pd(swing.second)),
                             _mm256_mul_pd(f, _mm256_set1_pd(swing.first)), _mm256_cmp_pd(f, split, _CMP_LT_OQ));
        __m256d y = _mm256_sub_pd(_mm256_mul_pd(two, x),
                                  _mm256_mul_pd(FloorFour(_mm256_mul_pd(x, _mm256_set1_pd(t.foldReciprocal))),
                                                _mm256_set1_pd(t.foldDivisor)));
        y = _mm256_sub_pd(y, FloorFour(y));
        _mm256_storeu_pd(folded + i, y);
    }
    // The last zero to three samples go through the scalar steps, which is seamless only while
    // both versions keep the same operations in the same order.
    FoldRunOneByOne(t, swing, phases + i, folded + i, n - i);
}

// Valid only for terms with nearlyLinear set, because the exponential is replaced by its short
// series; ShapeRun checks this before calling.
template <bool Inverse>
__attribute__((target("avx2"))) void ShapeRunAvx2(const Terms& t, double* folded, const double* wobble,
                                                   std::uint32_t n) noexcept
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d two = _mm256_set1_pd(2.0);
    const __m256d signBit = _mm256_set1_pd(-0.0);
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m256d y = _mm256_loadu_pd(folded + i);
        const __m256d w = _mm256_loadu_pd(wobble + i);
        // The factor y (1 - y) takes the wobble to zero at both ends of the phase. With y = 0.5, w
        // = 1 and a depth of 0.4, z is 1.5 + 0.1 = 1.6, and 0.6 once the whole part is gone.
        __m256d z = _mm256_add_pd(
            _mm256_add_pd(y, one),
            _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(w, _mm256_set1_pd(t.wobbleDepth)), y), _mm256_sub_pd(one, y)));
        z = _mm256_sub_pd(z, FloorFour(z));
        const __m256d a = _mm256_mul_pd(_mm256_set1_pd(t.curve), z);
        __m256d series = _mm256_add_pd(_mm256_set1_pd(1.0 / 6.0), _mm256_mul_pd(a, _mm256_set1_pd(1.0 / 24.0)));
        series = _mm256_add_pd(_mm256_set1_pd(0.5), _mm256_mul_pd(a, series));
        series = _mm256_add_pd(one, _mm256_mul_pd(a, series));
        const __m256d l = _mm256_mul_pd(_mm256_mul_pd(a, series), _mm256_set1_pd(t.curveDivisor));
        __m256d shaped;
        if constexpr (!Inverse)
        {
            const __m256d u = _mm256_mul_pd(_mm256_set1_pd(t.strength), _mm256_sub_pd(_mm256_mul_pd(two, l), one));
            // Clearing the sign bit with andnot gives |u|, so r stays within -1 and 1 however
            // large u gets: u = 1 gives 0.5, u = -3 gives -0.75.
            const __m256d r = _mm256_div_pd(u, _mm256_add_pd(one, _mm256_andnot_pd(signBit, u)));
            shaped = _mm256_mul_pd(_mm256_sub_pd(r, _mm256_set1_pd(t.saturation)), _mm256_set1_pd(t.saturationScale));
        }
        else
        {
            const __m256d v = _mm256_mul_pd(_mm256_set1_pd(t.inverseSlope), _mm256_sub_pd(one, _mm256_mul_pd(two, l)));
            const __m256d d = _mm256_mul_pd(_mm256_mul_pd(two, _mm256_set1_pd(t.strength)),
                                            _mm256_sub_pd(one, _mm256_andnot_pd(signBit, v)));
            shaped = _mm256_add_pd(_mm256_div_pd(v, d), _mm256_set1_pd(0.5));
        }
        // The scale multiplies before 2 pi, as in ShapeFoldedAs followed by ShapeRunAs; another
        // grouping could round differently.
        _mm256_storeu_pd(folded + i,
                         _mm256_mul_pd(_mm256_set1_pd(kTwoPi), _mm256_mul_pd(shaped, _mm256_set1_pd(t.scale))));
    }
    ShapeRunOneByOne(t, folded + i, wobble + i, n - i);
}

template <bool NearlyLinear, bool Inverse>
void ShapeRunAs(const Terms& t, double* folded, const double* wobble, std::uint32_t n) noexcept
{
    // Works in place: folded[i] is read as the phase, then overwritten with the angle.
    for (std::uint32_t i = 0; i < n; ++i)
        folded[i] = kTwoPi * ShapeFoldedAs<NearlyLinear, Inverse>(t, folded[i], wobble[i]);
}
} // namespace

void FoldRunOneByOne(const Terms& t, const Swing& swing, const double* phases, double* folded,
                     std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const double q = phases[i];
        const double f = q - 2.0 * Floor(q * 0.5);
        const double x = f < swing.split ? f * swing.first : (f - swing.split) * swing.second;
        folded[i] = PdOscillatorState::Fold(t, x);
    }
}

void ShapeRunOneByOne(const Terms& t, double* folded, const double* wobble, std::uint32_t n) noexcept
{
    if (t.nearlyLinear)
        t.inverse ? ShapeRunAs<true, true>(t, folded, wobble, n) : ShapeRunAs<true, false>(t, folded, wobble, n);
    else
        t.inverse ? ShapeRunAs<false, true>(t, folded, wobble, n) : ShapeRunAs<false, false>(t, folded, wobble, n);
}

void FoldRun(const Terms& t, const Swing& swing, const double* phases, double* folded, std::uint32_t n) noexcept
{
    if (kShapingWithAvx2)
        FoldRunAvx2(t, swing, phases, folded, n);
    else
        FoldRunOneByOne(t, swing, phases, folded, n);
}

void ShapeRun(const Terms& t, double* folded, const double* wobble, std::uint32_t n) noexcept
{
    // The curve's exponential has no vector form here: a curved run goes one sample at a time.
    if (kShapingWithAvx2 && t.nearlyLinear)
        t.inverse ? ShapeRunAvx2<true>(t, folded, wobble, n) : ShapeRunAvx2<false>(t, folded, wobble, n);
    else
        ShapeRunOneByOne(t, folded, wobble, n);
}
} // namespace vyr::pdshaping
