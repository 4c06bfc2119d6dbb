/*
 * Converts frequencies between hertz and displayed text, and builds the descriptions of frequency
 * parameters. Formatting appends the nearest note, and parsing drops that bracketed part before it
 * reads a number or a note name. Both note conversions place note 69 at 440 Hz with twelve equal
 * steps to the octave, so they have to change together.
 */
#include "Vyr/Engine/Parameters/FrequencyText.h"

#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Utils/NoteNames.h"

#include <cmath>

namespace vyr
{
ParameterDescription<float> FrequencyDescription(const char* name, const String& displayName,
                                                 ParameterRange range, float defaultValue,
                                                 const char* ownerType)
{
    // The mapper takes the logarithm of both range ends with an offset of 0, so the range has to
    // start above 0.
    ParameterDescription<float> description(name, range, ParameterUnit::Hertz,
                                            std::make_shared<LogMapper>(range, 0.0f), defaultValue);
    description.displayName = displayName;
    description.ownerType = ownerType;
    return description;
}

String FormatFrequencyWithNote(ParameterOwner*, const float& hertz)
{
    String text = hertz >= 1000.0f ? String("%1 kHz").Arg(hertz / 1000.0f, 2) : String("%1 Hz").Arg(hertz, 1);
    // The negated test also catches NaN, which has no note, like zero and negative values.
    if (!(hertz > 0.0f))
        return text;
    const double note = std::round(69.0 + 12.0 * std::log2(static_cast<double>(hertz) / 440.0));
    if (note >= 0.0 && note <= 127.0)
        text = text + String(" (%1)").Arg(GetNoteName(static_cast<unsigned>(note), true));
    return text;
}

bool ParseFrequencyWithNote(ParameterOwner*, const String& typed, float& hertz)
{
    String text = typed.Trim();
    // The displayed form ends in the note's name in brackets.
    if (text.EndsWith(String(")")))
        for (std::uint32_t i = text.Length(); i-- > 0;)
            if (text.Mid(i, 1) == String("("))
            {
                text = text.Left(i).Trim();
                break;
            }
    struct Suffix
    {
        const char* text;
        float scale;
    };
    // kHz comes before Hz because "5 kHz" ends in both, and matching Hz first would leave "5 k" to
    // be read as the number.
    for (const Suffix suffix : {Suffix{"kHz", 1000.0f}, Suffix{"Hz", 1.0f}, Suffix{"k", 1000.0f}})
    {
        const String ending(suffix.text);
        if (!text.EndsWith(ending, false))
            continue;
        bool ok = false;
        const float value = text.Left(text.Length() - ending.Length()).Trim().ToFloat(&ok);
        if (ok)
            hertz = value * suffix.scale;
        return ok;
    }
    bool ok = false;
    const float value = text.ToFloat(&ok);
    if (ok)
    {
        hertz = value;
        return true;
    }
    int note = 0;
    if (!ParseNoteName(text, note, 3))
        return false;
    // Note 81 gives 6.75 - 5.75 = 1, so 440 is doubled to 880 Hz.
    hertz = static_cast<float>(440.0 * std::exp2(note / 12.0 - 5.75));
    return true;
}
} // namespace vyr
