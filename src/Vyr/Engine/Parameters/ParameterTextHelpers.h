#pragma once

#include "Vyr/Utils/String.h"

#include <cstdint>

namespace vyr::ParameterText
{
/** "%1" of the template filled with the value, fixed notation, the user's decimal separator. */
String Format(const char* textTemplate, float value, int decimals);
/** "%1" of the template filled with the integer in decimal. */
String Format(const char* textTemplate, int32_t value);

/** Whether the text holds what (ASCII case folded when ignoreCase). */
bool Contains(const String& text, const char* what, bool ignoreCase = false);
/** The text with every occurrence of what removed. */
String Remove(const String& text, const char* what, bool ignoreCase = false);

/** The whole trimmed text as a float, with '.', ',' or the user's separator as decimal point; 0 on failure. */
float ParseFloat(const String& text, bool& ok);
/** The whole trimmed text as a decimal int; 0 on failure. */
int32_t ParseInt(const String& text, bool& ok);

/** Toward zero, saturated to the int range; NaN gives 0. Typed numbers can be anything, and a plain
    conversion of an out-of-range float is undefined. */
int32_t TruncateToInt(double value) noexcept;
/** floor, saturated to the int range; NaN gives 0. */
int32_t FloorToInt(double value) noexcept;
} // namespace vyr::ParameterText
