/*
 * Wraps String's formatting, searching and parsing for parameter texts, and converts doubles to
 * int32_t without undefined casts. The two conversions first make the value integral, then pass it
 * to SaturateToInt.
 */
#include "Vyr/Engine/Parameters/ParameterTextHelpers.h"

#include <cmath>
#include <limits>

namespace vyr::ParameterText
{
String Format(const char* textTemplate, float value, int decimals)
{
    return String(textTemplate).Arg(value, decimals);
}

String Format(const char* textTemplate, int32_t value)
{
    return String(textTemplate).Arg(value);
}

bool Contains(const String& text, const char* what, bool ignoreCase)
{
    return text.IndexOf(what, 0, !ignoreCase).has_value();
}

String Remove(const String& text, const char* what, bool ignoreCase)
{
    return text.Replace(String(what), String(), ignoreCase);
}

float ParseFloat(const String& text, bool& ok)
{
    return text.ToFloat(&ok);
}

int32_t ParseInt(const String& text, bool& ok)
{
    return text.ToInt(&ok, 10);
}

namespace
{
int32_t SaturateToInt(double integral) noexcept
{
    // NaN must be caught first, because it fails both comparisons below and would reach the cast.
    if (std::isnan(integral))
        return 0;
    // A double holds both int32_t limits exactly, so these comparisons are precise: 3e9 gives
    // 2147483647.
    if (integral <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (integral >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(integral);
}
} // namespace

int32_t TruncateToInt(double value) noexcept
{
    // -2.7 gives -2 here and -3 in FloorToInt.
    return SaturateToInt(std::trunc(value));
}

int32_t FloorToInt(double value) noexcept
{
    return SaturateToInt(std::floor(value));
}
} // namespace vyr::ParameterText
