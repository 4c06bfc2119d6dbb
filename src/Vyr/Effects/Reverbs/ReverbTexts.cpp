/*
 * Converts reverb parameter values to display text and typed text back to values, with the decay
 * multiplier shown as seconds for a given room size.
 */
#include "Vyr/Effects/Reverbs/ReverbTexts.h"

#include "Vyr/Engine/Elements/Element.h"

#include <algorithm>

namespace vyr::reverbtexts
{
String FormatMultiplier(ParameterOwner*, const float& value)
{
    return String("x %1").Arg(String::FromFloat(value, 2));
}

bool ParseMultiplier(ParameterOwner*, const String& text, float& value)
{
    const String number = text.StartsWith(String("x ")) ? text.Mid(2) : text;
    bool ok = false;
    const float read = number.ToFloat(&ok);
    // The caller's value changes only when the number reads, so a mistyped text keeps the old
    // setting.
    if (ok)
        value = read;
    return ok;
}

String FormatRoom(ParameterOwner*, const float& value)
{
    return String("%1 m").Arg(String::FromFloat(value, 2));
}

float CurrentRoom(ParameterOwner* owner, ParameterId roomId)
{
    auto* element = dynamic_cast<Element*>(owner);
    const float room = element != nullptr ? element->GetParameter<float>(roomId) : 20.0f;
    return room > 0.0f ? room : 20.0f;
}

String FormatDecaySeconds(float value, float room)
{
    return String("%1 s").Arg(String::FromFloat(value * 0.1f * room, 2));
}

bool ParseDecaySeconds(const String& text, float room, float& value)
{
    bool ok = false;
    const float seconds = text.ToFloat(&ok);
    if (!ok)
        return false;
    // Inverse of FormatDecaySeconds: "3" in a 20 m room gives 3 * 10 / 20 = 1.5. The room must be
    // above 0, as CurrentRoom ensures.
    value = std::clamp(seconds * 10.0f / room, 0.1f, 10.0f);
    return true;
}
} // namespace vyr::reverbtexts
