#pragma once

// A voice's source state whose step runs on as a ramp (an envelope between its points): the ramp and its
// step's counts in a record of their own, so that a reader drawing lines from it
// (ElementParamEnvelopeLines.h) moves it on itself while the hold stamp stands, by the source's own
// arithmetic, instead of asking the source every block (ControlSignalSource::DescribesRamp, RendersRampOn).

#include "Vyr/Utils/CurveSegment.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

namespace vyr
{
/** The run of a step a source state holds as a ramp: what RendersRampOn reads and moves. A state class with
    one derives from it beside ControlSignalSourceState, within the first 256 bytes of its record (the
    render describing the ramp notes its place there in a byte, ControlSignalSource::CloseRunOn). */
struct SourceRampStep
{
    /** Gain of the current start; scales every level and bounds the ramp's values. */
    float velocityGain = 0.0f;
    /** The current step's ramp, one value per 32 samples. */
    CurveSegment curve;
    /** Samples left in the current step; 0 or below once it has ended (below 0: the overshoot past it). */
    double remaining = 0.0;
    /** Samples played in the current step, overshoot carried from the previous step included. */
    double elapsed = 0.0;
};

/** A voice's ramp taken up by the voice's steady record (VoiceSteadyBlock), on one line of it: what the
    ramp's blocks read and move of the step while the record holds the truth of it (its take-up and hand-back:
    ControlSignalSource::TakeUpSteadyRamp, HandBackSteadyRamp). The curve's recurrence and end, the step's
    counts in MoveStepCounts' order, the run-on count (ControlSignalSourceState::rampRunOnFrames) and the
    gain and polarity the end value is bounded by. */
struct alignas(64) SteadyRampProgress
{
    double current = 0.0;
    double stepFactor = 1.0;
    double stepIncrement = 0.0;
    double end = 0.0;
    double remaining = 0.0;
    double elapsed = 0.0;
    /** The samples the step runs on for past the blocks moved (the state's rampRunOnFrames). */
    std::uint32_t left = 0;
    float velocityGain = 0.0f;
    /** The low bits of the block counter of the last block moved (the state's lastRenderedBlock, whose
        high bits the state's stale copy gives: fewer than 2^32 blocks pass while the record holds it). */
    std::uint32_t blockLow = 0;
    /** The last block's frames, and the blocks moved since the take-up (2 for two or more). */
    std::uint16_t frames = 0;
    std::uint8_t blocks = 0;
    /** The reader's own marks (its polarity and display as noted). */
    std::uint8_t flags = 0;
};
static_assert(sizeof(SteadyRampProgress) == 64, "the ramp's progress fills one line");

/** A ramp's block as RunsRampOn makes it: its points (null where it said no) and the last two of them. Small
    enough to come back in registers, so that the points stay out of memory also past a call. */
struct SourceRampPoints
{
    float* points = nullptr;
    float before = 0.0f;
    float last = 0.0f;
};

namespace detail
{
/** The step's counts moved on by a render of `frames` from the block start: the samples left down, those
    played up. One addition of the pair, the compiler's two being six instructions: less the frames is plus
    their negation, exactly. */
[[gnu::always_inline]] inline void MoveStepCounts(SourceRampStep& step, std::uint32_t frames) noexcept
{
    static_assert(offsetof(SourceRampStep, elapsed) == offsetof(SourceRampStep, remaining) + sizeof(double));
    const auto f = static_cast<double>(frames);
    auto* counts = &step.remaining;
    _mm_storeu_pd(counts, _mm_add_pd(_mm_loadu_pd(counts), _mm_set_pd(f, -f)));
}

/** MoveStepCounts on a pair of counts laid out as the step's (the samples left, then those played). */
[[gnu::always_inline]] inline void MoveCountPair(double* counts, std::uint32_t frames) noexcept
{
    const auto f = static_cast<double>(frames);
    _mm_storeu_pd(counts, _mm_add_pd(_mm_loadu_pd(counts), _mm_set_pd(f, -f)));
}

/** Into -gain..gain for a bipolar source, 0..gain otherwise; NaN to the low bound. Inlined: a ramp's block
    ends with it, where a call cost twice what it does. */
[[gnu::always_inline]] inline float ClampToGain(double value, float gain, bool bipolar) noexcept
{
    // std::max(gain, 0) and std::clamp(value, low, high), spelt out by value: the same comparisons in the
    // same order (so the same answers for signed zeros and a NaN gain). Each is the one instruction that
    // makes it (maxsd a, b gives a > b ? a : b, else b; minsd a, b gives a < b ? a : b, else b), which the
    // compiler left as branches or blends of masks.
    const __m128d zero = _mm_setzero_pd();
    const __m128d high = _mm_max_sd(zero, _mm_cvtss_sd(zero, _mm_set_ss(gain))); // g < 0 ? 0 : g
    // -high by its sign bit, as the negation flips it.
    const __m128d low = bipolar ? _mm_xor_pd(high, _mm_set_sd(-0.0)) : zero;
    if (std::isnan(value)) [[unlikely]]
        return static_cast<float>(_mm_cvtsd_f64(low));
    const __m128d raised = _mm_max_sd(low, _mm_set_sd(value)); // value < low ? low : value
    return static_cast<float>(_mm_cvtsd_f64(_mm_min_sd(high, raised)));    // high < raised ? high : raised
}
} // namespace detail
} // namespace vyr
