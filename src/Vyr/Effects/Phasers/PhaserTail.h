#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vyr
{
/*  The tail of an all-pass chain in a feedback loop: a tenth of a second, or, when the ring lasts longer, the
    time it takes to fall by 80 dB: each trip round the loop costs |feedback| and takes the chain's delay at
    its lowest frequency (`tripSamples`), the chain's own ring counted as one trip more, with a margin of two
    for the sweep. Endless from |feedback| 0.9, and for a ring longer than a minute. Threads: any. */
inline std::int32_t PhaserTailSamples(float feedback, double tripSamples, float sampleRate) noexcept
{
    const double shortest = std::trunc(static_cast<double>(sampleRate) * 0.1);
    // The threshold in single precision, as the value is stored: 0.9f lies just below 0.9.
    if (!(std::abs(feedback) < 0.9f))
        return -1;
    const double gain = std::abs(static_cast<double>(feedback));
    const double trips = gain > 0.0 ? std::ceil(-4.0 / std::log10(gain)) : 0.0;
    const double ring = 2.0 * (trips + 1.0) * tripSamples;
    if (!(ring <= 60.0 * static_cast<double>(sampleRate)))
        return -1;
    return static_cast<std::int32_t>(std::max(shortest, std::ceil(ring)));
}
} // namespace vyr
