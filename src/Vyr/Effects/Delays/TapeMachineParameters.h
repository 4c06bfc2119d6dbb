#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"

#include <array>
#include <cstddef>

namespace vyr
{
/** The four-head tape machine's 53 parameters, in registration order: 14 of the tape and transport, the
    four heads' Delay, DelaySync, Level and Pan (head by head), then 23 of noise reduction, routing and gain.
 */
inline constexpr std::size_t kTapeMachineParameterCount = 53;
using TapeMachineParameterIds = std::array<ParameterId, kTapeMachineParameterCount>;

/*  Registers the set once per process. No element binds it: it exists in the registry so that the ids after
    it stay where they are. Threads: start-up. */
class TapeDelayProcessor
{
  public:
    static void RegisterParameters();
    static const TapeMachineParameterIds& GetIds() noexcept;
    /** The id of the first parameter of that name in the set; 0 when none. */
    static ParameterId GetIdByName(const char* name) noexcept;
};
} // namespace vyr
