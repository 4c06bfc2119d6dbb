#pragma once

// Small single-precision first-order filters embedded by value: a general section with its designers (shelf,
// matched low-pass and high-pass), the one-pole smoother, and the product of two sections as a biquad. None
// allocates; each runs on the thread that renders its owner.

#include "Vyr/DSP/Biquad.h"

#include <cstddef>

namespace vyr
{
/** H(z) = (b0 + b1 z^-1) / (1 + a1 z^-1). */
struct FirstOrderSection
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;
    float s = 0.0f;

    void SetIdentity() noexcept { *this = FirstOrderSection{}; }
    void ResetState() noexcept { s = 0.0f; }
    void Process(float* buffer, std::size_t n) noexcept;
    void CopyCoefficients(const FirstOrderSection& from) noexcept
    {
        b0 = from.b0;
        b1 = from.b1;
        a1 = from.a1;
    }

    /** Linear gain dcGain at 0 Hz and nyquistGain at Nyquist, the transition centred on normFreq. */
    static FirstOrderSection DesignShelf(double normFreq, double dcGain, double nyquistGain) noexcept;
    /** Matched low-pass: 1 at 0 Hz, the analogue low-pass's gain at Nyquist. */
    static FirstOrderSection DesignFromFrequency(double normFreq) noexcept;
    /** Matched high-pass: 0 at 0 Hz, the analogue high-pass's gain at Nyquist. */
    static FirstOrderSection DesignFromFrequencyAlt(double normFreq) noexcept;
};

/** The biquad that is the product of two first-order sections. */
void CombineFirstOrderSections(BiquadCoefficients& out, const FirstOrderSection& first,
                               const FirstOrderSection& second) noexcept;

/** One-pole smoother: s += (x - s)(1 - c). */
struct OnePoleFilter
{
    float c = 0.0f;
    float s = 0.0f;

    void Clear() noexcept { c = s = 0.0f; }
    void SetState(float value) noexcept { s = value; }
    void ProcessLowPass(const float* src, float* dst, std::size_t n) noexcept;
    void ProcessHighPass(const float* src, float* dst, std::size_t n) noexcept;
    /** exp(-2 pi normFreq). */
    static double CoefficientFromFrequency(double normFreq) noexcept;
};
} // namespace vyr
