#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"

namespace vyr
{
/** Five descriptions registered without an element (no type binds them): a playback speed, a range in
    semitones, a depth, a loop switch and a smoothing time. They exist so that the registry's lookups by id
    answer for them as they always did. */
struct SpeedRangeParameterIds
{
    ParameterId speed = 0;
    ParameterId range = 0;
    ParameterId depth = 0;
    ParameterId loop = 0;
    ParameterId smoothTime = 0;
};

/** Registers the set once per process (RegisterModulationElementTypes fixes the order). Threads: start-up. */
void RegisterSpeedRangeParameters();
const SpeedRangeParameterIds& GetSpeedRangeParameterIds() noexcept;
} // namespace vyr
