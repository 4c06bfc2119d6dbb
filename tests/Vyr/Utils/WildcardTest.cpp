/*
 * Pins down the pattern language of MatchWildcard: stars, question marks, sets, escapes and brace
 * alternatives, matched against the whole text and with regard to case. Tables of pattern, text
 * and expected result go through ExpectCases, grouped by kind of syntax. The later tests cover
 * malformed and truncated patterns, where the result matters less than staying inside the string,
 * and then inputs large enough to strain the matcher's time and its state buffer.
 */
#include "Vyr/Utils/Wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct WildcardCase
{
    const char* pattern;
    const char* text;
    bool matches;
};

void ExpectCases(std::initializer_list<WildcardCase> cases)
{
    // Some cases hold null pointers, so the message tests each pointer before printing it.
    for (const auto& c : cases)
        EXPECT_EQ(vyr::MatchWildcard(c.pattern, c.text), c.matches)
            << "pattern '" << (c.pattern ? c.pattern : "(null)") << "' text '" << (c.text ? c.text : "(null)")
            << "'";
}
} // namespace

// A null pattern or text behaves like an empty one in these cases. "*an*an*" fits "banana" as b,
// an, an, a; a third "an" finds no letters left. "*a" shows that a star must be able to pass over
// earlier matches, since "banana" has an "a" before its last one.
TEST(MatchWildcard, StarsAndQuestionMarks)
{
    ExpectCases({
        {"Layer*", "Layer", true},
        {"Layer*", "Layer 1", true},
        {"Layer*", "Layers", true},
        {"Layer*", "layer 1", false},
        {"*", "", true},
        {"*", "anything at all", true},
        {"**", "", true},
        {"?", "", false},
        {"?", "x", true},
        {"?", "xy", false},
        {"", "", true},
        {"", "a", false},
        {nullptr, "", true},
        {nullptr, "a", false},
        {"a", nullptr, false},
        {"*", nullptr, true},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYYcZ", false},
        {"*.wav", "Piano.wav", true},
        {"*.wav", "Piano.WAV", false},
        {"*a", "banana", true},
        {"*an*an*", "banana", true},
        {"*an*an*an*", "banana", false},
        {"?a?a?a", "banana", true},
        {"Osc ?", "Osc 12", false},
    });
}

// A set always consumes one character, so "Key[!12]" rejects "Key". A dash at either end of a set,
// a star and a backslash stand for themselves inside it. The empty set "[]" matches nothing, and
// its negation "[!]" matches one character of the kind tested.
TEST(MatchWildcard, Sets)
{
    ExpectCases({
        {"Key[12]", "Key1", true},
        {"Key[12]", "Key2", true},
        {"Key[12]", "Key3", false},
        {"Key[!12]", "Key3", true},
        {"Key[!12]", "Key1", false},
        {"Key[!12]", "Key", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "ax", true},
        {"[a-c]x", "cx", true},
        {"[a-c]x", "dx", false},
        {"[a-c]x", "-x", false},
        {"[0-9a-f]", "e", true},
        {"[0-9a-f]", "g", false},
        {"[!0-9]*", "x12", true},
        {"[!0-9]*", "1x", false},
        {"[-a]", "-", true},
        {"[a-]", "-", true},
        {"[a-]", "b", false},
        {"[ab]", "[", false},
        {"[!ab]", "!", true},
        {"[*]", "*", true},
        {"[*]", "x", false},
        {"[]", "", false},
        {"[]", "x", false},
        {"[!]", "x", true},
        {"[\\]", "\\", true},
        // Ranges compare signed bytes: a UTF-8 lead byte (negative) lies below every ASCII byte.
        {"[\x80-z]", "a", true},
        {"[\x80-z]", "\xC3", true},
        {"[a-\x80]", "\xC3", false},
        {"[a-\x80]", "b", false},
    });
}

// Both alternatives of "{a,ab}c" must be followed: on "abc", taking "a" leaves "bc", which fails,
// while "ab" leaves the needed "c". The reversed order in "{ab,a}bc" shows that neither the first
// nor the longest choice may be final. Inside braces "*" and "?" are plain characters.
TEST(MatchWildcard, EscapesAndAlternatives)
{
    ExpectCases({
        {"\\*", "*", true},
        {"\\*", "x", false},
        {"\\*", "**", false},
        {"a\\?b", "a?b", true},
        {"a\\?b", "axb", false},
        {"\\\\", "\\", true},
        {"{Osc,Lfo}1", "Osc1", true},
        {"{Osc,Lfo}1", "Lfo1", true},
        {"{Osc,Lfo}1", "Env1", false},
        {"{Osc,Lfo}1", "1", false},
        {"{a,ab}c", "abc", true},
        {"{ab,a}bc", "abc", true},
        {"x{,y}z", "xz", true},
        {"x{,y}z", "xyz", true},
        // Once the text is used up only '*' may follow: an empty alternative does not stand in.
        {"a{b,}", "a", false},
        {"a{b,}", "ab", true},
        {"a{}", "a", false},
        {"a{b,}*", "a", false},
        {"a*{b,}", "ab", true},
        {"{,a}", "", false},
        {"{*,?}", "*", true},
        {"{*,?}", "x", false},
        {"{a,b}*{c,d}", "a---d", true},
        {"{a,b}*{c,d}", "a---e", false},
        {"*{Layer,Keygroup} [0-9]", "My Keygroup 7", true},
    });
}

// Malformed patterns give false, whatever the text, and never read past the pattern's end.
TEST(MatchWildcard, MalformedPatternsNeverMatch)
{
    const char* const patterns[] = {"[",   "[!", "[abc", "a*[", "{",  "{a,b", "a*{x", "\\",   "abc\\",
                                    "*\\", "]",  "a]",   "}",   "x}", "*}",   "{a}}", "[a]]", "[!a-"};
    // Several texts repeat a malformed pattern letter for letter, such as "[abc" and "{a,b", so
    // falling back to a literal comparison would be noticed.
    const char* const texts[] = {"", "a", "abc", "[", "{", "\\", "]", "}", "x", "[abc", "{a,b"};
    for (const char* pattern : patterns)
        for (const char* text : texts)
            EXPECT_FALSE(vyr::MatchWildcard(pattern, text))
                << "pattern '" << pattern << "' text '" << text << "'";
}

// Every prefix of well-formed patterns, cut anywhere, must be handled without fault; the sanitizer build
// catches any read outside the pattern.
TEST(MatchWildcard, TruncatedPatternsAreSafe)
{
    const std::string patterns[] = {"*{Layer,Keygroup}[!0-9]?\\*x", "[a-z]{b,,c}\\[*", "{,}[!]-]\\\\"};
    for (const auto& full : patterns)
    {
        for (std::size_t n = 0; n <= full.size(); ++n)
        {
            // The copy ends at the cut, so reading on past its terminator cannot find the rest of
            // the full pattern. The result is ignored because some prefixes, such as "*", are well
            // formed and do match.
            const std::string pattern = full.substr(0, n);
            for (const char* text : {"", "Layer", "Keygroup7x", "b[", "-\\"})
                (void)vyr::MatchWildcard(pattern.c_str(), text);
        }
    }
    SUCCEED();
}

// The text has no "b", so the first call must fail. A matcher that backtracked into every star
// would first try the ways to spread 40 of them over 2000 letters.
TEST(MatchWildcard, ManyStarsAgainstALongText)
{
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += "*a";
    pattern += "*b";
    const std::string text(2000, 'a');
    EXPECT_FALSE(vyr::MatchWildcard(pattern.c_str(), text.c_str()));
    EXPECT_TRUE(vyr::MatchWildcard(pattern.c_str(), (text + "b").c_str()));
}

TEST(MatchWildcard, LongPatterns)
{
    // Longer than the inline state buffer.
    std::string pattern(300, 'x');
    pattern += "*{y,z}";
    // The star takes "--" and the group takes "z". With only 299 letters the 300th "x" of the
    // pattern meets a dash, so the second call fails.
    EXPECT_TRUE(vyr::MatchWildcard(pattern.c_str(), (std::string(300, 'x') + "--z").c_str()));
    EXPECT_FALSE(vyr::MatchWildcard(pattern.c_str(), (std::string(299, 'x') + "--z").c_str()));
}
