#pragma once

// Four-point cubic reads of stereo 16-bit frames inside a cursor's front block, eight output frames a step, for
// the sample oscillators that read the block themselves (Texture's pair, Grains' grains). Each computes what
// the streamed reader's eight-lane cubic does for the same frames: the frame offsets and fractions in the
// same integers and the same operations, so a read here gives the samples the cursor's own read would. Only
// where StereoCubicReadsInLanes().

#include "Vyr/DSP/Vector/Int16Kernels.h"

#include <immintrin.h>

#include <cstdint>

namespace vyr
{
class StreamedSampleCursor;

/** A read's frames: the frame before the first position's, that position's fraction and the step, both with
    32 fraction bits. */
struct StereoCubicWalk
{
    const std::int16_t* before = nullptr;
    std::int64_t offset = 0;
    std::int64_t increment = 0;
};

/** Where the streamed reader's cubic takes its eight-lane loop, whose values the reads here reproduce. */
bool StereoCubicReadsInLanes() noexcept;

/** The walk of a read of `frames` (at least 8) of a two-channel 16-bit sample from `position` at `step`, when
    the cursor's own read would read them the same way: forward, not a copy of whole frames, and every frame it
    reaches inside the cursor's front block. False otherwise (the cursor's read then goes on as before). */
bool PlanStereoCubicRead(const StreamedSampleCursor& cursor, double position, double step, std::uint32_t frames,
                         StereoCubicWalk& walk) noexcept;

/** The walk from `frame`, the position's frame in the block, for a position that is finite, not below 0 and
    below 2^53 (a block's) and a step above 0: its fraction is the position's own, as blocks start at whole
    frames; its floor by a conversion (the baseline processor has no rounding instruction). */
inline StereoCubicWalk StereoCubicWalkFrom(const void* frame, double position, double step) noexcept
{
    constexpr double kOne = 4294967296.0;
    const auto whole = static_cast<double>(static_cast<std::int64_t>(position));
    return {static_cast<const std::int16_t*>(frame) - 2, static_cast<std::int64_t>((position - whole) * kOne),
            static_cast<std::int64_t>(step * kOne + 0.5)};
}

/** Whether the cursor's read of frames frames from position at step would copy whole frames rather than
    interpolate (then its values are the frames', which the reads here do not take). */
inline bool IsWholeFrameStep(double position, double step) noexcept
{
    return step == 1.0 && position == static_cast<double>(static_cast<std::int64_t>(position));
}

/** count (at least 8) frames of the walk into left and right. Only where StereoCubicReadsInLanes(). */
void ReadStereoCubic(const StereoCubicWalk& walk, std::uint32_t count, float* left, float* right) noexcept;

namespace stereo_cubic
{
/** The values times 2^16 (16-bit samples, the lower or upper half of each 32-bit lane) scale back by this:
    a power of two, so the scale rounds nothing. */
constexpr float kWideScale = kInt16ToFloatScale / 65536.0f;
constexpr float kHalfFraction = 1.0f / 2147483648.0f;

[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 LowHalvesWide(__m256i lanes) noexcept
{
    return _mm256_cvtepi32_ps(_mm256_slli_epi32(lanes, 16));
}
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 HighHalvesWide(__m256i lanes) noexcept
{
    return _mm256_cvtepi32_ps(_mm256_and_si256(lanes, _mm256_set1_epi32(static_cast<std::int32_t>(0xFFFF0000u))));
}

/** The four-point cubic at fractions t of the taps, each product fused with the sum it feeds. */
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 Cubic(__m256 xm1, __m256 x0, __m256 x1, __m256 x2,
                                                                    __m256 t) noexcept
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

/** The fractions of eight positions from lane 0's offset: the lower halves of their offsets, which wrap as
    the offsets do. Eight frames on, they are these plus EightFractions' lanes (wrapping too). */
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256i FractionLanes(std::int64_t offset,
                                                                            std::int64_t increment) noexcept
{
    return _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(offset)),
                            _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(increment)),
                                               _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256i EightFractions(std::int64_t increment) noexcept
{
    return _mm256_set1_epi32(static_cast<std::int32_t>(increment * 8));
}

/** One sample's left and right at eight positions from `offset` (lane 0's, 32 fraction bits from the frame
    after `before`) whose fractions are `fractions` (FractionLanes): a 128-bit load per position holds its
    four taps of both channels. */
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void ReadEight(const std::int16_t* before,
                                                                      std::int64_t offset, std::int64_t increment,
                                                                      __m256i fractions, __m256 (&lr)[2]) noexcept
{
    const std::int64_t half = increment * 4;
    // Rows of lanes k and k + 4, so that the in-lane transpose leaves the lanes in order.
    auto row = [&]() __attribute__((target("avx2,fma"), always_inline))
    {
        const __m128 low = _mm_loadu_ps(reinterpret_cast<const float*>(before + (offset >> 32) * 2));
        const __m128 high = _mm_loadu_ps(reinterpret_cast<const float*>(before + ((offset + half) >> 32) * 2));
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
    const __m256i tap[4] = {_mm256_castps_si256(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0))),
                            _mm256_castps_si256(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2))),
                            _mm256_castps_si256(_mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0))),
                            _mm256_castps_si256(_mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2)))};
    const __m256 t =
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fractions, 1)), _mm256_set1_ps(kHalfFraction));
    const __m256 scale = _mm256_set1_ps(kWideScale);
    lr[0] = _mm256_mul_ps(
        Cubic(LowHalvesWide(tap[0]), LowHalvesWide(tap[1]), LowHalvesWide(tap[2]), LowHalvesWide(tap[3]), t),
        scale);
    lr[1] = _mm256_mul_ps(
        Cubic(HighHalvesWide(tap[0]), HighHalvesWide(tap[1]), HighHalvesWide(tap[2]), HighHalvesWide(tap[3]), t),
        scale);
}

} // namespace stereo_cubic
} // namespace vyr
