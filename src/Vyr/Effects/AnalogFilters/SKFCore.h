#pragma once

#include <cstdint>

namespace vyr
{
/*  One channel of the Sallen-Key low-pass: two RC sections and an amplifier of gain K = 3 - 1/Q in positive
    feedback, its output held at two rails through its secant gain. Trapezoidal steps at twice the rate with
    the input interpolated; the output is the amplifier's input ("Soft") or its limited output over K
    ("Hard", the limiter's excess averaged through its antiderivative). A plain value, double precision. */
struct SKFCore
{
    /** The rails for a range and a bias in -1..1: a negative bias lowers the positive rail, a positive one
        raises the negative rail. */
    static void Rails(double range, double bias, double& positive, double& negative) noexcept;

    /** Cutoff (at most half the host rate fs), quality factor, rails and output choice. */
    void SetCoefficients(double cutoffHz, double quality, double sampleRate, double positive, double negative,
                         std::int32_t outputChoice) noexcept;
    void Clear() noexcept { x0 = x1 = previous = 0.0; }
    /** In place over a channel. */
    void Process(float* samples, std::uint32_t frames) noexcept;

    double cutoff = 1000.0;
    double quality = 1.0;
    double positiveRail = 5.0;
    double negativeRail = -5.0;
    std::int32_t output = 0;
    std::int32_t oversampling = 2;
    double x0 = 0.0;
    double x1 = 0.0;
    double previous = 0.0;
    double gain = 1.0;
    double omega = 0.0;
};
} // namespace vyr
