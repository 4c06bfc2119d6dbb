#pragma once

// What the two vowel filters share: a bank of second-order sections, one per formant and channel (formant i
// of channel c at i x kMaxChannels + c), run in parallel on the dry input and summed.

#include "Vyr/DSP/Biquad.h"
#include "Vyr/Utils/MemoryPool.h"

#include <cstddef>
#include <cstdint>

namespace vyr
{
constexpr std::size_t kFormantChannels = 12;

/** The same coefficients into formant `formant`'s section of every channel, without smoothing. */
void SetFormantCoefficients(BiquadState* bank, std::size_t formant,
                            const BiquadCoefficients& coefficients) noexcept;
/** Clears every section's memory; coefficients stay. */
void ResetFormants(BiquadState* bank, std::size_t formants) noexcept;
/** Each of the first `channels` channels becomes the sum of its first `formants` sections' outputs, times
    `scale`; scratch comes from `pool` (the caller's scoped position). False when the scratch runs out (the
    channels then stay as they were). */
bool RunParallelFormants(BiquadState* bank, std::size_t formants, float* const* channels, std::size_t count,
                         std::uint32_t frames, float scale, MemoryPool& pool) noexcept;
} // namespace vyr
