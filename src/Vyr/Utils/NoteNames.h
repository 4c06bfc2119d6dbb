#pragma once

#include "Vyr/Utils/String.h"

#include <cstdint>

namespace vyr
{
// Human-readable MIDI note and controller names. Middle C (note 60) is "C3"; names are written with sharps,
// typed names may use flats. Any thread: the tables are constant and nothing is built on first use.

/** The pitch-class name of note % 12 ("C#"), followed with withOctave by the octave note / 12 - 2 ("C#3",
    "C-2"). Allocates: not for the audio thread. */
String GetNoteName(unsigned note, bool withOctave);

/** Reads a typed note: a letter A-G (either case), an optional "#" or "b", then an optional octave ("-1",
    "3"), relative to octaveOfMiddleC (3 here, 4 in SFZ files); or a plain decimal note number ("60").
    Without an octave the note is in the octave of middle C. Sets note and returns true only when the text
    was understood. No range check: "G9" gives 139; texts whose note does not fit an int are refused. */
bool ParseNoteName(const String& text, int& note, int octaveOfMiddleC);

/** The controller's name ("Hold Pedal"), or "CC#" and its number for controllers without one. Numbers
    above 127 give an empty text. */
const char* GetControllerName(unsigned controller);

/** The value a controller has before any message arrives: 127 for expression (11 and 43), else 0. */
std::uint8_t GetControllerDefaultValue(unsigned controller);

} // namespace vyr
