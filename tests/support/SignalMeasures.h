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
inline std::optional<double> ZeroCrossingHertz(const std::vector<float>& out, std::size_t from,
                                               std::size_t length, double sampleRate)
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
        const double w =
            0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(n) / static_cast<double>(length));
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

/** The period, in samples, of the strongest repetition in out[from, from + length) between minLag and maxLag:
    the normalised autocorrelation's peak, placed between lags by a parabola. */
inline double AutocorrelationPeriod(const std::vector<float>& out, std::size_t from, std::size_t length,
                                    std::size_t minLag, std::size_t maxLag)
{
    const auto correlation = [&](std::size_t lag)
    {
        double sum = 0.0, a = 0.0, b = 0.0;
        for (std::size_t n = from; n < from + length; ++n)
        {
            sum += static_cast<double>(out[n]) * out[n + lag];
            a += static_cast<double>(out[n]) * out[n];
            b += static_cast<double>(out[n + lag]) * out[n + lag];
        }
        return a > 0.0 && b > 0.0 ? sum / std::sqrt(a * b) : 0.0;
    };
    std::size_t best = minLag;
    double bestValue = -2.0;
    for (std::size_t lag = minLag; lag <= maxLag; ++lag)
        if (const double value = correlation(lag); value > bestValue)
        {
            bestValue = value;
            best = lag;
        }
    const double left = correlation(best - 1);
    const double right = correlation(best + 1);
    const double bend = left - 2.0 * bestValue + right;
    return static_cast<double>(best) + (bend != 0.0 ? 0.5 * (left - right) / bend : 0.0);
}

/** The amplitude of the component at hertz in out[from, from + length), by correlation with a sine and a
    cosine (exact for a sine of that frequency over whole periods). */
inline double PartialAmplitude(const std::vector<float>& out, std::size_t from, std::size_t length,
                               double hertz, double sampleRate)
{
    double re = 0.0;
    double im = 0.0;
    for (std::size_t n = 0; n < length && from + n < out.size(); ++n)
    {
        const double w = 2.0 * M_PI * hertz * static_cast<double>(n) / sampleRate;
        re += out[from + n] * std::cos(w);
        im += out[from + n] * std::sin(w);
    }
    return length > 0 ? 2.0 * std::hypot(re, im) / static_cast<double>(length) : 0.0;
}
} // namespace vyr::test
