/*
 * Turns a frequency into display text with its nearest note and reads typed text back, both
 * counting twelve notes to the octave from note 69 at 440 Hz.
 */
#include "Vyr/Effects/Phasers/NoteFrequencyText.h"

#include "Vyr/Utils/NoteNames.h"

#include <cmath>

namespace vyr
{
String NoteFrequencyToText(ParameterOwner*, const float& hertz)
{
    String text = hertz >= 1000.0f ? String("%1 kHz").Arg(hertz * 0.001f, 2) : String("%1 Hz").Arg(hertz, 1);
    const float note = 12.0f * std::log2(hertz * 0.0022727272f) + 69.0f;
    const float whole = std::trunc(note);
    if (whole >= 0.0f && whole <= 127.0f)
    {
        // A note of -0.7 passes the test above, as trunc makes it 0, yet rounds to -1 here, hence
        // the floor at 0 below.
        const float nearest = std::floor(note + 0.5f);
        text += String(" (%1)").Arg(GetNoteName(nearest > 0.0f ? static_cast<unsigned>(nearest) : 0u, true));
    }
    return text;
}

bool NoteFrequencyFromText(ParameterOwner*, const String& text, float& hertz)
{
    bool ok = false;
    // Tried before "Hz", which also matches inside "kHz" and would leave "2k" to parse.
    if (const auto kilo = text.IndexOf("kHz"))
    {
        const float value = text.Left(*kilo).ToFloat(&ok);
        if (ok)
        {
            hertz = value * 1000.0f;
            return true;
        }
    }
    const auto unit = text.IndexOf("Hz");
    const float value = (unit ? text.Left(*unit) : text).ToFloat(&ok);
    if (ok)
    {
        hertz = value;
        return true;
    }
    int note = 0;
    if (!ParseNoteName(text, note, 3))
        return false;
    // Note 69 gives 69 / 12 - 5.75 = 0, so 440 Hz.
    hertz = 440.0f * std::exp2(static_cast<float>(note) * 0.083333336f - 5.75f);
    return true;
}
} // namespace vyr
