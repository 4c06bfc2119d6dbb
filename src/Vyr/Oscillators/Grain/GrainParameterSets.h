#pragma once

// Two parameter sets of the sample-oscillator family that no element binds, registered after the granular
// oscillators so that anything listing the registry sees them. Nothing reads their values.

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/String.h"

#include <array>
#include <cstdint>

namespace vyr
{
/** A spectral sample player's eighteen descriptions ("Position" ... "StereoLock"). Once per process.
    Threads: start-up. */
void RegisterSpectralOscillatorParameters();
const std::array<ParameterId, 18>& GetSpectralOscillatorParameterIds() noexcept;
/** "Hann", "Blackman" or "Blackman-Harris", the value clamped to 0..2. */
String SpectralWindowTypeText(std::int32_t value);
/** "Off", "Forward" or "Ping-Pong", the value clamped to 0..2. */
String SpectralLoopModeText(std::int32_t value);

/** A grain player's nine descriptions ("Direction" ... "LoopMode"). Once per process. Threads: start-up. */
void RegisterGrainVoiceParameters();
const std::array<ParameterId, 9>& GetGrainVoiceParameterIds() noexcept;
} // namespace vyr
