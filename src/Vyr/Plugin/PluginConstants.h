#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr
{
/** Stereo output buses the plug-in offers: "Main Out" and "Out 2" to "Out 17". */
inline constexpr int kNumOutputBuses = 17;
/** Host-automation parameters, "Host Automation 1" to "Host Automation 128" until bound. */
inline constexpr int kNumHostParameters = 128;
/** Events one block can bring, and events parked while the plug-in lock is busy; more are dropped rather
    than allocated on the audio thread. */
inline constexpr std::size_t kEventCapacity = 1024;
/** The longest block the engine is prepared for. Element block sizes are 16-bit, and the render pools'
    first blocks hold a few buses of this length; longer host blocks are rendered in pieces. */
inline constexpr int kMaxEngineBlockSize = 4096;
} // namespace vyr
