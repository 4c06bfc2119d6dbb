/*
 * Supplies the fallback conversions between values and text, and a validator that accepts every
 * value as it is. None of them reads the element, so these defaults also work with a null one.
 */
#include "Vyr/UI/Widgets/ParamValueFormatter.h"

namespace vyr
{
String ParamValueFormatter::ValueToText(const Element*, float value)
{
    return String("%1").Arg(value);
}

String ParamValueFormatter::ValueToText(const Element*, int value)
{
    return String("%1").Arg(value, 10);
}

String ParamValueFormatter::ValueToText(const Element*, bool value)
{
    return String(value ? "true" : "false");
}

String ParamValueFormatter::ValueToText(const Element*, const String& value)
{
    return value;
}

bool ParamValueFormatter::TextToValue(const Element*, const String& text, float& out)
{
    bool ok = false;
    // The output is overwritten even when the parse fails, so a caller has to check the result
    // before using it.
    out = text.ToFloat(&ok);
    return ok;
}

bool ParamValueFormatter::TextToValue(const Element*, const String& text, int& out)
{
    bool ok = false;
    out = text.ToInt(&ok, 10);
    return ok;
}

bool ParamValueFormatter::TextToValue(const Element*, const String& text, bool& out)
{
    bool ok = false;
    // Any parsed number other than 0 counts as true, so "2" gives true.
    out = text.ToUInt(&ok, 10) != 0;
    return ok;
}

bool ParamValueFormatter::TextToValue(const Element*, const String& text, String& out)
{
    out = text;
    return true;
}

bool ParamValueValidator::Validate(const Element*, float&)
{
    return false;
}

bool ParamValueValidator::Validate(const Element*, int&)
{
    return false;
}

bool ParamValueValidator::Validate(const Element*, bool&)
{
    return false;
}
} // namespace vyr
