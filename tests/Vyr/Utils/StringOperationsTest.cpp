/*
 * Checks the text operations of String: cutting, searching, case and white space, replacing,
 * splitting and joining, comparing and wildcards. Most tests hold a table of cases, and where the
 * result is itself a String it is computed while the table is built and then passed to ExpectText.
 * Much of the attention goes to the difference between a null and an empty string, which compare
 * equal but are distinct results. Some checks also require that an operation with nothing to
 * change returns a String on the same buffer.
 */
#include "Vyr/Utils/String.h"
#include "Vyr/Utils/StringTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using vyr::String;

namespace
{
using vyr::test::Utf8;
/** Expected text of a result; nullopt for a null string. */
using Text = std::optional<std::string>;

// Null is tested on its own because a null String equals an empty one, so comparing texts could
// not tell them apart. The text is compared only when one is expected.
void ExpectText(const String& actual, const Text& expected, const std::string& what)
{
    EXPECT_EQ(actual.IsNull(), !expected.has_value()) << what;
    if (expected)
    {
        EXPECT_EQ(Utf8(actual), *expected) << what;
    }
}

constexpr std::nullopt_t kNull = std::nullopt;
} // namespace

TEST(StringOperations, Cutting)
{
    struct Case
    {
        const char* what;
        String result;
        Text expected;
    };
    const String abc("abc");
    // Lengths beyond the end are cut down: Left(10) of "abc" is "abc". Mid starting at the end
    // gives null, while Mid(1, 0) inside the text gives an empty string. AfterLast returns the
    // whole text when the character is absent, but null when it is the last byte and is not
    // included.
    const Case cases[] = {
        {"Left 2", abc.Left(2), "ab"},
        {"Left 0", abc.Left(0), ""},
        {"Left 10", abc.Left(10), "abc"},
        {"Left of null", String().Left(1), kNull},
        {"Mid 1", abc.Mid(1), "bc"},
        {"Mid 1 1", abc.Mid(1, 1), "b"},
        {"Mid 1 0", abc.Mid(1, 0), ""},
        {"Mid 1 99", abc.Mid(1, 99), "bc"},
        {"Mid 3", abc.Mid(3), kNull},
        {"Mid 0 of empty", String("").Mid(0), kNull},
        {"Mid of null", String().Mid(0), kNull},
        {"Right 2", abc.Right(2), "bc"},
        {"Right 0", abc.Right(0), ""},
        {"Right 9", abc.Right(9), "abc"},
        {"Right of null", String().Right(2), kNull},
        {"AfterLast", String("dir/file").AfterLast('/'), "file"},
        {"AfterLast incl", String("dir/file").AfterLast('/', true), "/file"},
        {"AfterLast last byte", String("dir/").AfterLast('/'), kNull},
        {"AfterLast last byte incl", String("dir/").AfterLast('/', true), "/"},
        {"AfterLast of two", String("a/b/c").AfterLast('/'), "c"},
        {"AfterLast absent", abc.AfterLast('/'), "abc"},
        {"AfterLast null", String().AfterLast('/'), kNull},
        {"AfterLast empty", String("").AfterLast('/'), ""},
    };
    for (const Case& c : cases)
        ExpectText(c.result, c.expected, c.what);

    // Both calls cover the whole text, so no new buffer is made.
    EXPECT_TRUE(abc.Left(3).SharesBufferWith(abc));
    EXPECT_TRUE(abc.AfterLast('/').SharesBufferWith(abc));
}

TEST(StringOperations, Searching)
{
    struct Case
    {
        const char* what;
        // An optional keeps a match at index 0 apart from no match.
        std::optional<uint32_t> result;
        std::optional<uint32_t> expected;
    };
    const String abc("abc");
    const String text("Hello hello");
    // In "Hello hello" the letter l stands at 2, 3, 8 and 9, so searching from 4 finds 8 and
    // searching backwards from 7 finds 3. An empty or null needle matches at the start index, but
    // not when that is the end of the text. A backward search starting past the last byte finds
    // nothing instead of being moved to the end. Text searches stop at an embedded NUL.
    const Case cases[] = {
        {"char", abc.IndexOf('b'), 1},
        {"char folded", abc.IndexOf('B', 0, false), 1},
        {"char exact", abc.IndexOf('B'), std::nullopt},
        {"char from start", text.IndexOf('l', 4), 8},
        {"char start at end", abc.IndexOf('c', 3, true), std::nullopt},
        {"char in null", String().IndexOf('a'), std::nullopt},
        {"text", text.IndexOf("llo"), 2},
        {"text from", text.IndexOf("llo", 3), 8},
        {"text folded", text.IndexOf("HELLO", 1, false), 6},
        {"text exact", text.IndexOf("HELLO", 0), std::nullopt},
        {"text empty", abc.IndexOf("", 2), 2},
        {"text null", abc.IndexOf(static_cast<const char*>(nullptr), 1), 1},
        {"text empty at end", abc.IndexOf("", 3), std::nullopt},
        {"text longer", abc.IndexOf("abcd"), std::nullopt},
        {"text stops at NUL", String(std::string_view("ab\0cd", 5)).IndexOf("cd"), std::nullopt},
        {"string", text.IndexOf(String("o h")), 4},
        {"last", text.LastIndexOf('l'), 9},
        {"last from", text.LastIndexOf('l', 8), 8},
        {"last from before", text.LastIndexOf('l', 7), 3},
        {"last folded", text.LastIndexOf('H', std::nullopt, false), 6},
        {"last from past end", abc.LastIndexOf('a', 3), std::nullopt},
        {"last in empty", String("").LastIndexOf('a'), std::nullopt},
        {"last absent", abc.LastIndexOf('z'), std::nullopt},
        {"last at 0", abc.LastIndexOf('a', 0), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(StringOperations, StartsAndEndsWith)
{
    struct Case
    {
        String text;
        String affix;
        bool caseSensitive;
        bool starts;
        bool ends;
    };
    // A null affix counts as an empty one, which fits at both ends of any text here, null
    // included. An affix longer than the text fails without matching its common part.
    const Case cases[] = {
        {"hello", "he", true, true, false},   {"hello", "LO", false, false, true},
        {"hello", "LO", true, false, false},  {"hello", "HEL", false, true, false},
        {"hello", "hello", true, true, true}, {"hello", "hello!", true, false, false},
        {"hello", "", true, true, true},      {"hello", String(), true, true, true},
        {String(), "", true, true, true},     {String(), "a", true, false, false},
        {"", String(), true, true, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.text.StartsWith(c.affix, c.caseSensitive), c.starts)
            << Utf8(c.text) << '/' << Utf8(c.affix);
        EXPECT_EQ(c.text.EndsWith(c.affix, c.caseSensitive), c.ends)
            << Utf8(c.text) << '/' << Utf8(c.affix);
    }
}

TEST(StringOperations, CaseAndWhiteSpace)
{
    struct Case
    {
        const char* what;
        String result;
        Text expected;
    };
    // Case changes touch ASCII letters alone: the two bytes C3 89 come through ToLower as they
    // were. Null stays null, while a text of nothing but white space becomes empty, not null.
    // Simplified also turns each inner run of white space into one space, so "a\r\n\r\nb c"
    // becomes "a b c".
    const Case cases[] = {
        {"lower", String("MiXeD 1\xC3\x89").ToLower(), "mixed 1\xC3\x89"},
        {"lower empty", String("").ToLower(), ""},
        {"lower null", String().ToLower(), kNull},
        {"upper", String("MiXeD z").ToUpper(), "MIXED Z"},
        {"upper null", String().ToUpper(), kNull},
        {"trim", String(" \t x \n").Trim(), "x"},
        {"trim inner kept", String("\va  b\f").Trim(), "a  b"},
        {"trim all white", String("   ").Trim(), ""},
        {"trim null", String().Trim(), kNull},
        {"simplified", String("  a \t\n b  ").Simplified(), "a b"},
        {"simplified inner", String("a\r\n\r\nb c").Simplified(), "a b c"},
        {"simplified all white", String(" \t ").Simplified(), ""},
        {"simplified null", String().Simplified(), kNull},
    };
    for (const Case& c : cases)
        ExpectText(c.result, c.expected, c.what);

    const String tidy("tidy text");
    EXPECT_TRUE(tidy.Trim().SharesBufferWith(tidy)) << "nothing to trim: no new buffer";
    const String upper("ABC");
    EXPECT_TRUE(upper.ToUpper() == "ABC");
}

TEST(StringOperations, Replacing)
{
    struct Case
    {
        const char* what;
        String result;
        Text expected;
    };
    const String path("a.b.c");
    // The last argument of Replace means ignore case, the reverse of the case flag in IndexOf and
    // StartsWith. The search goes on behind each match, so "aaa" with "aa" replaced by "b" gives
    // "ba". ReplaceChar ends at a NUL and drops the rest, and it turns null into an empty string,
    // whereas Replace keeps null.
    const Case cases[] = {
        {"char", path.ReplaceChar('.', '/'), "a/b/c"},
        {"char stops at NUL", String(std::string_view("a.\0.", 4)).ReplaceChar('.', '_'), "a_"},
        {"char of null", String().ReplaceChar('a', 'b'), ""},
        {"text", path.Replace(".", "::"), "a::b::c"},
        {"no overlap", String("aaa").Replace("aa", "b"), "ba"},
        {"ignore case", String("Hello hello").Replace("HELLO", "x", true), "x x"},
        {"exact case", String("Hello hello").Replace("HELLO", "x"), "Hello hello"},
        {"by empty", path.Replace(".", ""), "abc"},
        {"by null", path.Replace(".", String()), "abc"},
        {"longer than text", String("ab").Replace("abc", "x"), "ab"},
        {"at the end", String("xab").Replace("ab", "y"), "xy"},
        {"null source", String().Replace("a", "b"), kNull},
        {"empty source", String("").Replace("a", "b"), ""},
    };
    for (const Case& c : cases)
        ExpectText(c.result, c.expected, c.what);

    // An empty or null search text matches nowhere, and the source comes back on its own buffer.
    EXPECT_TRUE(path.Replace("", "x").SharesBufferWith(path));
    EXPECT_TRUE(path.Replace(String(), "x").SharesBufferWith(path));
}

TEST(StringOperations, SplitAndJoin)
{
    struct Case
    {
        String text;
        std::vector<Text> pieces;
    };
    // An empty piece is an empty string, except after a trailing separator, where it is null: ","
    // gives "" and then null. Even an empty or null text gives one piece, so the list does not
    // come back without elements.
    const Case cases[] = {
        {"a,,b,", {"a", "", "b", kNull}},
        {",a", {"", "a"}},
        {"abc", {"abc"}},
        {",", {"", kNull}},
        {"a,b", {"a", "b"}},
        {"", {""}},
        {String(), {kNull}},
    };
    for (const Case& c : cases)
    {
        // The old element has to vanish, since Split replaces the contents of the list and does
        // not append to them.
        std::vector<String> pieces{String("stale")};
        c.text.Split(',', pieces);
        // Stops here on a mismatch, because the loop below indexes both lists with the same
        // counter.
        ASSERT_EQ(pieces.size(), c.pieces.size()) << Utf8(c.text);
        for (std::size_t i = 0; i < pieces.size(); ++i)
            ExpectText(pieces[i], c.pieces[i], Utf8(c.text) + " piece " + std::to_string(i));
    }
    const String whole("abc");
    EXPECT_TRUE(whole.Split(',').front().SharesBufferWith(whole));

    ExpectText(String::Join({"a", "b"}, ", "), "a, b", "join");
    ExpectText(String::Join({"a"}, ", "), "a", "join one");
    // Joining no pieces gives null, not an empty string.
    ExpectText(String::Join({}, ", "), kNull, "join none");
    ExpectText(String::Join({"", "b"}, "-"), "-b", "join empty first");
    ExpectText(String::Join({"x", "y", "z"}, String()), "xyz", "join without separator");
    // Split and Join undo each other.
    ExpectText(String::Join(String("p/q//r").Split('/'), "/"), "p/q//r", "round trip");
}

TEST(StringOperations, EqualityAndOrdering)
{
    const String null;
    const String empty("");
    EXPECT_TRUE(null == empty);
    EXPECT_TRUE(null == "");
    // A null String equals an empty text, but a null char pointer equals no String here, not even
    // a null one.
    EXPECT_FALSE(null == static_cast<const char*>(nullptr));
    EXPECT_FALSE(String("a") == static_cast<const char*>(nullptr));
    EXPECT_TRUE(String("abc") == "abc");
    EXPECT_TRUE("abc" == String("abc"));
    EXPECT_TRUE(String("abc") != String("abd"));
    EXPECT_TRUE(String(std::string_view("ab\0x", 4)) == String("ab")) << "comparison stops at the first NUL";

    // Neither is less than the other, which agrees with the equality above, as sorted containers
    // need.
    EXPECT_FALSE(null < empty);
    EXPECT_FALSE(empty < null);
    EXPECT_TRUE(null < "a");
    EXPECT_TRUE(String("a") < String("b"));
    // The byte C3 is 195 and z is 122. Compared as signed chars, C3 would be negative and the
    // result would turn round.
    EXPECT_TRUE(String("z") < String("\xC3\xA9")) << "bytes compare unsigned";
    EXPECT_FALSE(String("a") < static_cast<const char*>(nullptr));
    // Plain byte order without case folding: B is 66 and a is 97.
    EXPECT_TRUE(String("B") < String("a"));
}

TEST(StringOperations, NaturalOrder)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool caseSensitive;
        int expected;
    };
    // Digit runs compare by value, so 2 comes before 10 and v1.9 before v1.10, but 05 comes before
    // 5 because of its zero. White space at the start is skipped, while a space further in sorts
    // before a digit. Bytes above 7F sort before letters, unlike with operator<, and even before
    // the end of the text: "a\xA9" comes before "a".
    const Case cases[] = {
        {"file2", "file10", true, -1}, {"file10", "file10", true, 0},
        {"a01", "a1", true, -1},       {"a1", "a01", true, 1},
        {"a001", "a01", true, -1}, // runs with a leading zero compare as fractions
        {"x 1", "x1", true, -1},       {"x1", "x  1", true, 1},
        {" a", "a", true, 0},          {"a-b", "ab", true, -1},
        {"B", "a", true, -1},          {"a", "B", false, -1},
        {"abc", "ABC", false, 0},      {"abc", "ABC", true, 1},
        {"a", "ab", true, -1},         {"", "", true, 0},
        {"9", "10", true, -1},         {"12b", "12a", true, 1},
        {"v1.10", "v1.9", true, 1},    {"item 2.05", "item 2.5", true, -1},
        {"\xC3\xA9", "e", true, -1},   {"\xA9", "a", true, -1},
        {"a\xA9", "a", true, -1},      {"a", "a!", true, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(String(c.a).Compare(String(c.b), c.caseSensitive), c.expected) << c.a << " vs " << c.b;
        // Swapping the operands must flip the sign, otherwise sorting with Compare would have no
        // consistent order.
        EXPECT_EQ(String(c.b).Compare(String(c.a), c.caseSensitive), -c.expected) << c.b << " vs " << c.a;
    }
    EXPECT_EQ(String().Compare(String("")), 0);

    std::vector<String> names{"Take 10", "take 2", "Take 1", "Intro", "take 02", "Take 1b"};
    // No two names are equal when case is ignored, so the result does not depend on std::sort
    // being stable. "take 02" comes before "Take 1" because of its leading zero.
    std::sort(names.begin(), names.end(),
              [](const String& x, const String& y) { return x.Compare(y, false) < 0; });
    std::vector<std::string> sorted;
    for (const String& n : names)
        sorted.push_back(Utf8(n));
    EXPECT_EQ(sorted,
              (std::vector<std::string>{"Intro", "take 02", "Take 1", "Take 1b", "take 2", "Take 10"}));
}

TEST(StringOperations, Wildcards)
{
    struct HasCase
    {
        String text;
        bool expected;
    };
    // One special character is enough, even without its partner: a lone "]" or an unclosed "["
    // counts.
    const HasCase hasCases[] = {
        {"Layer]", true}, {"a*", true},     {"?", true}, {"{a,b}", true},
        {"[x", true},     {"plain", false}, {"", false}, {String(), false},
    };
    for (const HasCase& c : hasCases)
        EXPECT_EQ(c.text.HasWildcards(), c.expected) << Utf8(c.text);

    struct SimpleCase
    {
        const char* text;
        const char* pattern;
        bool ignoreCase;
        bool expected;
    };
    // Here * and ? are the only special characters, so "a[1]" matches itself. A star must be able
    // to try again: in "abcbcd" against "a*bcd" the first "bc" is followed by b, and the match
    // succeeds from the second one. "*b*b*" needs two separate b's. A null pattern acts like an
    // empty one and matches just the empty text.
    const SimpleCase simpleCases[] = {
        {"Piano.WAV", "*.wav", true, true},
        {"Piano.WAV", "*.wav", false, false},
        {"a", "a**", false, true},
        {"", "?", false, false},
        {"", "*", false, true},
        {"", "", false, true},
        {"abc", "a?c", false, true},
        {"abc", "a?", false, false},
        {"abcbcd", "a*bcd", false, true},
        {"abcbce", "a*bcd", false, false},
        {"a[1]", "a[1]", false, true},
        {"ab", "*b*b*", false, false},
        {"x", nullptr, false, false},
        {"", nullptr, false, true},
    };
    // A null char pointer must not be streamed, so the message puts a word in its place.
    for (const SimpleCase& c : simpleCases)
        EXPECT_EQ(String(c.text).MatchesSimpleWildcard(c.pattern, c.ignoreCase), c.expected)
            << c.text << " / " << (c.pattern ? c.pattern : "(null)");

    // The full glob grammar belongs to MatchWildcard; here only that the whole text is matched.
    EXPECT_TRUE(String("Layer 1").MatchesWildcard("Layer*"));
    EXPECT_FALSE(String("My Layer 1").MatchesWildcard("Layer*"));
    EXPECT_TRUE(String("kick.wav").MatchesWildcard("*.{wav,aif}"));
    // Unlike the simple form, which is given a flag above, this call is made without one and
    // respects case.
    EXPECT_FALSE(String("Kick").MatchesWildcard("kick"));
    EXPECT_TRUE(String().MatchesWildcard(String("*")));
}
