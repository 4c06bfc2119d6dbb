#pragma once

// The vinyl simulator's conversion of its short 16-bit recordings to the running sample rate: linear
// interpolation, in the precision its recordings were tuned with.

#include <cstdint>

namespace vyr
{
/** The integer part of float(count - 1) / ratio; callers allocate this plus 5 floats before resampling. */
std::uint32_t EstimateResampledLength(std::uint32_t count, float ratio) noexcept;
/** One channel of 16-bit values (scaled by 2^-15) read at steps of `ratio`; the last value serves only as a
    right neighbour, so ratio 1 gives count - 1 floats. Returns the floats written (0 for count <= 1 or a
   ratio that does not advance). */
std::uint32_t ResampleLinearInt16(std::uint32_t count, const std::int16_t* source, float* destination,
                                  float ratio) noexcept;
/** Two interleaved channels (count 16-bit values, left first) into two arrays; returns the frames written. */
std::uint32_t ResampleLinearInt16Stereo(std::uint32_t count, const std::int16_t* source, float* left,
                                        float* right, float ratio) noexcept;
} // namespace vyr
