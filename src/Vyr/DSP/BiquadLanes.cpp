// Single-precision sections run side by side in the eight lanes of an AVX vector.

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

bool AnySmoothing(BiquadState* const* sections, std::size_t count) noexcept
{
    for (std::size_t j = 0; j < count; ++j)
        if (sections[j]->smoothing)
            return true;
    return false;
}

const bool kBiquadLanesWithAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);
} // namespace

void BiquadState::ProcessLanes(BiquadState* const* sections, float* const* buffers, std::size_t count,
                               std::size_t n) noexcept
{
    std::size_t k = 0;
    if (kBiquadLanesWithAvx)
    {
        for (; k + 16 <= count && !AnySmoothing(sections + k, 16); k += 16)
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
