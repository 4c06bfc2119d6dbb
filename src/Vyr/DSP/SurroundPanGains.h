#pragma once

#include "Vyr/Utils/ChannelLayout.h"

namespace vyr
{
/** Room for the speaker gains of the largest surround layout (12 channels). */
inline constexpr int kMaxSurroundSpeakers = 12;

/** The amplitude of each loudspeaker of a surround layout for a source at `direction`, in half-turns: 0 is
    straight ahead, +0.25 the right front speaker at 45 degrees, +0.5 hard right, +-1 behind. Writes the
    layout's channels of `speakerGains` (which holds kMaxSurroundSpeakers floats): square roots of the
    speakers' power shares, which sum to 1 (half of the rear share only on the L R C Cs layout).
    Layouts 4 to 8, 12 and 13 only: any other layout writes nothing.
    Threads: any; no allocation, no lock. */
void GetSurroundPanGains(ChannelLayout layout, float* speakerGains, float direction) noexcept;
} // namespace vyr
