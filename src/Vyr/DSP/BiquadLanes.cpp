// Single-precision sections run side by side in the eight lanes of an AVX vector, or sixteen at a time in
// the lanes of an AVX-512 vector where the processor has them.

#include "Vyr/DSP/Biquad.h"

#include <immintrin.h>

namespace vyr
{
namespace
{
/** Rows of eight floats become columns: row k's value f lands in row f's lane k. */
__attribute__((target("avx"), always_inline)) inline void TransposeEight(__m256 (&r)[8]) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

struct SectionLanes
{
    __m256 b0, b1, b2, a1, a2;
};

/** One sample of eight sections, as Process takes it: y = b0 x + z1, z1 = (b1 x + z2) - a1 y,
    z2 = b2 x - a2 y. */
__attribute__((target("avx"), always_inline)) inline __m256 StepLanes(const SectionLanes& c, __m256& z1,
                                                                     __m256& z2, __m256 x) noexcept
{
    const __m256 y = _mm256_add_ps(_mm256_mul_ps(c.b0, x), z1);
    z1 = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(c.b1, x), z2), _mm256_mul_ps(c.a1, y));
    z2 = _mm256_sub_ps(_mm256_mul_ps(c.b2, x), _mm256_mul_ps(c.a2, y));
    return y;
}

/** Groups x 8 sections without smoothing over their buffers; two groups step side by side, so each waits
    on its own previous sample half as often. */
template <int Groups>
__attribute__((target("avx"), always_inline)) inline void ProcessGroupsAvx(BiquadState* const* sections,
                                                                          float* const* buffers,
                                                                          std::size_t n) noexcept
{
    SectionLanes lanes[Groups];
    __m256 z1[Groups], z2[Groups];
    for (int g = 0; g < Groups; ++g)
    {
        alignas(32) float values[7][8];
        for (int k = 0; k < 8; ++k)
        {
            const BiquadState& section = *sections[8 * g + k];
            values[0][k] = static_cast<float>(section.coefficients.b0);
            values[1][k] = static_cast<float>(section.coefficients.b1);
            values[2][k] = static_cast<float>(section.coefficients.b2);
            values[3][k] = static_cast<float>(section.coefficients.a1);
            values[4][k] = static_cast<float>(section.coefficients.a2);
            values[5][k] = section.s1;
            values[6][k] = section.s2;
        }
        lanes[g] = {_mm256_load_ps(values[0]), _mm256_load_ps(values[1]), _mm256_load_ps(values[2]),
                    _mm256_load_ps(values[3]), _mm256_load_ps(values[4])};
        z1[g] = _mm256_load_ps(values[5]);
        z2[g] = _mm256_load_ps(values[6]);
    }
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m256 r[Groups][8];
    #pragma GCC unroll 8
        for (int g = 0; g < Groups; ++g)
        {
        #pragma GCC unroll 8
            for (int k = 0; k < 8; ++k)
                r[g][k] = _mm256_loadu_ps(buffers[8 * g + k] + i);
            TransposeEight(r[g]);
        }
    #pragma GCC unroll 8
        for (int f = 0; f < 8; ++f)
        #pragma GCC unroll 8
            for (int g = 0; g < Groups; ++g)
                r[g][f] = StepLanes(lanes[g], z1[g], z2[g], r[g][f]);
    #pragma GCC unroll 8
        for (int g = 0; g < Groups; ++g)
        {
            TransposeEight(r[g]);
        #pragma GCC unroll 8
            for (int k = 0; k < 8; ++k)
                _mm256_storeu_ps(buffers[8 * g + k] + i, r[g][k]);
        }
    }
    alignas(32) float column[8];
    for (; i < n; ++i)
        for (int g = 0; g < Groups; ++g)
        {
            for (int k = 0; k < 8; ++k)
                column[k] = buffers[8 * g + k][i];
            _mm256_store_ps(column, StepLanes(lanes[g], z1[g], z2[g], _mm256_load_ps(column)));
            for (int k = 0; k < 8; ++k)
                buffers[8 * g + k][i] = column[k];
        }
    for (int g = 0; g < Groups; ++g)
    {
        alignas(32) float state[2][8];
        _mm256_store_ps(state[0], z1[g]);
        _mm256_store_ps(state[1], z2[g]);
        for (int k = 0; k < 8; ++k)
        {
            sections[8 * g + k]->s1 = state[0][k];
            sections[8 * g + k]->s2 = state[1][k];
        }
    }
}

__attribute__((target("avx"))) void ProcessSixteenAvx(BiquadState* const* sections, float* const* buffers,
                                                      std::size_t n) noexcept
{
    ProcessGroupsAvx<2>(sections, buffers, n);
}

__attribute__((target("avx"))) void ProcessEightAvx(BiquadState* const* sections, float* const* buffers,
                                                    std::size_t n) noexcept
{
    ProcessGroupsAvx<1>(sections, buffers, n);
}

// Zero-masked forms with every lane kept stand for the plain unpacks, and vector shuffles for the casts
// between halves and wholes: those intrinsics hand the compiler an undefined source that it warns about.
constexpr __mmask16 kAllSixteen = 0xFFFF;

struct SectionSixteen
{
    __m512 b0, b1, b2, a1, a2;
};

/** StepLanes over sixteen sections: the same operations in the same order, so the same values. */
__attribute__((target("avx512f"), always_inline)) inline __m512 StepSixteen(const SectionSixteen& c, __m512& z1,
                                                                           __m512& z2, __m512 x) noexcept
{
    const __m512 y = _mm512_add_ps(_mm512_mul_ps(c.b0, x), z1);
    z1 = _mm512_sub_ps(_mm512_add_ps(_mm512_mul_ps(c.b1, x), z2), _mm512_mul_ps(c.a1, y));
    z2 = _mm512_sub_ps(_mm512_mul_ps(c.b2, x), _mm512_mul_ps(c.a2, y));
    return y;
}

/** TransposeEight in each 256-bit half on its own: with rows of sections 0 to 7 in the low halves and of
    sections 8 to 15 in the high halves, row f then holds sample f of the sixteen sections, and back. */
__attribute__((target("avx512f"), always_inline)) inline void TransposeEightHalves(__m512 (&r)[8]) noexcept
{
    const __m512 t0 = _mm512_maskz_unpacklo_ps(kAllSixteen, r[0], r[1]), t1 = _mm512_maskz_unpackhi_ps(kAllSixteen, r[0], r[1]);
    const __m512 t2 = _mm512_maskz_unpacklo_ps(kAllSixteen, r[2], r[3]), t3 = _mm512_maskz_unpackhi_ps(kAllSixteen, r[2], r[3]);
    const __m512 t4 = _mm512_maskz_unpacklo_ps(kAllSixteen, r[4], r[5]), t5 = _mm512_maskz_unpackhi_ps(kAllSixteen, r[4], r[5]);
    const __m512 t6 = _mm512_maskz_unpacklo_ps(kAllSixteen, r[6], r[7]), t7 = _mm512_maskz_unpackhi_ps(kAllSixteen, r[6], r[7]);
    const __m512 u0 = _mm512_shuffle_ps(t0, t2, 0x44), u1 = _mm512_shuffle_ps(t0, t2, 0xEE);
    const __m512 u2 = _mm512_shuffle_ps(t1, t3, 0x44), u3 = _mm512_shuffle_ps(t1, t3, 0xEE);
    const __m512 u4 = _mm512_shuffle_ps(t4, t6, 0x44), u5 = _mm512_shuffle_ps(t4, t6, 0xEE);
    const __m512 u6 = _mm512_shuffle_ps(t5, t7, 0x44), u7 = _mm512_shuffle_ps(t5, t7, 0xEE);
    // The low 128 bits of each half of a and b, then their high 128 bits: _mm256_permute2f128_ps's 0x20 and
    // 0x31 in each half.
    const __m512i lows = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
    const __m512i highs = _mm512_setr_epi32(4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);
    r[0] = _mm512_permutex2var_ps(u0, lows, u4);
    r[1] = _mm512_permutex2var_ps(u1, lows, u5);
    r[2] = _mm512_permutex2var_ps(u2, lows, u6);
    r[3] = _mm512_permutex2var_ps(u3, lows, u7);
    r[4] = _mm512_permutex2var_ps(u0, highs, u4);
    r[5] = _mm512_permutex2var_ps(u1, highs, u5);
    r[6] = _mm512_permutex2var_ps(u2, highs, u6);
    r[7] = _mm512_permutex2var_ps(u3, highs, u7);
}

/** Sixteen sections without smoothing in the lanes of one vector: one recursion where two groups of eight
    take two, and half the instructions. */
__attribute__((target("avx512f,avx512dq"))) void ProcessSixteenAvx512(BiquadState* const* sections,
                                                                     float* const* buffers,
                                                                     std::size_t n) noexcept
{
    alignas(64) float values[7][16];
    for (int k = 0; k < 16; ++k)
    {
        const BiquadState& section = *sections[k];
        values[0][k] = static_cast<float>(section.coefficients.b0);
        values[1][k] = static_cast<float>(section.coefficients.b1);
        values[2][k] = static_cast<float>(section.coefficients.b2);
        values[3][k] = static_cast<float>(section.coefficients.a1);
        values[4][k] = static_cast<float>(section.coefficients.a2);
        values[5][k] = section.s1;
        values[6][k] = section.s2;
    }
    const SectionSixteen lanes{_mm512_load_ps(values[0]), _mm512_load_ps(values[1]), _mm512_load_ps(values[2]),
                               _mm512_load_ps(values[3]), _mm512_load_ps(values[4])};
    __m512 z1 = _mm512_load_ps(values[5]);
    __m512 z2 = _mm512_load_ps(values[6]);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m512 r[8];
    #pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            r[k] = __builtin_shufflevector(_mm256_loadu_ps(buffers[k] + i), _mm256_loadu_ps(buffers[k + 8] + i),
                                           0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        TransposeEightHalves(r);
    #pragma GCC unroll 8
        for (int f = 0; f < 8; ++f)
            r[f] = StepSixteen(lanes, z1, z2, r[f]);
        TransposeEightHalves(r);
    #pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
        {
            _mm256_storeu_ps(buffers[k] + i, __builtin_shufflevector(r[k], r[k], 0, 1, 2, 3, 4, 5, 6, 7));
            _mm256_storeu_ps(buffers[k + 8] + i,
                             __builtin_shufflevector(r[k], r[k], 8, 9, 10, 11, 12, 13, 14, 15));
        }
    }
    alignas(64) float column[16];
    for (; i < n; ++i)
    {
        for (int k = 0; k < 16; ++k)
            column[k] = buffers[k][i];
        _mm512_store_ps(column, StepSixteen(lanes, z1, z2, _mm512_load_ps(column)));
        for (int k = 0; k < 16; ++k)
            buffers[k][i] = column[k];
    }
    _mm512_store_ps(values[5], z1);
    _mm512_store_ps(values[6], z2);
    for (int k = 0; k < 16; ++k)
    {
        sections[k]->s1 = values[5][k];
        sections[k]->s2 = values[6][k];
    }
}

bool AnySmoothing(BiquadState* const* sections, std::size_t count) noexcept
{
    for (std::size_t j = 0; j < count; ++j)
        if (sections[j]->smoothing)
            return true;
    return false;
}

const bool kBiquadLanesWithAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);
const bool kBiquadLanesWithAvx512 =
    (__builtin_cpu_init(), __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0);
} // namespace

void BiquadState::ProcessLanes(BiquadState* const* sections, float* const* buffers, std::size_t count,
                               std::size_t n) noexcept
{
    std::size_t k = 0;
    if (kBiquadLanesWithAvx)
    {
        for (; k + 16 <= count && !AnySmoothing(sections + k, 16); k += 16)
            if (kBiquadLanesWithAvx512)
                ProcessSixteenAvx512(sections + k, buffers + k, n);
            else
                ProcessSixteenAvx(sections + k, buffers + k, n);
        for (; k + 8 <= count && !AnySmoothing(sections + k, 8); k += 8)
            ProcessEightAvx(sections + k, buffers + k, n);
    }
    for (; k + 1 < count; k += 2)
        ProcessPair(*sections[k], buffers[k], *sections[k + 1], buffers[k + 1], n);
    if (k < count)
        sections[k]->Process(buffers[k], n);
}
} // namespace vyr
