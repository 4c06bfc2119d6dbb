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
} // namespace stereo_cubic
} // namespace vyr
