/*
 * Turns a preferences table into text and back. Encode writes a header line, one line per value
 * with its kind letter, key and value, and a closing line with the number of records. Decode
 * accepts only the complete form: a wrong header, a bad record, a wrong count or a missing end
 * gives no table at all, never a partial one. Escaping keeps blanks and line feeds out of keys and
 * values, and the splitting into lines and fields rests on that.
 */
#include "Vyr/FileSystem/PreferencesFileFormat.h"

#include <charconv>
#include <cstddef>
#include <cstdint>

namespace vyr::PreferencesFileFormat
{
namespace
{
// Decode compares the whole line, so changing this text makes existing files read as damaged.
constexpr std::string_view kHeader = "VyrPreferences 1";
constexpr std::string_view kEnd = "End ";
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool NeedsEscape(unsigned char c)
{
    return c <= 32 || c == '%' || c == 127;
}

void AppendEscaped(std::string& out, std::string_view bytes)
{
    for (const char ch : bytes)
    {
        // A plain char may be negative for bytes from 128 up, which would break both the
        // comparison and the index into the hex digits.
        const auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c))
        {
            out += '%';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 15];
        }
        else
            out += ch;
    }
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::string> Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c != '%')
        {
            // A raw byte that should have been escaped means the line was not written by us.
            if (NeedsEscape(c))
                return std::nullopt;
            out += text[i];
            continue;
        }
        // Both hex digits must lie inside the text: "%2" at the end is refused, while "%20" gives
        // a blank.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>((high << 4) | low);
        i += 2;
    }
    return out;
}

// The number must fill the whole field and fit T: "12x" fails because parsing stops at 'x', and
// 2147483648 fails for a 32-bit signed value.
template <typename T> bool ParseWholeNumber(std::string_view text, T& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

template <typename T> void AppendNumber(std::string& out, T value)
{
    // The longest 64-bit value takes 20 characters, so the conversion always has room and its
    // error code needs no check.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    out.append(digits, result.ptr);
}

char KindLetter(PreferencesValue::Kind kind)
{
    switch (kind)
    {
    case PreferencesValue::Kind::Text:
        return 'T';
    case PreferencesValue::Kind::Number:
        return 'I';
    case PreferencesValue::Kind::Data:
        return 'D';
    }
    return 'I';
}

/** One record line without its line feed, into table; false when it is not one. */
bool DecodeRecord(std::string_view line, PreferencesTable& table)
{
    // The shortest record has three characters: a letter and two blanks, for an empty key with an
    // empty text or data value.
    if (line.size() < 3 || line[1] != ' ')
        return false;
    const char letter = line[0];
    const std::string_view rest = line.substr(2);
    // The first blank ends the key, since blanks within a key are escaped: "T a%20b x%25" gives
    // the key "a b" and the text "x%".
    const size_t blank = rest.find(' ');
    if (blank == std::string_view::npos)
        return false;
    std::optional<std::string> key = Unescape(rest.substr(0, blank));
    const std::string_view field = rest.substr(blank + 1);
    if (!key)
        return false;

    PreferencesValue value;
    if (letter == 'I')
    {
        int32_t number = 0;
        if (!ParseWholeNumber(field, number))
            return false;
        value = PreferencesValue::Number(number);
    }
    else if (letter == 'T' || letter == 'D')
    {
        std::optional<std::string> bytes = Unescape(field);
        if (!bytes)
            return false;
        value = letter == 'T' ? PreferencesValue::Text(std::move(*bytes)) : PreferencesValue::Data(std::move(*bytes));
    }
    else
        return false;

    // If a key occurs twice, the later record wins.
    table.insert_or_assign(std::move(*key), std::move(value));
    return true;
}
} // namespace

std::string Encode(const PreferencesTable& table)
{
    std::string out;
    out += kHeader;
    out += '\n';
    for (const auto& [key, value] : table)
    {
        out += KindLetter(value.kind);
        out += ' ';
        AppendEscaped(out, key);
        out += ' ';
        if (value.kind == PreferencesValue::Kind::Number)
            AppendNumber(out, value.number);
        else
            AppendEscaped(out, value.bytes);
        out += '\n';
    }
    out += kEnd;
    AppendNumber(out, table.size());
    out += '\n';
    return out;
}

std::optional<PreferencesTable> Decode(std::string_view text)
{
    PreferencesTable table;
    size_t records = 0;
    size_t start = 0;
    bool headerSeen = false;
    while (start < text.size())
    {
        const size_t lineEnd = text.find('\n', start);
        if (lineEnd == std::string_view::npos)
            return std::nullopt; // cut off inside a line
        const std::string_view line = text.substr(start, lineEnd - start);
        start = lineEnd + 1;

        if (!headerSeen)
        {
            if (line != kHeader)
                return std::nullopt;
            headerSeen = true;
            continue;
        }
        // No record can be mistaken for this line, because a record has a blank as its second
        // character.
        if (line.substr(0, kEnd.size()) == kEnd)
        {
            size_t count = 0;
            // The count reveals lost lines: two records followed by "End 3" are refused. Nothing
            // may follow the closing line either.
            if (!ParseWholeNumber(line.substr(kEnd.size()), count) || count != records || start != text.size())
                return std::nullopt;
            return table;
        }
        if (!DecodeRecord(line, table))
            return std::nullopt;
        ++records;
    }
    return std::nullopt; // no closing record: cut off between lines
}
} // namespace vyr::PreferencesFileFormat
