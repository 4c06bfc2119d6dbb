/*
 * Converts text between UTF-8, UTF-16 and Mac Roman, and checks, repairs or cuts UTF-8. DecodeUtf8
 * alone decides what is well formed: Utf8ToUtf16, IsValidUtf8 and RepairUtf8 step through their
 * input by the length it returns, and differ in what they do when that length is 0.
 * Utf8PrefixLength does not decode; it looks only at the bytes around the cut. The two Mac Roman
 * functions work from one table of upper-half characters, read by index in one direction and
 * through a sorted copy in the other. The tables are constants, so calls share no changing state
 * and need no order.
 */
#include "Vyr/Utils/TextCodec.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vyr
{
namespace
{
// The upper half of Mac Roman; the lower half is ASCII.
constexpr std::array<char16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

struct MacRomanEntry
{
    char16_t unit;
    unsigned char byte;
};

// The reverse table, sorted by unit at compile time for binary search.
constexpr std::array<MacRomanEntry, 128> kMacRomanReverse = []
{
    std::array<MacRomanEntry, 128> table{};
    for (std::size_t i = 0; i < 128; ++i)
        table[i] = {kMacRomanHigh[i], static_cast<unsigned char>(128 + i)};
    // The source table is in byte order, which is not unit order: byte 0x87 is U+00E1 but byte
    // 0x88 is U+00E0. Without the sort, the binary search in Utf16ToMacRoman would miss
    // characters.
    std::sort(table.begin(), table.end(), [](auto a, auto b) { return a.unit < b.unit; });
    return table;
}();

// Takes char32_t so that both UTF-16 units and decoded code points can be tested without
// narrowing.
bool IsHighSurrogate(char32_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char32_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Expects a code point that is no surrogate and at most U+10FFFF, which DecodeUtf8 ensures;
// nothing is checked here.
void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000)
    {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    // The 20 bits left are split ten and ten: U+1F600 becomes 0xF600, giving 0xD83D and 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

/** The code point of the well-formed UTF-8 sequence at p[i], with its length in bytes; length 0 when the
    bytes there are no such sequence (stray continuation, C0/C1 or F5..FF lead, truncated, overlong,
    surrogate or above U+10FFFF). */
struct DecodedSequence
{
    char32_t codePoint;
    std::size_t length;
};

// The caller must keep i below n, since the lead byte is read before any length check.
DecodedSequence DecodeUtf8(const unsigned char* p, std::size_t n, std::size_t i)
{
    const unsigned char b0 = p[i];
    if (b0 < 0x80)
        return {b0, 1};
    std::size_t extra;
    char32_t cp;
    char32_t minimum;
    if (b0 >= 0xC2 && b0 <= 0xDF)
    {
        // The minimum is the smallest code point that needs this many bytes; a smaller result
        // means an overlong form.
        extra = 1, cp = b0 & 0x1F, minimum = 0x80;
    }
    else if (b0 >= 0xE0 && b0 <= 0xEF)
    {
        extra = 2, cp = b0 & 0x0F, minimum = 0x800;
    }
    else if (b0 >= 0xF0 && b0 <= 0xF4)
    {
        extra = 3, cp = b0 & 0x07, minimum = 0x10000;
    }
    else
    {
        return {0, 0};
    }
    // With i below n the subtraction cannot wrap, and passing this test keeps p[i + extra] inside
    // the text.
    if (n - i <= extra)
        return {0, 0};
    for (std::size_t k = 1; k <= extra; ++k)
    {
        const unsigned char b = p[i + k];
        if ((b & 0xC0) != 0x80)
            return {0, 0};
        // Six bits join per continuation byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone cannot rule these out: E0 80 80 gives 0, ED A0 80 gives 0xD800 and F4 90
    // 80 80 gives 0x110000.
    if (cp < minimum || cp > 0x10FFFF || IsHighSurrogate(cp) || IsLowSurrogate(cp))
        return {0, 0};
    return {cp, extra + 1};
}
} // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input, because no sequence yields more units than it has bytes.
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();)
    {
        const DecodedSequence decoded = DecodeUtf8(p, utf8.size(), i);
        if (decoded.length == 0)
            return std::nullopt;
        AppendUtf16(out, decoded.codePoint);
        i += decoded.length;
    }
    return out;
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes) noexcept
{
    if (text.size() <= maxBytes)
        return text.size();
    // The byte after the cut continues a sequence: the cut moves back to that sequence's first byte.
    std::size_t length = maxBytes;
    // text[length] is in range because the text is longer than maxBytes. For 61 E2 82 AC cut at 3,
    // the length steps back over AC and 82 to 1, dropping the whole character. A text of nothing
    // but continuation bytes gives 0.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u)
        --length;
    return length;
}

bool IsValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();)
    {
        const std::size_t length = DecodeUtf8(p, text.size(), i).length;
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string RepairUtf8(std::string_view text)
{
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();)
    {
        const std::size_t length = DecodeUtf8(p, text.size(), i).length;
        if (length == 0)
        {
            out.append(kReplacement);
            // Moving on by one byte keeps good text after a broken lead: E2 41 becomes U+FFFD and
            // 'A', while a truncated E2 82 becomes two U+FFFD.
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i)
    {
        char32_t cp = utf16[i];
        // A low surrogate seen here has no partner, since a valid pair is consumed whole below.
        if (IsLowSurrogate(cp))
            return std::nullopt;
        if (IsHighSurrogate(cp))
        {
            if (i + 1 == utf16.size() || !IsLowSurrogate(utf16[i + 1]))
                return std::nullopt;
            // Reverses the split in AppendUtf16: 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        // Picking the shortest form for the value means the output passes DecodeUtf8's overlong
        // test.
        if (cp < 0x80)
        {
            out.push_back(static_cast<char>(cp));
        }
        else if (cp < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string MacRomanToUtf16(std::string_view macRoman)
{
    std::u16string out;
    out.reserve(macRoman.size());
    for (const char c : macRoman)
    {
        // Plain char may be signed, and a negative value would pass the ASCII test and skip the
        // table.
        const auto b = static_cast<unsigned char>(c);
        out.push_back(b < 0x80 ? char16_t(b) : kMacRomanHigh[b - 0x80]);
    }
    return out;
}

std::optional<std::string> Utf16ToMacRoman(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (const char16_t u : utf16)
    {
        // The reverse table holds only the upper half, so ASCII must be handled before the search.
        if (u < 0x80)
        {
            out.push_back(static_cast<char>(u));
            continue;
        }
        const auto it = std::lower_bound(kMacRomanReverse.begin(), kMacRomanReverse.end(), u,
                                         [](const MacRomanEntry& e, char16_t v) { return e.unit < v; });
        // The search gives the first entry not below u, which may be a different character: U+4E00
        // lands on U+F8FF and is refused.
        if (it == kMacRomanReverse.end() || it->unit != u)
            return std::nullopt;
        out.push_back(static_cast<char>(it->byte));
    }
    return out;
}
} // namespace vyr
