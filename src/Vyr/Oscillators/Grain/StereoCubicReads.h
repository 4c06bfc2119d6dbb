#pragma once

// Four-point cubic reads of stereo 16-bit frames inside a cursor's front block, eight output frames a step,
// for the sample oscillators that read the block themselves (Texture's pair, Grains' grains). Each computes
// what the streamed reader's eight-lane cubic does for the same frames: the frame offsets and fractions in
// the same integers and through the same lane pieces (SampleReaderLanes.h), so a read here gives the samples
// the cursor's own read would. Only where StereoCubicReadsInLanes().

#include "Vyr/DSP/SampleReaderLanes.h"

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

/** Whether a read of frames frames from position at step takes the eight-lane loop, as the cursor's read
    inside its front block does: eight frames or more, no whole-frame copy, a step whose walk fits its offsets.
    Where the frames lie is the caller's test. */
inline bool StereoCubicStepFits(double position, double step, std::uint32_t frames) noexcept
{
    return frames >= 8 && step > 0.0 && step * (static_cast<double>(frames) + 1.0) < 1073741824.0 &&
           !IsWholeFrameStep(position, step);
}

/** Where the reads may also take sixteen frames a step in 512-bit vectors (stereo_cubic::ReadSixteen):
    StereoCubicReadsInLanes() and AVX-512 F and DQ. */
bool StereoCubicReadsWide() noexcept;

/** count (at least 8) frames of the walk into left and right. Only where StereoCubicReadsInLanes(). */
void ReadStereoCubic(const StereoCubicWalk& walk, std::uint32_t count, float* left, float* right) noexcept;

namespace stereo_cubic
{
/** The fractions eight frames on from FractionLanes' (they wrap as the offsets do). */
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i EightFractions(std::int64_t increment) noexcept
{
    return _mm256_set1_epi32(static_cast<std::int32_t>(increment * 8));
}

/** One sample's left and right at eight positions from `offset` (lane 0's, 32 fraction bits from the frame
    after `before`) whose fractions are `fractions` (reader_lanes::FractionLanes): a 128-bit load per position
    holds its four taps of both channels. */
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void ReadEight(const std::int16_t* before,
                                                                      std::int64_t offset, std::int64_t increment,
                                                                      __m256i fractions, __m256 (&lr)[2]) noexcept
{
    reader_lanes::StereoInt16Cubic(reader_lanes::LoadEight128(before, 2, offset, increment),
                                   reader_lanes::Fractions(fractions), lr[0], lr[1]);
}

/** Whether sixteen positions `increment` apart (32 fraction bits) reach no more than the 32 frames of
    ReadSixteen's window: the last one's frame at most 28 after the first's, its three taps after it. */
inline bool SixteenFit(std::int64_t increment) noexcept
{
    return increment > 0 && increment * 15 <= std::int64_t{28} << 32;
}

/** The 64-bit offsets of sixteen positions from lane 0's, eight to a vector; `Advance` moves them on
    sixteen steps. Only where StereoCubicReadsWide(). */
struct SixteenOffsets
{
    __m512i low;
    __m512i high;

    [[gnu::target("avx512f,avx512dq"), gnu::always_inline]] static SixteenOffsets From(std::int64_t offset,
                                                                                       std::int64_t increment) noexcept
    {
        const __m512i steps = _mm512_mullo_epi64(_mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_epi64(increment));
        const __m512i low = _mm512_add_epi64(_mm512_set1_epi64(offset), steps);
        return {low, _mm512_add_epi64(low, _mm512_set1_epi64(increment * 8))};
    }
    [[gnu::target("avx512f,avx512dq"), gnu::always_inline]] void Advance(std::int64_t increment) noexcept
    {
        const __m512i sixteen = _mm512_set1_epi64(increment * 16);
        low = _mm512_add_epi64(low, sixteen);
        high = _mm512_add_epi64(high, sixteen);
    }
};

/** The four-point cubic of reader_lanes::Cubic, lane for lane in sixteen lanes. */
[[gnu::target("avx512f,fma"), gnu::always_inline]] inline __m512 CubicSixteen(__m512 xm1, __m512 x0, __m512 x1,
                                                                            __m512 x2, __m512 t) noexcept
{
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512 c1 = _mm512_mul_ps(half, _mm512_sub_ps(x1, xm1));
    __m512 c2 = _mm512_fmadd_ps(_mm512_set1_ps(2.0f), x1, xm1);
    c2 = _mm512_fnmadd_ps(_mm512_set1_ps(2.5f), x0, c2);
    c2 = _mm512_fnmadd_ps(half, x2, c2);
    const __m512 c3 = _mm512_fmadd_ps(_mm512_set1_ps(1.5f), _mm512_sub_ps(x0, x1),
                                      _mm512_mul_ps(half, _mm512_sub_ps(x2, xm1)));
    return _mm512_fmadd_ps(_mm512_fmadd_ps(_mm512_fmadd_ps(c3, t, c2), t, c1), t, x0);
}

/** reader_lanes::WideLowHalves and WideHighHalves in sixteen lanes. */
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 LowSixteen(__m512i lanes) noexcept
{
    return _mm512_cvtepi32_ps(_mm512_slli_epi32(lanes, 16));
}
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 HighSixteen(__m512i lanes) noexcept
{
    return _mm512_cvtepi32_ps(_mm512_and_si512(lanes, _mm512_set1_epi32(static_cast<std::int32_t>(0xFFFF0000u))));
}

/** ReadEight's left and right at sixteen positions: `offset` is lane 0's, `lanes` all sixteen's, with
    SixteenFit(increment). A stereo 16-bit frame is one 32-bit word, so the taps come out of a window of 32
    frames from the first position's frame before, by index, where ReadEight loads a 128-bit row per position
    and transposes them; the window's load stops at the last frame a tap reads. The samples are the same:
    the same frames, halves, conversions and cubic. */
[[gnu::target("avx512f,avx512dq,fma"), gnu::always_inline]] inline void
ReadSixteen(const std::int16_t* before, std::int64_t offset, std::int64_t increment, const SixteenOffsets& lanes,
            __m512 (&lr)[2]) noexcept
{
    const std::int64_t first = offset >> 32;
    const auto reach = static_cast<std::uint32_t>(((offset + increment * 15) >> 32) - first + 4);
    const auto needed = static_cast<std::uint32_t>((std::uint64_t{1} << reach) - 1);
    const auto* window = reinterpret_cast<const std::int32_t*>(before) + first;
    const __m512i below = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(needed), window);
    const __m512i above = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(needed >> 16), window + 16);
    // The offsets' upper words are the frames, their lower words the fractions.
    const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i at = _mm512_sub_epi32(_mm512_permutex2var_epi32(lanes.low, odd, lanes.high),
                                        _mm512_set1_epi32(static_cast<std::int32_t>(first)));
    const __m512i fraction = _mm512_permutex2var_epi32(lanes.low, even, lanes.high);
    const __m512 t = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_srli_epi32(fraction, 1)),
                                   _mm512_set1_ps(reader_lanes::kHalfFraction));
    // The window's halves turned to floats once, as ReadEight turns each tap (the same integers, so the same
    // floats), then each tap taken out by index; written out tap by tap, as in a loop GCC 12 keeps them on
    // the stack.
    const __m512 belowLeft = LowSixteen(below);
    const __m512 aboveLeft = LowSixteen(above);
    const __m512 belowRight = HighSixteen(below);
    const __m512 aboveRight = HighSixteen(above);
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i at1 = _mm512_add_epi32(at, one);
    const __m512i at2 = _mm512_add_epi32(at1, one);
    const __m512i at3 = _mm512_add_epi32(at2, one);
    const __m512 scale = _mm512_set1_ps(reader_lanes::kWideScale);
    lr[0] = _mm512_mul_ps(CubicSixteen(_mm512_permutex2var_ps(belowLeft, at, aboveLeft),
                                       _mm512_permutex2var_ps(belowLeft, at1, aboveLeft),
                                       _mm512_permutex2var_ps(belowLeft, at2, aboveLeft),
                                       _mm512_permutex2var_ps(belowLeft, at3, aboveLeft), t),
                          scale);
    lr[1] = _mm512_mul_ps(CubicSixteen(_mm512_permutex2var_ps(belowRight, at, aboveRight),
                                       _mm512_permutex2var_ps(belowRight, at1, aboveRight),
                                       _mm512_permutex2var_ps(belowRight, at2, aboveRight),
                                       _mm512_permutex2var_ps(belowRight, at3, aboveRight), t),
                          scale);
}
} // namespace stereo_cubic
} // namespace vyr
