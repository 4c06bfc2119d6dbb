#include "Vyr/Oscillators/HarmonicResonatorsOscillatorReadMix.h"

#include <immintrin.h>

// GCC 12 reports the unset pass-through operand inside its own 512-bit intrinsics as used uninitialized.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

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
        l = l + ShapeNoise(s.noise[0][i], s.density, s.scale) * s.noiseGain;
        r = r + ShapeNoise(s.noise[1][i], s.density, s.scale) * s.noiseGain;
    }
    if constexpr (Levels)
    {
        l = l * s.levels[i];
        r = r * s.levels[i];
    }
    *outL = l;
    *outR = r;
}

/** ShapeNoise in sixteen lanes. */
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 ShapeNoise(__m512 r, __m512 density, __m512 scale) noexcept
{
    return _mm512_maskz_sub_ps(_mm512_cmp_ps_mask(r, density, _CMP_LT_OQ), _mm512_mul_ps(r, scale),
                               _mm512_set1_ps(1.0f));
}

/** ReadMix's whole steps sixteen frames at a time, where the step fits ReadSixteen's window: how many frames
    it mixed (a multiple of 16), the rest left to ReadMix. */
template <bool Noise, bool Levels>
[[gnu::target("avx512f,avx512dq,fma")]] std::uint32_t ReadMixSixteens(const TextureMixStretch& s, float* left,
                                                                       float* right) noexcept
{
    // Locals, which the stores cannot alias.
    const std::int16_t* const before = s.walk->before;
    const std::int64_t increment = s.walk->increment;
    if (!stereo_cubic::SixteenFit(increment))
        return 0;
    const float* const noiseLeft = s.noise[0];
    const float* const noiseRight = s.noise[1];
    const float* const levels = s.levels;
    const std::uint32_t frames = s.frames;
    const __m512 below = _mm512_set1_ps(s.density);
    const __m512 scales = _mm512_set1_ps(s.scale);
    const __m512 gains = _mm512_set1_ps(s.noiseGain);
    const __m512 sources = _mm512_set1_ps(s.sourceGain);
    std::int64_t offset = s.walk->offset + static_cast<std::int64_t>(s.at) * increment;
    stereo_cubic::SixteenOffsets lanes = stereo_cubic::SixteenOffsets::From(offset, increment);
    std::uint32_t i = 0;
    for (; i + 16 <= frames; i += 16, offset += increment * 16, lanes.Advance(increment))
    {
        __m512 lr[2];
        stereo_cubic::ReadSixteen(before, offset, increment, lanes, lr);
        __m512 outL = _mm512_mul_ps(lr[0], sources);
        __m512 outR = _mm512_mul_ps(lr[1], sources);
        if constexpr (Noise)
        {
            outL = _mm512_add_ps(outL, _mm512_mul_ps(ShapeNoise(_mm512_loadu_ps(noiseLeft + i), below, scales), gains));
            outR = _mm512_add_ps(outR, _mm512_mul_ps(ShapeNoise(_mm512_loadu_ps(noiseRight + i), below, scales), gains));
        }
        if constexpr (Levels)
        {
            const __m512 level = _mm512_loadu_ps(levels + i);
            outL = _mm512_mul_ps(outL, level);
            outR = _mm512_mul_ps(outR, level);
        }
        _mm512_storeu_ps(left + i, outL);
        _mm512_storeu_ps(right + i, outR);
    }
    return i;
}

/** Whether every draw of a stretch is below its density and its scale doubles: then each shaped draw is
    2r - 1, whose product is exact, so one fused multiply-subtract rounds as the product and difference do. */
inline bool DenseNoise(const TextureMixStretch& s) noexcept
{
    return s.density >= 1.0f && s.scale == 2.0f;
}

/** ReadMix's noise, each draw r shaped (Dense: as 2r - 1, with DenseNoise) at its gain. */
template <bool Dense>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 GainedNoise(const float* draws, __m256 below,
                                                                         __m256 scales, __m256 gains) noexcept
{
    const __m256 r = _mm256_loadu_ps(draws);
    if constexpr (Dense)
        return _mm256_mul_ps(_mm256_fmsub_ps(r, _mm256_set1_ps(2.0f), _mm256_set1_ps(1.0f)), gains);
    else
        return _mm256_mul_ps(ShapeNoise(r, below, scales), gains);
}

template <bool Noise, bool Levels, bool Dense = false>
[[gnu::target("avx2,fma")]] void ReadMix(const TextureMixStretch& s, float* left, float* right) noexcept
{
    const StereoCubicWalk& walk = *s.walk;
    // Locals, which the stores cannot alias.
    const float* const noiseLeft = s.noise[0];
    const float* const noiseRight = s.noise[1];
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
            outL = _mm256_add_ps(outL, GainedNoise<Dense>(noiseLeft + i, below, scales, gains));
            outR = _mm256_add_ps(outR, GainedNoise<Dense>(noiseRight + i, below, scales, gains));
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

template <bool Noise, bool Levels>
void ReadMixIn(const TextureMixStretch& stretch, float* left, float* right) noexcept
{
    // Short stretches (a block of 32) stay with the eight-frame steps: there the sixteens' wider window
    // measured slower, likely its reach into the texture's next line ahead of the prefetcher.
    constexpr std::uint32_t kShortestWide = 64;
    const std::uint32_t done = StereoCubicReadsWide() && stretch.frames >= kShortestWide
                                   ? ReadMixSixteens<Noise, Levels>(stretch, left, right)
                                   : 0;
    if (done == stretch.frames)
        return;
    TextureMixStretch rest = stretch;
    rest.at += done;
    rest.frames -= done;
    if constexpr (Noise)
        rest.noise[0] += done, rest.noise[1] += done;
    if constexpr (Levels)
        rest.levels += done;
    if constexpr (Noise)
        if (DenseNoise(rest))
        {
            ReadMix<true, Levels, true>(rest, left + done, right + done);
            return;
        }
    ReadMix<Noise, Levels>(rest, left + done, right + done);
}
} // namespace

void ReadMixStereoTexture(const TextureMixStretch& stretch, float* left, float* right) noexcept
{
    const bool noise = stretch.noiseGain != 0.0f;
    if (noise && stretch.levels != nullptr)
        ReadMixIn<true, true>(stretch, left, right);
    else if (noise)
        ReadMixIn<true, false>(stretch, left, right);
    else if (stretch.levels != nullptr)
        ReadMixIn<false, true>(stretch, left, right);
    else
        ReadMixIn<false, false>(stretch, left, right);
}
} // namespace vyr
