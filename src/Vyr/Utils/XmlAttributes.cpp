/*
 * Reads typed values from XML attributes and clones nodes between documents. Each getter fetches
 * the raw text through AttributeText, passes it to ParseInt or ParseReal, and turns an empty
 * result into the caller's default or an empty optional. Both parsers use SplitSign to strip
 * blanks and the sign first, parse an unsigned magnitude with std::from_chars, and put the sign
 * back last. No state is kept between calls.
 */
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace vyr
{
namespace
{
// What scanf skips before a number, in the C locale.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Null stands for a null element, a null name and a missing attribute alike, so the parsers need a
// single null check.
const char* AttributeText(const tinyxml2::XMLElement* element, const char* name)
{
    if (element == nullptr || name == nullptr)
        return nullptr;
    return element->Attribute(name);
}

/** The text after leading blanks and one sign; false when there is no room for a number (such as a second
    sign, which scanf rejects but std::from_chars would take after a '+'). */
bool SplitSign(const char*& text, bool& negative)
{
    // The terminating zero is not a blank, so the scan stops at the end of an empty or all-blank
    // text; the parsers then find no digits and refuse it.
    while (IsBlank(*text))
        ++text;
    negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    return *text != '+' && *text != '-';
}

std::optional<int32_t> ParseInt(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    bool negative = false;
    if (!SplitSign(text, negative))
        return std::nullopt;
    // Read the magnitude wide enough for -2^31, then range-check with the sign.
    int64_t magnitude = 0;
    // No sign is left here, so the magnitude is never negative and negating it cannot overflow.
    // Digits beyond 64 bits come back as an error.
    const auto [end, error] = std::from_chars(text, text + std::strlen(text), magnitude);
    if (error != std::errc() || end == text)
        return std::nullopt;
    const int64_t value = negative ? -magnitude : magnitude;
    // "-2147483648" passes, while "2147483648" without the sign is one too large and is refused.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

template <typename T> std::optional<T> ParseReal(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    bool negative = false;
    if (!SplitSign(text, negative))
        return std::nullopt;
    const char* const last = text + std::strlen(text);

    // scanf also reads C99 hexadecimal floats ("0x1.8p3"); "0x" without hex digits reads as 0.
    const char* digits = text;
    auto format = std::chars_format::general;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        // std::from_chars does not accept the "0x" prefix in hex format, so it is stepped over by
        // hand.
        digits = text + 2;
        format = std::chars_format::hex;
    }

    T value{};
    auto [end, error] = std::from_chars(digits, last, value, format);
    if (end == digits && format == std::chars_format::hex)
    {
        value = 0;
        // Ends the number after the "0". This differs from digits, which is text + 2, so the
        // no-digits check below lets the zero through.
        end = text + 1;
        error = std::errc();
    }
    if (end == digits)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
    {
        // Out of range either way: too large is refused, too small rounds towards zero as scanf does.
        long double wide = 0;
        const auto [wideEnd, wideError] = std::from_chars(digits, last, wide, format);
        // For float, "1e39" fits the wider type but exceeds the float maximum and is refused;
        // "1e-50" passes and becomes 0 in the cast.
        if (wideError != std::errc() || wideEnd == digits || std::fabs(wide) > std::numeric_limits<T>::max())
            return std::nullopt;
        value = static_cast<T>(wide);
    }
    else if (error != std::errc())
    {
        return std::nullopt;
    }
    // std::from_chars accepts "inf" and "nan" without an error, so they are turned away here.
    if (!std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}
} // namespace

tinyxml2::XMLNode* XmlDeepClone(const tinyxml2::XMLNode* node, tinyxml2::XMLDocument* target)
{
    if (node == nullptr || target == nullptr)
        return nullptr;
    return node->DeepClone(target);
}

std::optional<double> XmlGetOptionalDouble(const tinyxml2::XMLElement* element, const char* name)
{
    return ParseReal<double>(AttributeText(element, name));
}

std::optional<float> XmlGetOptionalFloat(const tinyxml2::XMLElement* element, const char* name)
{
    return ParseReal<float>(AttributeText(element, name));
}

std::optional<int32_t> XmlGetOptionalInt(const tinyxml2::XMLElement* element, const char* name)
{
    return ParseInt(AttributeText(element, name));
}

std::optional<int32_t> XmlGetOptionalIndex(const tinyxml2::XMLElement* element, const char* name)
{
    const auto value = ParseInt(AttributeText(element, name));
    if (value && *value >= 0)
        return value;
    return std::nullopt;
}

double XmlGetDouble(const tinyxml2::XMLElement* element, const char* name, double defaultValue)
{
    return ParseReal<double>(AttributeText(element, name)).value_or(defaultValue);
}

float XmlGetFloat(const tinyxml2::XMLElement* element, const char* name, float defaultValue)
{
    return ParseReal<float>(AttributeText(element, name)).value_or(defaultValue);
}

int32_t XmlGetInt(const tinyxml2::XMLElement* element, const char* name, int32_t defaultValue)
{
    return ParseInt(AttributeText(element, name)).value_or(defaultValue);
}

int32_t XmlGetPositiveInt(const tinyxml2::XMLElement* element, const char* name, int32_t defaultValue)
{
    const auto value = ParseInt(AttributeText(element, name));
    // Zero, negative and unreadable values all give the default.
    return value && *value > 0 ? *value : defaultValue;
}

bool XmlGetBool(const tinyxml2::XMLElement* element, const char* name, bool defaultValue)
{
    const auto value = ParseInt(AttributeText(element, name));
    // "2" and "-1" are true; "0.5" is false, because integer parsing stops at the point and reads
    // 0.
    return value ? *value != 0 : defaultValue;
}
} // namespace vyr
