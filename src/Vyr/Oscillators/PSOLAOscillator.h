#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"

namespace vyr
{
/*  The parameter set of a pitch-synchronous sample oscillator that no element plays: registered at start-up
    so that the registry holds its descriptions, in order, among the others. No factory entry, no instances.
    Threads: start-up. */
class PSOLAOscillator
{
  public:
    /** Registers the 27 descriptions, once per process. */
    static void RegisterParameters();
    static ParameterId GetFirstId() noexcept;
    static ParameterId GetLastId() noexcept;
    static ParameterId GetLoopModeId() noexcept;
    static ParameterId GetPDModeId() noexcept;

    PSOLAOscillator() = delete;
};
} // namespace vyr
