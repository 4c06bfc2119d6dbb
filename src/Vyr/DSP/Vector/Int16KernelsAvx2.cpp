// Compiled for the baseline processor; only the functions marked with the avx2 target use AVX2,
// and they run only after CpuSupportsAvx2() said yes.

#include "Vyr/DSP/Vector/Int16Kernels.h"

#include <immintrin.h>

namespace vyr
{
namespace
{
/** Eight 16-bit values, sign-extended, converted and scaled. */
__attribute__((target("avx2"))) inline __m256 ConvertEight(const std::int16_t* src)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(v)), _mm256_set1_ps(kInt16ToFloatScale));
}

/** Eight 16-bit values held in the upper halves of 32-bit lanes, sign-extended and scaled. */
__attribute__((target("avx2"))) inline __m256 ScaleUpperHalves(__m256i lanes)
{
    return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(lanes, 16)),
                         _mm256_set1_ps(kInt16ToFloatScale));
}
} // namespace

bool CpuSupportsAvx2()
{
    // libgcc checks the operating system's AVX state support (XGETBV) as well as the CPUID bit.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

bool CpuSupportsAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0;
}

__attribute__((target("avx2"))) void ConvertInt16ToFloatAvx(const std::int16_t* src, float* dst,
                                                            std::size_t n)
{
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
    {
        const __m256 r0 = ConvertEight(src + i);
        const __m256 r1 = ConvertEight(src + i + 8);
        const __m256 r2 = ConvertEight(src + i + 16);
        const __m256 r3 = ConvertEight(src + i + 24);
        _mm256_storeu_ps(dst + i, r0);
        _mm256_storeu_ps(dst + i + 8, r1);
        _mm256_storeu_ps(dst + i + 16, r2);
        _mm256_storeu_ps(dst + i + 24, r3);
    }
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(dst + i, ConvertEight(src + i));
    for (; i < n; ++i)
        dst[i] = static_cast<float>(src[i]) * kInt16ToFloatScale;
}

__attribute__((target("avx2"))) void DeinterleaveInt16StereoAvx(const std::int16_t* interleaved, float* left,
                                                                float* right, std::size_t numFrames)
{
    std::size_t i = 0;
    for (; i + 8 <= numFrames; i += 8)
    {
        // Each 32-bit lane holds one frame: left in the lower half, right in the upper.
        const __m256i frames = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(interleaved + 2 * i));
        _mm256_storeu_ps(left + i, ScaleUpperHalves(_mm256_slli_epi32(frames, 16)));
        _mm256_storeu_ps(right + i, ScaleUpperHalves(frames));
    }
    for (; i < numFrames; ++i)
    {
        left[i] = static_cast<float>(interleaved[2 * i]) * kInt16ToFloatScale;
        right[i] = static_cast<float>(interleaved[2 * i + 1]) * kInt16ToFloatScale;
    }
}
} // namespace vyr
