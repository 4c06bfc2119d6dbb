#pragma once

// Parameter descriptions of the oscillator family that no element of this system binds: registered at
// start-up after the oscillators' own, so that anything listing the registry or finding a description by
// id sees them. Nothing reads their values.

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/String.h"

#include <array>
#include <cstdint>

namespace vyr
{
/** A three-operator FM voice's eleven descriptions: "Morph", "Ratio", "Shift", "Color", "Feedback",
    "Balance", "Drive", "Punch", "Detune", "Oversampling" and "Algorithm", each with its help text.
    Once per process. Threads: start-up. */
void RegisterThreeOperatorFmParameters();
const std::array<ParameterId, 11>& GetThreeOperatorFmParameterIds() noexcept;
/** "None" for 0 or less, else "%1x" with 2^value. */
String ThreeOperatorOversamplingText(std::int32_t value);
/** "Stack", "Branch", "Cascade" or "Ring", the value clamped to 0..3. */
String ThreeOperatorAlgorithmText(std::int32_t value);

/** "SoundPath" (text, "?????", not modulatable, no value widget) and "Speed" (0.01 to 10, logarithmic with
    offset 0.1, default 1). Once per process. Threads: start-up. */
void RegisterSoundPathParameters();
const std::array<ParameterId, 2>& GetSoundPathParameterIds() noexcept;
} // namespace vyr
