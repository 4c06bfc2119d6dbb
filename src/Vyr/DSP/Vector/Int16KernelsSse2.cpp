#include "Vyr/DSP/Vector/Int16Kernels.h"

#include <immintrin.h>

namespace vyr
{
namespace
{
/** Four 16-bit values held in the upper halves of 32-bit lanes, sign-extended and scaled. */
__m128 ScaleUpperHalves(__m128i lanes)
{
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(lanes, 16)), _mm_set1_ps(kInt16ToFloatScale));
}
} // namespace

void ConvertInt16ToFloatSse2(const std::int16_t* src, float* dst, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Unpacking a vector with itself puts each value into the upper half of a 32-bit lane.
        _mm_storeu_ps(dst + i, ScaleUpperHalves(_mm_unpacklo_epi16(v, v)));
        _mm_storeu_ps(dst + i + 4, ScaleUpperHalves(_mm_unpackhi_epi16(v, v)));
    }
    for (; i < n; ++i)
        dst[i] = static_cast<float>(src[i]) * kInt16ToFloatScale;
}

void DeinterleaveInt16StereoSse2(const std::int16_t* interleaved, float* left, float* right,
                                 std::size_t numFrames)
{
    std::size_t i = 0;
    for (; i + 4 <= numFrames; i += 4)
    {
        // Each 32-bit lane holds one frame: left in the lower half, right in the upper.
        const __m128i frames = _mm_loadu_si128(reinterpret_cast<const __m128i*>(interleaved + 2 * i));
        _mm_storeu_ps(left + i, ScaleUpperHalves(_mm_slli_epi32(frames, 16)));
        _mm_storeu_ps(right + i, ScaleUpperHalves(frames));
    }
    for (; i < numFrames; ++i)
    {
        left[i] = static_cast<float>(interleaved[2 * i]) * kInt16ToFloatScale;
        right[i] = static_cast<float>(interleaved[2 * i + 1]) * kInt16ToFloatScale;
    }
}
} // namespace vyr
