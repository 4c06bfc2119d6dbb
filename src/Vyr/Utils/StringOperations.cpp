/*
 * Derives new strings from existing ones and answers questions about their text: cutting,
 * searching, case and white space, replacing, splitting, joining, ordering and wildcard matching.
 * The source buffer is not written: where nothing needs changing, most methods return the string
 * itself and share its buffer, otherwise they build a new one, usually through
 * StringBufferAccess::Make. View() spans the full length with embedded NULs, while CStr() readers
 * stop at the first NUL, so the choice between them decides what a method sees. Split and
 * AfterLast lean on Mid giving null for a start at the end. The helpers work on bytes and fold
 * ASCII letters only.
 */
#include "Vyr/Utils/String.h"

#include "Vyr/Utils/StringBuffer.h"
#include "Vyr/Utils/Wildcard.h"

#include <algorithm>
#include <cstring>

namespace vyr
{
namespace
{
constexpr bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
constexpr char FoldLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char FoldUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/** Latin-1 letters and numbers (Unicode categories L* and N*), for the natural-order comparison. */
constexpr bool IsLetterOrDigit(unsigned char c)
{
    // UTF-8 text is classed byte by byte here, so one character can fall into both classes: of the
    // bytes 195 and 169 of "é", the first counts as a letter and the second does not.
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 170 || c == 178 ||
           c == 179 || c == 181 || c == 185 || c == 186 || (c >= 188 && c <= 190) || (c >= 192 && c <= 214) ||
           (c >= 216 && c <= 246) || c >= 248;
}

// Both branches also compare lengths, so views of different size are unequal rather than read past
// the end.
bool EqualBytes(std::string_view a, std::string_view b, bool caseSensitive)
{
    if (caseSensitive)
        return a == b;
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return FoldUpper(x) == FoldUpper(y); });
}

/** Compares two digit runs that start with a zero digit digit by digit from the left, as fractions. */
int CompareLeftAligned(const unsigned char* a, const unsigned char* b)
{
    // Position decides here, not run length: "05" against "5" differs at once (0 < 5) and gives
    // -1, and "007" sorts before "01" at the second digit. Only when one run is a prefix of the
    // other does the shorter one come first.
    for (;; ++a, ++b)
    {
        const bool da = IsDigit(*a);
        const bool db = IsDigit(*b);
        if (!da && !db)
            return 0;
        if (!da)
            return -1;
        if (!db)
            return 1;
        if (*a != *b)
            return *a < *b ? -1 : 1;
    }
}

/** Compares two digit runs as whole numbers: the longer run is larger, else the first differing digit. */
int CompareRightAligned(const unsigned char* a, const unsigned char* b)
{
    // Holds the verdict of the first differing digit until both runs are known to be equally long.
    // For "9" against "10" it becomes 1, but the left run ends first and the result is -1.
    int bias = 0;
    for (;; ++a, ++b)
    {
        const bool da = IsDigit(*a);
        const bool db = IsDigit(*b);
        if (!da && !db)
            return bias;
        if (!da)
            return -1;
        if (!db)
            return 1;
        if (bias == 0 && *a != *b)
            bias = *a < *b ? -1 : 1;
    }
}

// Walks both texts in step up to their NULs and returns at the first difference. "file9" sorts
// before "file10" because the digit runs are compared as numbers once both sides reach a digit.
// Zero means equivalent, not identical: leading and trailing white space and the length of inner
// white space runs do not count.
int NaturalCompare(const unsigned char* a, const unsigned char* b, bool foldCase)
{
    bool started = false;
    for (;;)
    {
        unsigned char ca = *a;
        unsigned char cb = *b;
        bool skippedA = false;
        bool skippedB = false;
        while (IsAsciiWhiteSpace(ca))
        {
            ca = *++a;
            skippedA = true;
        }
        while (IsAsciiWhiteSpace(cb))
        {
            cb = *++b;
            skippedB = true;
        }
        // White space on one side only sorts that side first, so "a b" comes before "ab". Leading
        // white space is excluded by started, and trailing white space by the tests for the
        // terminating NUL.
        if (skippedA != skippedB && started && ca != 0 && cb != 0)
            return skippedA ? -1 : 1;

        if (IsDigit(ca) && IsDigit(cb))
        {
            // a and b were advanced along with ca and cb, so they point at the first digits of the
            // runs. A zero at the start of either run selects the fraction-like comparison.
            const int order = (ca == '0' || cb == '0') ? CompareLeftAligned(a, b) : CompareRightAligned(a, b);
            // Equal runs fall through and are stepped over byte by byte; the remainders compared
            // on the next rounds are equal too, so they cannot change the result.
            if (order != 0)
                return order;
        }
        if (ca == 0 && cb == 0)
            return 0;
        if (foldCase)
        {
            ca = static_cast<unsigned char>(FoldUpper(static_cast<char>(ca)));
            cb = static_cast<unsigned char>(FoldUpper(static_cast<char>(cb)));
        }
        // A text that has ended takes part with its NUL, which is no letter or digit, so "ab"
        // sorts before "abc".
        if (ca != cb && IsLetterOrDigit(ca) != IsLetterOrDigit(cb))
            return IsLetterOrDigit(ca) ? 1 : -1;
        // Signed, so that bytes 128 to 255 sort before ASCII.
        const auto sa = static_cast<signed char>(ca);
        const auto sb = static_cast<signed char>(cb);
        if (sa != sb)
            return sa < sb ? -1 : 1;
        // Reached only when both bytes are equal and not NUL, as an end on one side alone has
        // returned above. Neither pointer can therefore step past its terminator.
        ++a;
        ++b;
        started = true;
    }
}

bool MatchSimple(const char* pattern, const char* text, bool ignoreCase)
{
    // Greedy with one backtrack point: a later '*' supersedes an earlier one, so this stays O(n * m).
    const char* starPattern = nullptr;
    const char* starText = nullptr;
    while (*text != '\0')
    {
        if (*pattern == '*')
        {
            // The '*' first stands for no bytes at all; starText remembers where its run began so
            // that it can grow later.
            starPattern = ++pattern;
            starText = text;
            continue;
        }
        if (*pattern != '\0' &&
            (*pattern == '?' || *pattern == *text || (ignoreCase && FoldLower(*pattern) == FoldLower(*text))))
        {
            ++pattern;
            ++text;
            continue;
        }
        if (starPattern == nullptr)
            return false;
        // Lets the last '*' swallow one more byte and retries the pattern behind it. With "*ab" on
        // "aab", 'b' fails on the second 'a', the star takes the first 'a', and "ab" then matches
        // the rest.
        pattern = starPattern;
        text = ++starText;
    }
    // The text is used up, so what is left of the pattern must match nothing, which only '*' can
    // do.
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}
} // namespace

// ---- Cutting --------------------------------------------------------------------------------------------

String String::Left(uint32_t n) const
{
    if (IsNull() || n >= Length())
        return *this;
    return StringBufferAccess::Make(View().substr(0, n));
}

String String::Mid(uint32_t start, uint32_t count) const
{
    // Covers null and empty strings too, whose length is 0. A start inside the text with a count
    // of 0 gives an empty, non-null string instead.
    if (start >= Length())
        return {};
    if (start == 0 && count >= Length())
        return *this;
    // substr limits count to the bytes left, so kAll needs no special case and start + count is
    // not computed in 32 bits.
    return StringBufferAccess::Make(View().substr(start, count));
}

String String::Right(uint32_t n) const
{
    if (IsNull() || n >= Length())
        return *this;
    return StringBufferAccess::Make(View().substr(Length() - n));
}

String String::AfterLast(char c, bool includeChar) const
{
    const auto p = LastIndexOf(c);
    if (!p)
        return *this;
    // For "a/b/c" and '/', p is 3 and the result is "c", or "/c" with includeChar. When c is the
    // last byte, p + 1 equals the length and Mid returns null.
    return Mid(includeChar ? *p : *p + 1);
}

// ---- Searching ------------------------------------------------------------------------------------------

std::optional<uint32_t> String::IndexOf(char c, uint32_t start, bool caseSensitive) const
{
    const std::string_view text = View();
    const char folded = FoldLower(c);
    for (std::size_t i = start; i < text.size(); ++i)
    {
        if (text[i] == c || (!caseSensitive && FoldLower(text[i]) == folded))
            return static_cast<uint32_t>(i);
    }
    return std::nullopt;
}

std::optional<uint32_t> String::IndexOf(const char* s, uint32_t start, bool caseSensitive) const
{
    // Tested before the empty needle, so even an empty needle is not found in an empty or null
    // string.
    if (start >= Length())
        return std::nullopt;
    if (s == nullptr || s[0] == '\0')
        return start;
    // A C-string search: the text ends at its first NUL.
    const std::string_view text(CStr());
    const std::string_view needle(s);
    // Length() counts bytes behind an embedded NUL, but text does not. For the bytes "ab", NUL,
    // "cd" and start 3, the first test passes, yet begin() + 3 would lie beyond the end of the
    // two-byte text.
    if (start >= text.size())
        return std::nullopt;
    const auto it = caseSensitive
                        ? std::search(text.begin() + start, text.end(), needle.begin(), needle.end())
                        : std::search(text.begin() + start, text.end(), needle.begin(), needle.end(),
                                      [](char x, char y) { return FoldLower(x) == FoldLower(y); });
    if (it == text.end())
        return std::nullopt;
    return static_cast<uint32_t>(it - text.begin());
}

std::optional<uint32_t> String::IndexOf(const String& s, uint32_t start, bool caseSensitive) const
{
    return IndexOf(s.CStr(), start, caseSensitive);
}

std::optional<uint32_t> String::LastIndexOf(char c, std::optional<uint32_t> from, bool caseSensitive) const
{
    const std::string_view text = View();
    if (text.empty() || (from && *from >= text.size()))
        return std::nullopt;
    const char folded = FoldLower(c);
    // i starts one above the first byte to test, because the condition lowers it before the body
    // runs: from 2 starts at 3 and tests bytes 2, 1 and 0. This lets an unsigned index stop after
    // byte 0.
    for (std::size_t i = from ? *from + std::size_t(1) : text.size(); i-- > 0;)
    {
        if (text[i] == c || (!caseSensitive && FoldLower(text[i]) == folded))
            return static_cast<uint32_t>(i);
    }
    return std::nullopt;
}

bool String::StartsWith(const String& prefix, bool caseSensitive) const
{
    if (Length() < prefix.Length())
        return false;
    if (IsNull() || prefix.IsNull())
        return true;
    return EqualBytes(View().substr(0, prefix.Length()), prefix.View(), caseSensitive);
}

bool String::EndsWith(const String& suffix, bool caseSensitive) const
{
    // Also keeps the subtraction of lengths below from wrapping around.
    if (Length() < suffix.Length())
        return false;
    if (IsNull() || suffix.IsNull())
        return true;
    return EqualBytes(View().substr(Length() - suffix.Length()), suffix.View(), caseSensitive);
}

// ---- Case and white space -------------------------------------------------------------------------------

String String::ToLower() const
{
    if (IsNull())
        return {};
    const std::string_view text = View();
    char* data = nullptr;
    String result = StringBufferAccess::Make(text.size(), data);
    // Bytes from 128 up pass unchanged, which keeps UTF-8 sequences intact. For an empty text Make
    // returns the shared empty buffer, and the transform then writes nothing to it.
    std::transform(text.begin(), text.end(), data, FoldLower);
    return result;
}

String String::ToUpper() const
{
    if (IsEmpty())
        return *this;
    const std::string_view text = View();
    char* data = nullptr;
    String result = StringBufferAccess::Make(text.size(), data);
    std::transform(text.begin(), text.end(), data, FoldUpper);
    return result;
}

String String::Trim() const
{
    const std::string_view text = View();
    if (text.empty() || (!IsAsciiWhiteSpace(text.front()) && !IsAsciiWhiteSpace(text.back())))
        return *this;
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsAsciiWhiteSpace(text[first]))
        ++first;
    while (last > first && IsAsciiWhiteSpace(text[last - 1]))
        --last;
    // A text of white space only leaves first equal to last and gives an empty string, not a null
    // one.
    return StringBufferAccess::Make(text.substr(first, last - first));
}

String String::Simplified() const
{
    const std::string_view text = View();
    if (text.empty())
        return *this;
    std::string result;
    result.reserve(text.size());
    bool pendingBlank = false;
    for (const char c : text)
    {
        if (IsAsciiWhiteSpace(c))
        {
            // Records a blank only once something has been written, which drops leading white
            // space. The blank is written when the next visible byte arrives, so a trailing run
            // never gets one: "  a \t b " becomes "a b".
            pendingBlank = !result.empty();
            continue;
        }
        if (pendingBlank)
            result.push_back(' ');
        pendingBlank = false;
        result.push_back(c);
    }
    return StringBufferAccess::Make(result);
}

// ---- Replacing, splitting, joining ----------------------------------------------------------------------

String String::ReplaceChar(char from, char to) const
{
    const std::string_view text(CStr());
    char* data = nullptr;
    String result = StringBufferAccess::Make(text.size(), data);
    std::replace_copy(text.begin(), text.end(), data, from, to);
    return result;
}

String String::Replace(const String& what, const String& with, bool ignoreCase) const
{
    if (IsNull())
        return {};
    if (IsEmpty())
        return Empty;
    // An empty pattern would match at every position without moving i forward, and the loop below
    // would not end.
    if (what.IsEmpty())
        return *this;
    const std::string_view text = View();
    const std::string_view pattern = what.View();
    const std::string_view replacement = with.View();
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
    {
        if (text.size() - i >= pattern.size() &&
            EqualBytes(text.substr(i, pattern.size()), pattern, !ignoreCase))
        {
            result.append(replacement);
            // Continues behind the match in the source and does not look at the inserted text
            // again: replacing "a" by "aa" ends normally, and replacing "aa" by "b" in "aaa" gives
            // "ba".
            i += pattern.size();
        }
        else
        {
            result.push_back(text[i++]);
        }
    }
    return StringBufferAccess::Make(result);
}

void String::Split(char c, std::vector<String>& pieces) const
{
    // The string being split must not itself be an element of pieces, since clearing would destroy
    // it before its text is read.
    pieces.clear();
    const std::string_view text = View();
    std::size_t pieceStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != c)
            continue;
        // An empty vector marks the first separator. For ",a,,b" the pieces are an empty string,
        // "a", an empty string, and "b" from the final push.
        pieces.push_back(pieces.empty()
                             ? Left(static_cast<uint32_t>(i))
                             : Mid(static_cast<uint32_t>(pieceStart), static_cast<uint32_t>(i - pieceStart)));
        pieceStart = i + 1;
    }
    // Without separators this is the text itself; after a trailing separator it is a null piece.
    pieces.push_back(pieces.empty() ? *this : Mid(static_cast<uint32_t>(pieceStart)));
}

std::vector<String> String::Split(char c) const
{
    std::vector<String> pieces;
    Split(c, pieces);
    return pieces;
}

String String::Join(const std::vector<String>& strings, const String& separator)
{
    // Starts as null, so the first non-empty append shares that string's buffer; joining a single
    // string copies no text. Null and empty elements still get their separators, so joining the
    // pieces of "a," with "," restores the trailing comma.
    String result;
    for (std::size_t i = 0; i < strings.size(); ++i)
    {
        if (i != 0)
            result += separator;
        result += strings[i];
    }
    return result;
}

// ---- Comparing ------------------------------------------------------------------------------------------

bool String::operator==(const String& other) const noexcept
{
    // Text behind an embedded NUL is ignored, in line with std::hash<String>, which also reads
    // CStr(); both must keep the same view of the text for hashed containers to work.
    return buffer_ == other.buffer_ || std::strcmp(CStr(), other.CStr()) == 0;
}

bool String::operator==(const char* s) const noexcept
{
    return s != nullptr && std::strcmp(CStr(), s) == 0;
}

bool String::operator<(const String& other) const noexcept
{
    // strcmp compares bytes as unsigned, so bytes from 128 up sort after ASCII here, whereas
    // Compare ranks bytes as signed within a class.
    return std::strcmp(CStr(), other.CStr()) < 0;
}

bool String::operator<(const char* s) const noexcept
{
    return s != nullptr && std::strcmp(CStr(), s) < 0;
}

int String::Compare(const String& other, bool caseSensitive) const
{
    // The converse does not hold: different buffers can give 0 for texts that operator== tells
    // apart, such as "a" and "a ".
    if (buffer_ == other.buffer_)
        return 0;
    return NaturalCompare(reinterpret_cast<const unsigned char*>(CStr()),
                          reinterpret_cast<const unsigned char*>(other.CStr()), !caseSensitive);
}

// ---- Wildcards ------------------------------------------------------------------------------------------

bool String::HasWildcards() const
{
    // Searches the full length, so a wildcard behind an embedded NUL counts, although the matchers
    // below are handed plain C strings.
    return View().find_first_of("*?[]{}") != std::string_view::npos;
}

bool String::MatchesWildcard(const String& pattern) const
{
    return MatchWildcard(pattern.CStr(), CStr());
}

bool String::MatchesSimpleWildcard(const char* pattern, bool ignoreCase) const
{
    // A null pattern acts as the empty one, which matches only a text that is null, empty or
    // starts with a NUL.
    return MatchSimple(pattern != nullptr ? pattern : "", CStr(), ignoreCase);
}
} // namespace vyr
