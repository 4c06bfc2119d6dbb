#pragma once

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <cstdint>

namespace vyr::lfo
{
// The descriptions the LFOs and random sources share. Each is owned by no type (these parameters are found
// by name on each element) and registered by its class's RegisterParameters in that class's own order.

/** Stores the description in the process-wide registry; its id. */
template <typename T> ParameterId Register(ParameterDescription<T> description)
{
    return ParameterRegistry::Instance().Register(description);
}

/** Seconds 0..10, default 0; the first half of a control covers 0 to 0.5 s. */
ParameterDescription<float> MakeSecondsDescription(const char* name, const char* displayName);
/** "Freq" 0..maximum Hz (tempo divisions while synced), default 0.5, logarithmic controls. */
ParameterDescription<float> MakeFrequencyDescription(float maximum);
/** "Depth" 0..1 shown as percent, default 1; multiplicative modulation when asked. */
ParameterDescription<float> MakeDepthDescription(bool multiplicative);
/** A linear float shown as a plain number. */
ParameterDescription<float> MakePlainDescription(const char* name, const char* displayName, float minimum,
                                                 float maximum, float defaultValue,
                                                 ParameterUnit unit = ParameterUnit::Generic);
/** A rate in Hz over the range, logarithmic with the offset, 7 decimals. */
ParameterDescription<float> MakeRateDescription(const char* name, const char* displayName, float minimum,
                                                float maximum, float defaultValue, float offset);
/** "Smooth" 0..1 s, default 0; the middle of a control gives 0.1 s. */
ParameterDescription<float> MakeSmoothDescription();
/** The trigger mode, element-held, saved, never modulated; options "No Retrigger", "Retrigger", "Legato"
    and, for 4 modes, "Song". Default Retrigger. */
ParameterDescription<std::int32_t> MakeTriggerModeDescription(const char* name, int modes);
/** An element-held flag, saved, never modulated. */
ParameterDescription<bool> MakeFlagDescription(const char* name, bool defaultValue);
} // namespace vyr::lfo
