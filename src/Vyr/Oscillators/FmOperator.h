#pragma once

#include <cstdint>

namespace vyr
{
/*  One sine operator of an FM voice. Everything is double precision: the phase counts cycles for the whole
    life of the voice and is never wrapped (a double keeps sub-nanosecond precision for days of playing), and
    the fed-back sample is the operator's own output before its level.

    Threads: audio, on the voice's own state. */
struct FmOperator
{
    static constexpr double kTwoPi = 6.283185307179586;

    /** Fills out[0, frames) with sin(phase x phaseScale + modulation[k]) (plus lastOutput x feedback while
        feedback is positive) and advances the phase. modulation: radians per sample, or null for none.
        Answers the last value computed. */
    double Render(float* out, const float* modulation, std::uint32_t frames) noexcept;

    /** Radians of one cycle: 2 pi, or pi for voices of format version 0. */
    double phaseScale = kTwoPi;
    /** Cycles since the voice started. */
    double phase = 0.0;
    /** Cycles per sample, worked out every sub-block. */
    double increment = 0.0;
    /** Self-modulation amount: only operator D's is bound to a parameter. */
    double feedback = 0.0;
    /** The previous sample before the level, which the feedback path reads. */
    double lastOutput = 0.0;
};
} // namespace vyr
