#pragma once

// Measures of rendered audio that tests across the suites share.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace vyr::test
{
/** The frequency of the sine in out[from, from + length): rising zero crossings, placed between samples by
    linear interpolation, over the whole periods between the first and the last. Nothing when fewer than two
    crossings fall in the window. */
inline std::optional<double> ZeroCrossingHertz(const std::vector<float>& out, std::size_t from, std::size_t length,
                                               double sampleRate)
{
    std::optional<double> first;
    double last = 0.0;
    int periods = -1;
    const std::size_t end = std::min(out.size(), from + length);
    for (std::size_t n = from + 1; n < end; ++n)
    {
        const float a = out[n - 1];
        const float b = out[n];
        if (a < 0.0f && b >= 0.0f)
        {
            const double at = static_cast<double>(n - 1) + a / (a - b);
            if (!first)
                first = at;
            last = at;
            ++periods;
        }
    }
    if (!first || periods < 1)
        return std::nullopt;
    return periods * sampleRate / (last - *first);
}

/** Amplitude of the component at `hertz` in out[from, from + length), Hann-windowed (a full-scale sine reads
    about 1). */
inline double ToneAmplitude(const std::vector<float>& out, std::size_t from, std::size_t length, double hertz,
                            double sampleRate)
{
    double re = 0.0;
    double im = 0.0;
    double windowSum = 0.0;
    for (std::size_t n = 0; n < length && from + n < out.size(); ++n)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(n) / static_cast<double>(length));
        const double angle = 2.0 * M_PI * hertz * static_cast<double>(n) / sampleRate;
        re += w * out[from + n] * std::cos(angle);
        im += w * out[from + n] * std::sin(angle);
        windowSum += w;
    }
    return windowSum > 0.0 ? 2.0 * std::sqrt(re * re + im * im) / windowSum : 0.0;
}

/** The largest magnitude in out[from, to). */
inline float PeakBetween(const std::vector<float>& out, std::size_t from, std::size_t to)
{
    float peak = 0.0f;
    for (std::size_t n = from; n < std::min(to, out.size()); ++n)
        peak = std::max(peak, std::abs(out[n]));
    return peak;
}
} // namespace vyr::test
