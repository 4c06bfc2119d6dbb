#pragma once

// The gain an equaliser gives a steady sine, measured on its rendered output: a second of settling, then the
// energy ratio over whole periods of the sine.

#include "support/EffectKit/EffectHarness.h"

#include "Vyr/Engine/Elements/Element.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace vyr::test::effects
{
/** A sine of `hertz` at the rate. */
inline std::vector<float> Sine(float hertz, float rate, std::size_t length, float level = 0.5f)
{
    std::vector<float> out(length);
    for (std::size_t n = 0; n < length; ++n)
        out[n] = level * static_cast<float>(std::sin(2.0 * M_PI * hertz * static_cast<double>(n) / rate));
    return out;
}

/** Energy of `out` over that of `in` in dB, over the last whole periods of `hertz` that fit after `from`. */
inline double GainDb(const std::vector<float>& in, const std::vector<float>& out, float hertz, float rate,
                     std::size_t from)
{
    const double period = rate / hertz;
    const auto periods = static_cast<std::size_t>(static_cast<double>(in.size() - from) / period);
    const auto length = static_cast<std::size_t>(std::llround(static_cast<double>(periods) * period));
    const std::size_t begin = in.size() - length;
    double inEnergy = 0.0;
    double outEnergy = 0.0;
    for (std::size_t n = begin; n < in.size(); ++n)
    {
        inEnergy += static_cast<double>(in[n]) * in[n];
        outEnergy += static_cast<double>(out[n]) * out[n];
    }
    return 10.0 * std::log10(outEnergy / inEnergy);
}

/** The steady gain in dB of a sine through `effect` on channel `channel` of a bus of `layout`. */
inline double MeasureDb(const std::shared_ptr<Element>& effect, float hertz, float rate = 48000.0f,
                        ChannelLayout layout = ChannelLayout::Mono, std::size_t channel = 0)
{
    EffectHarness harness(effect, layout, rate);
    // Two seconds: the lowest tones measured (5 Hz) get ten whole periods after the settling second.
    const auto length = static_cast<std::size_t>(2.0f * rate);
    const std::vector<float> input = Sine(hertz, rate, length);
    const std::vector<std::vector<float>> out = harness.Run({input}, 512);
    return GainDb(input, out[channel], hertz, rate, length / 2);
}
} // namespace vyr::test::effects
