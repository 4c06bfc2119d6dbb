#pragma once

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Utils/String.h"

namespace vyr
{
class ParameterOwner;

/** A frequency as text: from 1000 Hz up "1.25 kHz", below "440.0 Hz", followed by the nearest note when it
    lies in 0..127 ("440.0 Hz (A3)"). Threads: any but the audio thread (allocates). */
String FormatFrequencyWithNote(ParameterOwner* element, const float& hertz);

/** Typed text: a number with "kHz", "Hz" or "k", a plain number of hertz, or a note name ("A3", 440 Hz);
    a displayed text's note in brackets is ignored. False when none of these applies. */
bool ParseFrequencyWithNote(ParameterOwner* element, const String& text, float& hertz);
/** A frequency parameter in hertz over the range, mapped logarithmically, of the owner type. */
ParameterDescription<float> FrequencyDescription(const char* name, const String& displayName,
                                                 ParameterRange range, float defaultValue,
                                                 const char* ownerType);
} // namespace vyr
