#include "Vyr/Oscillators/HarmonicResonatorsOscillatorReadMix.h"

#include <immintrin.h>

namespace vyr
{
namespace
{
/** Noise from draws r in [0, 1): r x scale - 1 below the density, else 0. */
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 ShapeNoise(__m256 r, __m256 density, __m256 scale) noexcept
{
    return _mm256_and_ps(_mm256_cmp_ps(r, density, _CMP_LT_OQ),
                         _mm256_sub_ps(_mm256_mul_ps(r, scale), _mm256_set1_ps(1.0f)));
}

inline float ShapeNoise(float r, float density, float scale) noexcept
{
    return r < density ? r * scale - 1.0f : 0.0f;
}

/** One frame's mix of its read samples. */
template <bool Noise, bool Levels>
inline void MixFrame(const TextureMixStretch& s, std::uint32_t i, float left, float right, float* outL,
                     float* outR) noexcept
{
    float l = left * s.sourceGain;
    float r = right * s.sourceGain;
    if constexpr (Noise)
    {
        l = l + ShapeNoise(s.draws[2 * i], s.density, s.scale) * s.noiseGain;
        r = r + ShapeNoise(s.draws[2 * i + 1], s.density, s.scale) * s.noiseGain;
    }
    if constexpr (Levels)
    {
        l = l * s.levels[i];
        r = r * s.levels[i];
    }
    *outL = l;
    *outR = r;
}

template <bool Noise, bool Levels>
[[gnu::target("avx2,fma")]] void ReadMix(const TextureMixStretch& s, float* left, float* right) noexcept
{
    const StereoCubicWalk& walk = *s.walk;
    const __m256 below = _mm256_set1_ps(s.density);
    const __m256 scales = _mm256_set1_ps(s.scale);
    const __m256 gains = _mm256_set1_ps(s.noiseGain);
    const __m256 sources = _mm256_set1_ps(s.sourceGain);
    // A frame's offset is a whole multiple of the step from the block's first: a stretch starts where the
    // block's read would be.
    std::int64_t offset = walk.offset + static_cast<std::int64_t>(s.at) * walk.increment;
    __m256i fractions = reader_lanes::FractionLanes(offset, walk.increment);
    const __m256i eight = stereo_cubic::EightFractions(walk.increment);
    std::uint32_t i = 0;
    for (; i + 8 <= s.frames; i += 8, offset += walk.increment * 8, fractions = _mm256_add_epi32(fractions, eight))
    {
        __m256 lr[2];
        stereo_cubic::ReadEight(walk.before, offset, walk.increment, fractions, lr);
        __m256 outL = _mm256_mul_ps(lr[0], sources);
        __m256 outR = _mm256_mul_ps(lr[1], sources);
        if constexpr (Noise)
        {
            // Frames i to i + 3 in the first, i + 4 to i + 7 in the second; the shuffle leaves the pairs of
            // each half apart, the permute puts them back in frame order.
            const __m256 first = ShapeNoise(_mm256_loadu_ps(s.draws + 2 * i), below, scales);
            const __m256 second = ShapeNoise(_mm256_loadu_ps(s.draws + 2 * i + 8), below, scales);
            const __m256 lefts = _mm256_castpd_ps(_mm256_permute4x64_pd(
                _mm256_castps_pd(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0))), _MM_SHUFFLE(3, 1, 2, 0)));
            const __m256 rights = _mm256_castpd_ps(_mm256_permute4x64_pd(
                _mm256_castps_pd(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1))), _MM_SHUFFLE(3, 1, 2, 0)));
            outL = _mm256_add_ps(outL, _mm256_mul_ps(lefts, gains));
            outR = _mm256_add_ps(outR, _mm256_mul_ps(rights, gains));
        }
        if constexpr (Levels)
        {
            const __m256 level = _mm256_loadu_ps(s.levels + i);
            outL = _mm256_mul_ps(outL, level);
            outR = _mm256_mul_ps(outR, level);
        }
        _mm256_storeu_ps(left + i, outL);
        _mm256_storeu_ps(right + i, outR);
    }
    if (i == s.frames)
        return;
    // The eight frames that end the stretch, as the block's read ends a count off a multiple of eight: the
    // same positions give the same values.
    const std::uint32_t last = s.at + s.frames - 8;
    const std::int64_t lastOffset = walk.offset + static_cast<std::int64_t>(last) * walk.increment;
    __m256 lr[2];
    stereo_cubic::ReadEight(walk.before, lastOffset, walk.increment,
                            reader_lanes::FractionLanes(lastOffset, walk.increment), lr);
    alignas(32) float lastLeft[8];
    alignas(32) float lastRight[8];
    _mm256_store_ps(lastLeft, lr[0]);
    _mm256_store_ps(lastRight, lr[1]);
    for (; i < s.frames; ++i)
    {
        const std::uint32_t k = s.at + i - last;
        MixFrame<Noise, Levels>(s, i, lastLeft[k], lastRight[k], left + i, right + i);
    }
}
} // namespace

void ReadMixStereoTexture(const TextureMixStretch& stretch, float* left, float* right) noexcept
{
    const bool noise = stretch.noiseGain != 0.0f;
    if (noise && stretch.levels != nullptr)
        ReadMix<true, true>(stretch, left, right);
    else if (noise)
        ReadMix<true, false>(stretch, left, right);
    else if (stretch.levels != nullptr)
        ReadMix<false, true>(stretch, left, right);
    else
        ReadMix<false, false>(stretch, left, right);
}
} // namespace vyr
