#pragma once

// The passive bass/middle/treble network of a guitar amplifier as a third-order filter: the 26 circuits of
// the tone-stack effect, and one channel's filter designed from a circuit and three knob positions.

#include <array>
#include <cstddef>

namespace vyr
{
/** One circuit: R1 the treble pot, R2 the bass pot, R3 the middle pot, R4 the fixed resistor (ohms), and the
    three capacitors (farads). */
struct ToneStackModel
{
    const char* name;
    float r1;
    float r2;
    float r3;
    float r4;
    float c1;
    float c2;
    float c3;
};

inline constexpr std::size_t kToneStackModelCount = 26;

/** The circuits in the order of the "Model" parameter; constants, so any thread may read them. */
const std::array<ToneStackModel, kToneStackModelCount>& GetToneStackModels() noexcept;

/*  One channel: a copy of its circuit and knobs, the normalised coefficients of
        H(z) = (b0 + b1 z^-1 + b2 z^-2 + b3 z^-3) / (1 + a1 z^-1 + a2 z^-2 + a3 z^-3)
    and the direct-form-I history. Coefficients and history are doubles: with the bass pot open the slowest
    poles lie within 10^-3 of z = 1, where single-precision coefficients would move them by a tenth and let
    a held level through at up to a quarter of its height, while the network passes none. A new record holds
    circuit 0 ("Bass"), knobs at 0.5 and zeros elsewhere (it passes nothing until designed). A plain value:
    copying it copies the history. Threads: whoever owns it; no allocation. */
struct ToneStackDsp
{
    /** Takes the components of `model`; the coefficients wait for UpdateCoefficients. */
    void SetModel(const ToneStackModel& model) noexcept;
    /** The continuous-time network (the bass pot on a logarithmic taper, 10^(3.5 bass - 3.5)), taken to
        the sample rate by the bilinear transform without pre-warping. Double precision; the history stays.
        A rate of 0 gives all-zero coefficients. */
    void UpdateCoefficients() noexcept;
    /** The decay, in nepers per sample, of the slowest pole of the design UpdateCoefficients makes from the
        current circuit, knobs and rate: how long the filter's response lasts. 0 without a rate. */
    double SlowestPoleDecay() const noexcept;
    /** Filters n samples in place and multiplies the output by `gain` (the history keeps the unscaled
        output). */
    void Process(float* samples, std::size_t n, float gain) noexcept;
    /** Clears the three inputs and outputs; circuit, knobs and coefficients stay. */
    void ClearHistory() noexcept { x1 = x2 = x3 = y1 = y2 = y3 = 0.0; }

    float r1 = 250e3f;
    float r2 = 1e6f;
    float r3 = 25e3f;
    float r4 = 56e3f;
    float c1 = 250e-12f;
    float c2 = 20e-9f;
    float c3 = 20e-9f;
    float bass = 0.5f;
    float mid = 0.5f;
    float treble = 0.5f;
    float sampleRate = 0.0f;
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double b3 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double x1 = 0.0;
    double x2 = 0.0;
    double x3 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
    double y3 = 0.0;
};
} // namespace vyr
