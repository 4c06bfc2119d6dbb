#pragma once

// Parameter vocabularies of further reverb designs that no element binds yet: a modelled plate, a room
// model, two diffusing delays, granular, modal and pedal-resonance reverbs, and two small sets. They are
// added to the registry with their names, ranges, defaults and texts, so that ids stay fixed and views and
// scripts can list them. Each registration runs once per process; threads: start-up.

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/String.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vyr
{
class ParameterOwner;

/** BandDecay0..11, BandGain0..11, then the 45 further plate parameters, PreDelay to EnableSpatialAA. */
void RegisterPlateParameters();
const std::vector<ParameterId>& GetPlateParameterIds() noexcept;
/** The id of a plate parameter by name; 0 when there is none. */
ParameterId GetPlateParameterId(const char* name) noexcept;

/** One plate material: its display symbol and its constants. */
struct PlateMaterial
{
    const char* name;
    const char* symbol;
    double youngsModulus, thickness, density, poisson, c1, c2, c3, c4, c5;
};
struct PlateQuality
{
    const char* name;
    std::int64_t maxModes;
};
const std::array<PlateMaterial, 5>& GetPlateMaterials() noexcept;
const std::array<PlateQuality, 6>& GetPlateQualities() noexcept;

// The plate's texts, shared by its descriptions.
String FormatPlateDecay(float seconds);
bool ParsePlateDecay(const String& text, float& seconds);
String FormatPlateMultiplier(float value);
bool ParsePlateMultiplier(const String& text, float& value);
String FormatPlateFrequency(float hertz);
/** p shown as a percentage: 0 and 1 without decimals, 10 and above with one, else two. */
String FormatPlatePercent(float p);
/** The quality's or material's text; "Unknown" for a value outside the table. */
String FormatPlateQuality(std::int32_t index);
String FormatPlateMaterial(std::int32_t index);

/** RoomWidth, RoomHeight, RoomDepth, DecayTime, AbsorbtionLow/Mid/High, FreqLow, FreqHigh, Mix, PreDelay,
    Diffusion, EarlyGain, LateGain, SourceAzimuth, SourceDistance, SourceElevation, SourceWidth. */
void RegisterRoomReverbParameters();
const std::array<ParameterId, 18>& GetRoomReverbParameterIds() noexcept;

/** DelayTime, TimeSpread, Diffusion, Feedback, Damp, CrossTalk, Mix, Randomness, Transpose, ModRate,
    ModDepth, Blend. */
void RegisterTransposingDiffuseDelayParameters();
const std::array<ParameterId, 12>& GetTransposingDiffuseDelayParameterIds() noexcept;
/** DelayTime, DelaySpread, TimeSpread, Diffusion, Feedback, Damp, CrossTalk, Mix, Randomness, ModRate,
    ModDepth. */
void RegisterNestedDiffuseDelayParameters();
const std::array<ParameterId, 11>& GetNestedDiffuseDelayParameterIds() noexcept;

/** Decay, HighDamp, HighDecayFreq, GrainSize, Detune, DetuneSpread, Density, DelayVar, Jitter. */
void RegisterGranularReverbParameters();
const std::array<ParameterId, 9>& GetGranularReverbParameterIds() noexcept;
/** Decay, DecayHigh, FreqMin, FreqMax, ModalDensity. */
void RegisterModalReverbParameters();
const std::array<ParameterId, 5>& GetModalReverbParameterIds() noexcept;
/** Width, DecayTime, Pedal, Mix. */
void RegisterPedalResonanceParameters();
const std::array<ParameterId, 4>& GetPedalResonanceParameterIds() noexcept;

/** Decay, Delay, Cutoff. */
void RegisterDecayDelayCutoffParameters();
const std::array<ParameterId, 3>& GetDecayDelayCutoffParameterIds() noexcept;
/** Duration, Density, DensityRise, Shape, Seed, HP, Mix. */
void RegisterDurationDensityParameters();
const std::array<ParameterId, 7>& GetDurationDensityParameterIds() noexcept;

/** Every set above, in the fixed order of the ids. */
void RegisterFurtherReverbVocabularies();
} // namespace vyr
