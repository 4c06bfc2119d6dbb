#pragma once

// Test tones and the level of one component, shared by the pitch effects' tests.

#include <cmath>
#include <cstddef>
#include <vector>

namespace vyr::test::pitch
{
inline std::vector<float> Sine(double hertz, std::size_t length, double rate = 48000.0)
{
    std::vector<float> out(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<float>(std::sin(6.283185307179586 * hertz * static_cast<double>(i) / rate));
    return out;
}

/** The amplitude of the component at `hertz` in out[from, end), through a Hann window. */
inline double Amplitude(const std::vector<float>& out, double hertz, std::size_t from, double rate = 48000.0)
{
    double re = 0.0, im = 0.0, weight = 0.0;
    const std::size_t n = out.size() - from;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(6.283185307179586 * static_cast<double>(i) / static_cast<double>(n));
        const double phase = 6.283185307179586 * hertz * static_cast<double>(i + from) / rate;
        re += w * out[i + from] * std::cos(phase);
        im += w * out[i + from] * std::sin(phase);
        weight += w;
    }
    return 2.0 * std::hypot(re, im) / weight;
}
} // namespace vyr::test::pitch
