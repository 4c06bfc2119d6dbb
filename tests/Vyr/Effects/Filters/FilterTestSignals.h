#pragma once

// Sines and steady-state gains the filter element tests share.
#include "support/EffectKit/EffectHarness.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace vyr::test::filters
{
constexpr float kRate = 48000.0f;
/** Half a second at 48 kHz: a whole number of periods of every even probe frequency. */
constexpr std::size_t kWindow = 24000;

inline std::vector<float> Sine(float hertz, std::size_t length, float amplitude = 0.5f)
{
    std::vector<float> samples(length);
    for (std::size_t n = 0; n < length; ++n)
        samples[n] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hertz * n / kRate));
    return samples;
}

/** The energy ratio of out to in over one window from `from`, in dB. */
inline double GainDb(const std::vector<float>& out, const std::vector<float>& in, std::size_t from)
{
    double o = 0.0;
    double i = 0.0;
    for (std::size_t n = from; n < from + kWindow; ++n)
    {
        o += static_cast<double>(out[n]) * out[n];
        i += static_cast<double>(in[n]) * in[n];
    }
    return 10.0 * std::log10(o / i);
}

/** Steady-state gain of a sine through the effect as an insert, channel 0, after a settling window. */
inline double MeasureDb(const std::shared_ptr<Element>& effect, float hertz,
                        ChannelLayout layout = ChannelLayout::Stereo)
{
    effects::EffectHarness harness(effect, layout, kRate);
    const std::vector<float> input = Sine(hertz, 2 * kWindow);
    return GainDb(harness.Run({input}, 256)[0], input, kWindow);
}
} // namespace vyr::test::filters
