#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"

#include <array>

namespace vyr
{
/** The vocal-synthesis set: eight descriptions no element binds (breathiness, voicing, openness, growl,
    asymmetry, vibrato rate and depth, and a phoneme of its own 54-symbol list). They exist so that the
    registry's lookups by id answer for them as they always did. */
struct VocalSynthesisParameterIds
{
    ParameterId breathiness = 0;
    ParameterId voicing = 0;
    ParameterId openness = 0;
    ParameterId growl = 0;
    ParameterId asymmetry = 0;
    ParameterId vibratoRate = 0;
    ParameterId vibratoDepth = 0;
    ParameterId phonem = 0;
};

/** The pulse-shape set: four descriptions no element binds. */
struct PulseShapeParameterIds
{
    ParameterId pulseWidth = 0;
    ParameterId dutyCycle = 0;
    ParameterId skew = 0;
    ParameterId offset = 0;
};

/** The vocal set's phoneme symbols, by value. */
inline constexpr std::size_t kVocalPhonemes = 54;
const std::array<const char*, kVocalPhonemes>& GetVocalPhonemeSymbols() noexcept;

/** Each registers its set once per process (RegisterOscillatorElementTypes fixes the order). Threads:
    start-up. */
void RegisterVocalSynthesisParameters();
void RegisterPulseShapeParameters();
const VocalSynthesisParameterIds& GetVocalSynthesisParameterIds() noexcept;
const PulseShapeParameterIds& GetPulseShapeParameterIds() noexcept;
} // namespace vyr
