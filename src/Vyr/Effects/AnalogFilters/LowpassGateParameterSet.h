#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"

#include <array>

namespace vyr
{
/*  The descriptions of a lowpass gate that no element binds yet: "Gate", "FilterMode" ("Lowpass", "VCA",
    "Both"), "Resonance", "AutoGate" and "Sensitivity", on five consecutive ids. They hold their place in the
    id sequence and are found by id for an element that binds them later; other elements' "FilterMode" and
    "Sensitivity" are descriptions of their own. */
class LowpassGateParameterSet
{
  public:
    /** Adds the five descriptions once per process, without an owner. Threads: start-up. */
    static void RegisterParameters();
    /** Gate, FilterMode, Resonance, AutoGate, Sensitivity. */
    static const std::array<ParameterId, 5>& GetIds() noexcept;
};
} // namespace vyr
