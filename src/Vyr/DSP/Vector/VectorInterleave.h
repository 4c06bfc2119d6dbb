#pragma once

// Conversion between interleaved frames and one buffer per channel. Any thread: no state, no
// allocation, no lock. A channel or frame count of 0 does nothing. The interleaved buffer must not
// overlap a channel buffer (VecInterleaveInt16 excepted, see there).

#include <cstddef>
#include <cstdint>

namespace vyr
{
/** channelPtrs[c][frame] = interleaved[frame * numChannels + c]. */
void VecDeinterleave(std::size_t numChannels, std::size_t numFrames, const float* interleaved,
                     float* const* channelPtrs);

/** interleaved[frame * numChannels + c] = channelPtrs[c][frame]. */
void VecInterleave(std::size_t numChannels, std::size_t numFrames, const float* const* channelPtrs,
                   float* interleaved);

/** dst[2i] = left[i], dst[2i + 1] = right[i]. When dst overlaps an input the result is that of a
    scalar loop running forwards. */
void VecInterleaveInt16(std::size_t n, const std::int16_t* left, const std::int16_t* right,
                        std::int16_t* dst);
} // namespace vyr
