#pragma once

// Sine tones and their measured phasors, shared by the circuit-model filters' tests.
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace vyr::test::circuit
{
inline std::vector<float> Sine(float hertz, std::size_t length, float amplitude, float rate)
{
    std::vector<float> samples(length);
    for (std::size_t n = 0; n < length; ++n)
        samples[n] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hertz * n / rate));
    return samples;
}

/** The complex amplitude of one frequency over [from, from + window) (a whole number of its periods). */
inline std::complex<double> TonePhasor(const std::vector<float>& signal, float hertz, std::size_t from,
                                       std::size_t window, float rate)
{
    std::complex<double> sum = 0.0;
    for (std::size_t n = from; n < from + window; ++n)
        sum += static_cast<double>(signal[n]) * std::polar(1.0, -2.0 * std::numbers::pi * hertz * n / rate);
    return 2.0 * sum / static_cast<double>(window);
}
} // namespace vyr::test::circuit
