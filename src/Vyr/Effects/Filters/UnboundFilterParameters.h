#pragma once

// Three sets of descriptions registered at start-up that no element binds: a "Drive" level, a three-band
// filter set and an eight-band resonator set. They hold registry ids in the start-up sequence (ids follow the
// order of registration) and nothing more.

#include "Vyr/Engine/Parameters/ParameterTypes.h"

#include <array>
#include <cstddef>

namespace vyr
{
struct ThreeBandFilterParameterIds
{
    /** Per band (Low, Mid, High): Gain, Freq, Q, Mode. */
    std::array<std::array<ParameterId, 4>, 3> bands{};
};

struct ResonatorBankParameterIds
{
    /** Per band 1 to 8: Freq, Decay, Gain, Enable. */
    std::array<std::array<ParameterId, 4>, 8> bands{};
    ParameterId gainScaling = 0;
};

/** Each registers its set once per process (later calls do nothing). Threads: start-up. */
void RegisterDriveParameter();
void RegisterThreeBandFilterParameters();
void RegisterResonatorBankParameters();

ParameterId GetUnboundDriveId() noexcept;
const ThreeBandFilterParameterIds& GetThreeBandFilterParameterIds() noexcept;
const ResonatorBankParameterIds& GetResonatorBankParameterIds() noexcept;
} // namespace vyr
