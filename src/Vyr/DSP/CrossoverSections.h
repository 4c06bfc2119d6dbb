#pragma once

// The double-precision sections of the crossover filter: two biquads in series with their b0 factored out,
// and one fourth-order direct-form section. Plain values, embedded in element states (a voice's copy in its
// arena). Threads: the thread that renders their owner.

#include "Vyr/DSP/Biquad.h"

#include <cstdint>

namespace vyr
{
/** Two second-order sections in series (fourth order); each section's output is rounded to single
    precision before it goes on, the state stays double. */
struct CrossoverSection
{
    /** Gain, state and coefficients 0: outputs silence until SetCoefficients. */
    void Clear() noexcept;
    /** State 0; coefficients stay. */
    void Reset() noexcept;
    /** The two sections in order; the state is kept. */
    void SetCoefficients(const BiquadDesign& first, const BiquadDesign& second) noexcept;
    /** In place; nothing for n below 1. */
    void Process(float* buffer, std::int32_t n) noexcept;

    double s1a = 0.0;
    double s2a = 0.0;
    double s1b = 0.0;
    double s2b = 0.0;
    // Per section b1/b0, a1/a0, b2/b0, a2/a0.
    double b1a = 0.0;
    double a1a = 0.0;
    double b2a = 0.0;
    double a2a = 0.0;
    double b1b = 0.0;
    double a1b = 0.0;
    double b2b = 0.0;
    double a2b = 0.0;
    /** The product of both sections' b0 / a0. */
    float gain = 0.0f;
};

/** One fourth-order section in transposed direct form II, double precision; the output rounded to single
    precision. */
struct FourthOrderSection
{
    /** {b0, b1, b2, b3, b4, a0, a1, a2, a3, a4}. */
    struct Record
    {
        double b[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
        double a[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    };

    /** All fields 0: outputs silence. */
    void Clear() noexcept;
    /** State 0; coefficients stay. */
    void Reset() noexcept;
    /** Coefficients divided by a0; the state is kept. An a0 of 0 or a coefficient that is not finite makes
        the section silent rather than unstable. */
    void SetCoefficients(const Record& record) noexcept;
    /** In place; nothing for n below 1. A state that turned non-finite is cleared. */
    void Process(float* buffer, std::int32_t n) noexcept;

    double s0 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;
    double s3 = 0.0;
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double b3 = 0.0;
    double b4 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double a4 = 0.0;
};
} // namespace vyr
