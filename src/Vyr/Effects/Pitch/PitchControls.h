#pragma once

#include <algorithm>
#include <cmath>

namespace vyr
{
/** The transposition that the grain and phase-vocoder shifters' pitch controls ask for: the semitones (whole
    ones, halves upwards, when quantised) plus the cents, held within an octave either way (not a number: 0).
 */
inline float HeldSemitones(float detune, float fineTune, bool quantize) noexcept
{
    const float coarse = quantize ? std::floor(detune + 0.5f) : detune;
    const float total = coarse + fineTune * 0.01f;
    if (std::isnan(total))
        return 0.0f;
    return std::max(std::min(total, 12.0f), -12.0f);
}
} // namespace vyr
