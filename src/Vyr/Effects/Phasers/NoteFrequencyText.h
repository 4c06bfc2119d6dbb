#pragma once

#include "Vyr/Engine/Parameters/ParameterOwner.h"
#include "Vyr/Utils/String.h"

namespace vyr
{
/** A frequency with the note nearest to it: "440.0 Hz (A3)", "3.00 kHz (F#6)"; no note outside MIDI notes
    0..127. Threads: any but the audio thread (it allocates). */
String NoteFrequencyToText(ParameterOwner* element, const float& hertz);

/** Reads "2kHz", "150 Hz", a bare number, or a note name ("A3", middle C "C3") as its frequency; the
    formatter's own text reads back. False for anything else. Threads: any but the audio thread. */
bool NoteFrequencyFromText(ParameterOwner* element, const String& text, float& hertz);
} // namespace vyr
