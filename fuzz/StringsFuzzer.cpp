// Strings, wildcards and regular expressions against small reference forms. The input is cut at its first
// two NUL bytes into a text, a pattern and a third text; the first byte of the remainder steers a few
// choices.
#include "support/FuzzTarget.h"

#include "Vyr/Utils/RegularExpression.h"
#include "Vyr/Utils/String.h"
#include "Vyr/Utils/TextCodec.h"
#include "Vyr/Utils/Wildcard.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace StringsFuzzing
{
using vyr::fuzz::ExpectSame;
using vyr::fuzz::Fail;

// Patterns past this length would only make the quadratic reference slow.
constexpr std::size_t kMaxPattern = 256;

/** Glob matching for patterns of literals, '?', '*' and '\' escapes, by dynamic programming. */
bool ReferenceGlob(std::string_view pattern, std::string_view text)
{
    std::vector<char> tokens;
    std::vector<bool> literal;
    for (std::size_t i = 0; i < pattern.size(); ++i)
    {
        if (pattern[i] == '\\')
        {
            if (++i == pattern.size())
                return false;
            tokens.push_back(pattern[i]);
            literal.push_back(true);
        }
        else
        {
            tokens.push_back(pattern[i]);
            literal.push_back(pattern[i] != '*' && pattern[i] != '?');
        }
    }
    // matches[j]: the first i text bytes match the first j tokens.
    std::vector<char> matches(tokens.size() + 1, 0);
    matches[0] = 1;
    for (std::size_t j = 0; j < tokens.size() && !literal[j] && tokens[j] == '*'; ++j)
        matches[j + 1] = 1;
    for (char c : text)
    {
        std::vector<char> next(tokens.size() + 1, 0);
        for (std::size_t j = 0; j < tokens.size(); ++j)
        {
            if (!literal[j] && tokens[j] == '*')
                next[j + 1] = next[j] || matches[j + 1];
            else if (!literal[j] || tokens[j] == c)
                next[j + 1] = matches[j];
        }
        matches.swap(next);
    }
    return matches.back() != 0;
}

bool HasSetOrGroup(std::string_view pattern)
{
    return pattern.find_first_of("[]{}") != std::string_view::npos;
}

/** The template with its lowest "%N" placeholder replaced, or the argument appended. */
std::string ReferenceArg(std::string_view format, std::string_view argument)
{
    std::size_t at = std::string_view::npos;
    char lowest = '9' + 1;
    for (std::size_t i = 0; i + 1 < format.size(); ++i)
        if (format[i] == '%' && format[i + 1] >= '0' && format[i + 1] < lowest)
        {
            lowest = format[i + 1];
            at = i;
        }
    if (at == std::string_view::npos)
        return std::string(format) + std::string(argument);
    return std::string(format.substr(0, at)) + std::string(argument) + std::string(format.substr(at + 2));
}

std::vector<std::string> ReferenceSplit(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == separator)
        {
            pieces.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    return pieces;
}

std::string ReferenceReplace(std::string_view text, std::string_view what, std::string_view with)
{
    if (what.empty())
        return std::string(text);
    std::string result;
    std::size_t start = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, start))
    {
        result.append(text.substr(start, at - start)).append(with);
        start = at + what.size();
    }
    return result.append(text.substr(start));
}

void CheckText(const vyr::String& text, std::string_view bytes, std::string_view other, std::uint8_t steer)
{
    if (text.View() != bytes)
        Fail("a string does not hold the bytes it was built from", bytes);
    // Conversions to JUCE's text never pass malformed UTF-8 through.
    const juce::String juceText = text.ToJuceString();
    if (!juce::CharPointer_UTF8::isValidString(juceText.toRawUTF8(), juceText.getNumBytesAsUTF8() + 1))
        Fail("ToJuceString passed malformed UTF-8 on", bytes);
    if (vyr::IsValidUtf8(bytes) && bytes.find('\0') == std::string_view::npos)
        ExpectSame("valid UTF-8 reaches JUCE unchanged", bytes, juceText.toStdString());

    const vyr::String with(other);
    ExpectSame("Arg", ReferenceArg(bytes, other), text.Arg(with).ToStdString());

    const std::uint32_t start = steer % (bytes.size() + 1);
    const std::uint32_t count = static_cast<std::uint32_t>(steer / 4);
    ExpectSame("Mid", bytes.substr(start, count), text.Mid(start, count).View());
    ExpectSame("Left", bytes.substr(0, count), text.Left(count).View());
    ExpectSame("Right", bytes.substr(bytes.size() - std::min<std::size_t>(count, bytes.size())),
               text.Right(count).View());

    // The searching and replacing operations read C strings: they stop at the first NUL.
    const std::string_view cText = bytes.substr(0, bytes.find('\0'));
    const std::string_view cOther = other.substr(0, other.find('\0'));
    if (!cOther.empty())
    {
        const std::size_t found = cText.find(cOther, start);
        const vyr::String needle(cOther);
        const std::optional<std::uint32_t> index = text.IndexOf(needle, start);
        if ((found == std::string_view::npos) != !index || (index && *index != found))
            Fail("IndexOf", bytes);
        ExpectSame("Replace", ReferenceReplace(cText, cOther, "<>"),
                   vyr::String(cText).Replace(needle, vyr::String("<>")).View());
    }

    const char separator = other.empty() ? ';' : other.front();
    const std::vector<vyr::String> pieces = text.Split(separator);
    const std::vector<std::string> expected = ReferenceSplit(bytes, separator);
    if (pieces.size() != expected.size())
        Fail("Split gives another count of pieces", bytes);
    for (std::size_t i = 0; i < pieces.size(); ++i)
        ExpectSame("Split", expected[i], pieces[i].View());
    ExpectSame("Join of Split", bytes,
               vyr::String::Join(pieces, vyr::String(std::string(1, separator))).View());

    // Parsers and formatters take anything.
    bool ok = false;
    const double value = text.ToDouble(&ok);
    (void)text.ToInt(&ok, 2 + steer % 35);
    (void)text.ToUInt(&ok, 2 + steer % 35);
    (void)vyr::String::FromDouble(value, steer % 120 - 1, static_cast<char>(steer));
    (void)text.Trim();
    (void)text.Simplified();
    (void)text.ToLower();
    (void)text.LocaliseDecimalPoint();
    (void)text.Compare(with, (steer & 1) != 0);
    (void)text.ToUtf16((steer & 2) != 0 ? vyr::TextEncoding::MacRoman : vyr::TextEncoding::Utf8);
}

/** Strings built from a buffer and a length: an exact heap copy, so that a read past the length is caught. */
void CheckByteConstruction(std::string_view bytes, std::uint8_t steer)
{
    const std::size_t size = bytes.size();
    const std::unique_ptr<char[]> copy(new char[size]);
    std::memcpy(copy.get(), bytes.data(), size);
    const std::size_t from = steer % (size + 1);
    const std::string_view rest = bytes.substr(from);
    for (bool stopAtNul : {false, true})
    {
        const vyr::String text(copy.get() + from, static_cast<std::uint32_t>(rest.size()), stopAtNul);
        std::string_view expected = rest;
        if (!rest.empty() && rest.front() == '\0')
            expected = {};
        else if (stopAtNul)
            expected = rest.substr(0, rest.find('\0'));
        if (text.IsNull())
            Fail("a string built from bytes is null", rest);
        ExpectSame("a string built from bytes and a length", expected, text.View());
    }
}

void CheckWildcards(std::string_view text, std::string_view pattern)
{
    const std::string cText(text.substr(0, text.find('\0')));
    const std::string cPattern(pattern.substr(0, pattern.find('\0')));
    const bool matched = vyr::MatchWildcard(cPattern.c_str(), cText.c_str());
    if (!HasSetOrGroup(cPattern) && matched != ReferenceGlob(cPattern, cText))
        Fail("MatchWildcard differs from the reference", cPattern + " | " + cText);
    (void)vyr::String(cText).MatchesSimpleWildcard(cPattern.c_str(), true);
}

void CheckRegularExpression(std::string_view subject, std::string_view pattern)
{
    vyr::RegularExpression expression{vyr::String(pattern)};
    const vyr::String subjectText(subject);
    const int count = expression.SetPattern(subjectText);
    for (int i = 0; i < count; ++i)
    {
        int start = 0;
        int end = 0;
        const vyr::String group = expression.GetGroup(i, start, end);
        if (start == -1 && end == -1)
            continue;
        if (start < 0 || end < start || static_cast<std::size_t>(end) > subjectText.Length())
            Fail("a match lies outside its subject", std::string(pattern) + " | " + std::string(subject));
        ExpectSame("a group's text", subjectText.View().substr(start, end - start), group.View());
    }
}

void Run(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t firstCut = std::min(input.find('\0'), input.size());
    const std::string_view text = input.substr(0, firstCut);
    const std::string_view rest = firstCut < input.size() ? input.substr(firstCut + 1) : std::string_view();
    const std::size_t secondCut = std::min(rest.find('\0'), rest.size());
    const std::string_view pattern = rest.substr(0, std::min(secondCut, kMaxPattern));
    const std::string_view tail = secondCut < rest.size() ? rest.substr(secondCut + 1) : std::string_view();
    const std::uint8_t steer = tail.empty() ? 0 : static_cast<std::uint8_t>(tail.front());

    CheckByteConstruction(text, steer);
    CheckText(vyr::String(text), text, pattern, steer);
    CheckText(vyr::String(input), input, tail, steer);
    CheckWildcards(text, pattern);
    if (pattern.size() <= 64)
        CheckRegularExpression(text, pattern);
}

std::vector<std::string> Seeds()
{
    using namespace std::string_literals;
    return {
        "Note %1 on %2\0C3\0\x05"s,
        "/vyr/Selected Part/Program/Layer 1/Keygroup 2\0/vyr/*/Program/Layer*/Keygroup [0-9]\0"s,
        "Layer 12\0Layer{ 1, 12,X}\0"s,
        "3-4\0(\\d+)-(\\d+)\0"s,
        "Sample_0042.wav\0_(\\d{2,5})\\.wav$\0"s,
        "  1,5e3 \0%1%\0 "s,
        "\xC9"
        "chantillons\xAF/x/..\0*\\*\0"s,
        "a;b;;c;\0;\0"s,
    };
}
} // namespace StringsFuzzing

VYR_FUZZ_TARGET(Strings, StringsFuzzing::Run, StringsFuzzing::Seeds)
