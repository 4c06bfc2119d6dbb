#pragma once

#include <cstdint>
#include <vector>

namespace vyr
{
/** Resamples a whole buffer from fromRate to toRate (Hz) with a Kaiser-windowed sinc (beta 12) run as a polyphase
    FIR (up and down are the rates over their greatest common divisor); dst receives the result and its length.
    Every buffer resampled with the same rates and length gets the same output length. Allocates freely: not on
    the audio thread. Non-positive rates leave a copy of the source. */
void ResampleWithPolyphaseFir(std::int32_t fromRate, std::int32_t toRate, std::uint32_t n, const float* src,
                              std::vector<float>& dst);
} // namespace vyr
