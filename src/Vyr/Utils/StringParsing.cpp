#include "Vyr/Utils/String.h"

#include "Vyr/Utils/StringBuffer.h"
#include "Vyr/Utils/TextCodec.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace vyr
{
namespace
{
// The parsers below read '.' whatever the process locale says, so every decimal point becomes this.
constexpr char kParseDecimalPoint = '.';

bool ReportResult(bool* ok, bool success)
{
    if (ok != nullptr)
        *ok = success;
    return success;
}

/** Value of c as a digit of the radix, or -1. */
int DigitValue(char c, int radix)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (radix > 10 && c >= 'A' && c <= 'Z')
        value = c - 'A' + 10;
    else if (radix > 10 && c >= 'a' && c <= 'z')
        value = c - 'a' + 10;
    return value < radix ? value : -1;
}

/** Reads [sign] digits [white space] in the radix into 32 unsigned bits. */
bool ParseUnsigned(std::string_view text, int radix, bool allowMinus, uint32_t& magnitude, bool& negative)
{
    if (radix < 2 || radix > 36)
        return false;
    std::size_t i = 0;
    while (i < text.size() && IsAsciiWhiteSpace(text[i]))
        ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || (allowMinus && text[i] == '-')))
        negative = text[i++] == '-';
    if (i == text.size() || DigitValue(text[i], radix) < 0)
        return false;
    uint64_t value = 0;
    for (int digit; i < text.size() && (digit = DigitValue(text[i], radix)) >= 0; ++i)
    {
        value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
        if (value > std::numeric_limits<uint32_t>::max())
            return false;
    }
    for (; i < text.size(); ++i)
    {
        if (!IsAsciiWhiteSpace(text[i]))
            return false;
    }
    magnitude = static_cast<uint32_t>(value);
    return true;
}

/** Whether a number text that from_chars found out of range is too large (else too small). Only the sign
    of its order of magnitude matters, since out-of-range values are far beyond 1e308 or below 1e-324. */
bool IsOverflow(std::string_view mantissaAndExponent, bool hex)
{
    const char exponentMark = hex ? 'p' : 'e';
    const int digitWeight = hex ? 4 : 1;
    long long order = 0;
    bool seenPoint = false;
    bool seenNonZero = false;
    std::size_t i = 0;
    for (; i < mantissaAndExponent.size(); ++i)
    {
        const char c = mantissaAndExponent[i];
        if (c == '.')
        {
            seenPoint = true;
            continue;
        }
        if ((c | 0x20) == exponentMark)
            break;
        if (c != '0')
            seenNonZero = true;
        if (!seenPoint && seenNonZero)
            order += digitWeight;
        else if (seenPoint && !seenNonZero)
            order -= digitWeight;
    }
    long long exponent = 0;
    bool negativeExponent = false;
    if (i < mantissaAndExponent.size())
    {
        ++i;
        if (i < mantissaAndExponent.size() &&
            (mantissaAndExponent[i] == '-' || mantissaAndExponent[i] == '+'))
            negativeExponent = mantissaAndExponent[i++] == '-';
        for (; i < mantissaAndExponent.size(); ++i)
            exponent = std::min(exponent * 10 + (mantissaAndExponent[i] - '0'), 1LL << 40);
    }
    return order + (negativeExponent ? -exponent : exponent) > 0;
}

/** The C library's string-to-double grammar (signs, decimal and hexadecimal forms, exponents, infinities
    and NaNs), read in full and independent of the process locale. */
bool ParseDouble(std::string_view text, double& value)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
    {
        negative = text[0] == '-';
        text.remove_prefix(1);
        if (!text.empty() && (text[0] == '+' || text[0] == '-'))
            return false;
    }
    bool hex = false;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        const char next = text[2];
        if (!std::isxdigit(static_cast<unsigned char>(next)) && next != '.')
            return false;
        hex = true;
        text.remove_prefix(2);
    }
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] =
        std::from_chars(text.data(), end, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (stop != end)
        return false;
    if (error == std::errc::result_out_of_range)
        value = IsOverflow(text, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc())
        return false;
    if (negative)
        value = -value;
    return true;
}
} // namespace

String String::LocaliseDecimalPoint() const
{
    if (IsEmpty())
        return *this;
    std::string text(Trim().View());
    const char user = UserDecimalSeparator();
    bool nonAscii = false;
    for (char& c : text)
    {
        if (c == '.' || c == ',' || c == user)
            c = kParseDecimalPoint;
        nonAscii = nonAscii || static_cast<unsigned char>(c) >= 0x80;
    }
    if (!nonAscii)
        return String(std::string_view(text));

    // Minus signs, stops and digits typed with an Asian input method. A text that does not decode, or is
    // longer than a UTF-16 conversion takes, is no number.
    auto units = Utf8ToUtf16(text);
    if (!units || units->size() > kMaxUtf16UnitsOut)
        return {};
    for (char16_t& u : *units)
    {
        if (u == 0x2212 || u == 0xFF0D)
            u = u'-';
        else if (u == 0x3002 || u == 0xFF0E)
            u = static_cast<char16_t>(kParseDecimalPoint);
        else if (u >= 0xFF10 && u <= 0xFF19)
            u = static_cast<char16_t>(u'0' + (u - 0xFF10));
    }
    const auto converted = Utf16ToUtf8(*units);
    return converted ? String(std::string_view(*converted)) : String();
}

int32_t String::ToInt(bool* ok, int radix) const
{
    ReportResult(ok, false);
    const String text = LocaliseDecimalPoint();
    uint32_t magnitude = 0;
    bool negative = false;
    if (text.IsEmpty() || !ParseUnsigned(text.View(), radix, true, magnitude, negative))
        return 0;
    const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    if (magnitude > limit)
        return 0;
    ReportResult(ok, true);
    // Negated in unsigned arithmetic, so that 2,147,483,648 becomes the most negative value without overflow.
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

uint32_t String::ToUInt(bool* ok, int radix) const
{
    ReportResult(ok, false);
    const String text = LocaliseDecimalPoint();
    uint32_t magnitude = 0;
    bool negative = false;
    if (text.IsEmpty() || !ParseUnsigned(text.View(), radix, false, magnitude, negative))
        return 0;
    ReportResult(ok, true);
    return magnitude;
}

double String::ToDouble(bool* ok) const
{
    ReportResult(ok, false);
    if (IsEmpty())
        return 0.0;
    const String text = LocaliseDecimalPoint();
    double value = 0.0;
    if (text.IsEmpty() || !ParseDouble(text.View(), value))
        return 0.0;
    ReportResult(ok, true);
    return value;
}

float String::ToFloat(bool* ok) const
{
    return static_cast<float>(ToDouble(ok));
}
} // namespace vyr
