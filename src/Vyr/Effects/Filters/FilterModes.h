#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/String.h"

#include <cstdint>
#include <span>

namespace vyr
{
class ParameterOwner;

/** Registers a filter's own integer "Mode", 0 to the last label, default 0, shown as an enumeration of
    `labels` through `toText`; each filter's "Mode" is its own description, with its own id. Threads:
    start-up. */
ParameterId RegisterFilterMode(const char* ownerType, std::span<const char* const> labels,
                               String (*toText)(ParameterOwner*, const std::int32_t&));

/** The label of `value`, or an empty text outside the list. Threads: any but the audio thread. */
String FilterModeLabel(std::span<const char* const> labels, std::int32_t value);
} // namespace vyr
