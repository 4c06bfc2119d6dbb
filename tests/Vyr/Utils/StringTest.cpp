/*
 * Checks the behaviour of vyr::String through its public interface: null against empty state,
 * shared buffers with copy on write, editing, placeholder filling, number formatting and
 * conversion to and from UTF-16 and juce::String. Most tests build a table of inputs and expected
 * bytes, then run one loop over it; Utf8 turns each result into a std::string, so that embedded
 * NUL bytes take part in the comparison. The formatting tests depend on one user-set decimal
 * separator, which is a point except inside a DecimalSeparatorScope. The last test shares one
 * buffer between threads and then writes to a copy to see that the holder count still forces a
 * copy.
 */
#include "Vyr/Utils/String.h"
#include "Vyr/Utils/StringTestSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using vyr::String;
using vyr::TextEncoding;

namespace
{
/** Sets the user's decimal separator for one test and puts the default back. */
using vyr::test::DecimalSeparatorScope;
using vyr::test::Utf8;
} // namespace

TEST(String, NullAndEmptyAreDistinctStatesThatReadAlike)
{
    const String null;
    const String fromNullPointer(static_cast<const char*>(nullptr));
    const String empty("");
    EXPECT_TRUE(null.IsNull());
    EXPECT_TRUE(fromNullPointer.IsNull());
    EXPECT_FALSE(empty.IsNull());
    for (const String* s : {&null, &empty})
    {
        EXPECT_TRUE(s->IsEmpty());
        EXPECT_EQ(s->Length(), 0u);
        // CStr gives a readable terminated string even for a null String, so callers can pass it
        // on unchecked; only IsNull tells the two states apart.
        ASSERT_NE(s->CStr(), nullptr);
        EXPECT_STREQ(s->CStr(), "");
    }
    EXPECT_FALSE(String::Empty.IsNull());
    EXPECT_TRUE(String::Empty.IsEmpty());
    // A default string_view also carries a null data pointer, yet the result is empty, not null:
    // of the sources tried here, only a null character pointer makes a null String.
    EXPECT_FALSE(String(std::string_view()).IsNull());
    EXPECT_FALSE(String(juce::String()).IsNull());
}

TEST(String, ConstructionFromBytesAndLength)
{
    struct Case
    {
        const char* bytes;
        uint32_t length;
        bool stopAtNul;
        bool expectNull;
        std::string expected;
    };
    // The length is an upper bound and stopAtNul decides whether a NUL inside it ends the text:
    // "ab\0cd" with length 5 gives five bytes without it and "ab" with it. Length 0 means no
    // bytes, not "measure the text". A NUL as the very first byte gives an empty string even when
    // stopAtNul is false, as the row with "\0ab" and length 3 shows. A null pointer gives a null
    // string whatever the length.
    const Case cases[] = {
        {"ab\0cd", 5, false, false, std::string("ab\0cd", 5)},
        {"ab\0cd", 5, true, false, "ab"},
        {"ab\0cd", 0, true, false, ""},
        {"ab\0cd", 0, false, false, ""},
        {"abc", 2, true, false, "ab"},
        {"abc", 2, false, false, "ab"},
        {"\0ab", 3, false, false, ""},
        {nullptr, 3, false, true, ""},
    };
    for (const Case& c : cases)
    {
        const String s(c.bytes, c.length, c.stopAtNul);
        EXPECT_EQ(s.IsNull(), c.expectNull) << c.length << ' ' << c.stopAtNul;
        EXPECT_EQ(Utf8(s), c.expected) << c.length << ' ' << c.stopAtNul;
    }
}

TEST(String, ALengthOfZeroReadsNoByte)
{
    // A buffer of no bytes: under AddressSanitizer any read of it is reported.
    const std::unique_ptr<char[]> none(new char[0]);
    // Both settings are tried because neither the search for a NUL nor the look at the first byte
    // may happen before the length is checked.
    for (bool stopAtNul : {false, true})
    {
        const String s(none.get(), 0, stopAtNul);
        EXPECT_FALSE(s.IsNull());
        EXPECT_TRUE(s.IsEmpty());
    }
}

TEST(String, CopiesShareOneBufferAndWritesCopyFirst)
{
    const String original("hello");
    String copy = original;
    EXPECT_TRUE(copy.SharesBufferWith(original));

    // The buffer has two holders at this point, so the write must first give this one a buffer of
    // its own; otherwise the original would read "jello" too.
    copy.SetCharAt(0, 'j');
    EXPECT_EQ(Utf8(copy), "jello");
    EXPECT_EQ(Utf8(original), "hello");
    EXPECT_FALSE(copy.SharesBufferWith(original));

    // A sole owner is written in place.
    const char* before = copy.CStr();
    copy.SetCharAt(1, 'i');
    EXPECT_EQ(copy.CStr(), before);
    EXPECT_EQ(Utf8(copy), "jillo");

    // The shared empty constant is never written through a copy.
    String fromEmpty = String::Empty;
    // Index 0 lies just past the end of an empty string, so this write both detaches from the
    // constant and lengthens the copy to one byte.
    fromEmpty.SetCharAt(0, 'x');
    EXPECT_EQ(Utf8(fromEmpty), "x");
    EXPECT_STREQ(String::Empty.CStr(), "");
    EXPECT_EQ(String::Empty.Length(), 0u);
}

TEST(String, WritableAccessLengthensWithNulBytes)
{
    String ab("ab");
    // Writing past the end makes the index the last byte: index 5 on a two-byte string gives
    // length 6, with bytes 2 to 4 filled with NUL.
    ab.SetCharAt(5, 'x');
    EXPECT_EQ(Utf8(ab), std::string("ab\0\0\0x", 6));

    String null;
    null.SetCharAt(0, 'q');
    EXPECT_EQ(Utf8(null), "q");

    String grown;
    // The argument is an index that must become writable, not a length, so 2 yields three bytes. A
    // null string stops being null on the way.
    grown.MakeWritable(2);
    EXPECT_FALSE(grown.IsNull());
    EXPECT_EQ(Utf8(grown), std::string(3, '\0'));

    String shared("abc");
    const String other = shared;
    // Index 1 is already inside "abc", so the length stays 3, but the buffer is still detached
    // because the caller is about to write to it.
    shared.MakeWritable(1);
    EXPECT_FALSE(shared.SharesBufferWith(other));
    EXPECT_EQ(Utf8(shared), "abc");
}

TEST(String, TruncateAndRemove)
{
    struct Case
    {
        const char* text;
        std::function<void(String&)> edit;
        const char* expected;
    };
    // Remove takes a start and a count; without a count it cuts to the end, and a count that runs
    // past the end is clipped, so Remove(3, 100) on "hello" leaves "hel". A start equal to the
    // length, or a count of 0, changes nothing.
    const Case cases[] = {
        {"hello", [](String& s) { s.Truncate(2); }, "he"},
        {"hello", [](String& s) { s.Truncate(5); }, "hello"},
        {"hello", [](String& s) { s.Truncate(0); }, ""},
        {"hello", [](String& s) { s.Remove(1, 2); }, "hlo"},
        {"hello", [](String& s) { s.Remove(2); }, "he"},
        {"hello", [](String& s) { s.Remove(3, 100); }, "hel"},
        {"hello", [](String& s) { s.Remove(0); }, ""},
        {"hello", [](String& s) { s.Remove(5); }, "hello"},
        {"hello", [](String& s) { s.Remove(1, 0); }, "hello"},
    };
    for (const Case& c : cases)
    {
        String s(c.text);
        // The second holder makes the buffer shared, so each edit has to work on a copy. Without
        // it the edits would run on a sole owner, and nothing would show whether they respect
        // other holders.
        const String holder = s;
        c.edit(s);
        EXPECT_EQ(Utf8(s), c.expected);
        EXPECT_EQ(Utf8(holder), c.text) << "another holder of the buffer saw the change";
    }

    String null;
    // Edits that remove nothing must not turn a null string into an empty one.
    null.Truncate(0);
    null.Remove(0);
    EXPECT_TRUE(null.IsNull());
}

TEST(String, Concatenation)
{
    String null;
    null += String("");
    EXPECT_TRUE(null.IsNull()) << "appending empty leaves a null string null";
    null += static_cast<const char*>(nullptr);
    EXPECT_TRUE(null.IsNull());

    const String a("a");
    String target;
    target += a;
    EXPECT_EQ(Utf8(target), "a");
    EXPECT_TRUE(target.SharesBufferWith(a)) << "appending to null shares the appended buffer";

    String empty("");
    // The reverse of the null case above: appending a null string to an empty one leaves it empty,
    // so the state of the target wins when nothing is added.
    empty += String();
    EXPECT_FALSE(empty.IsNull());

    String ab("ab");
    const String oldHolder = ab;
    ab += "cd";
    EXPECT_EQ(Utf8(ab), "abcd");
    EXPECT_EQ(Utf8(oldHolder), "ab");

    ab += 'e';
    EXPECT_EQ(Utf8(ab), "abcde");
    // A NUL character appended this way is ignored, unlike a NUL inside an appended String, which
    // is kept.
    ab += '\0';
    EXPECT_EQ(Utf8(ab), "abcde");

    EXPECT_EQ(Utf8(String("x") + String("y")), "xy");
    EXPECT_EQ(Utf8(String("x") + "y"), "xy");
    EXPECT_EQ(Utf8("x" + String("y")), "xy");
    EXPECT_EQ(Utf8(String("x") + 'y'), "xy");
    // Concatenation goes by stored lengths, not by terminators: 3 bytes plus 1 byte gives 4, with
    // the NUL still in the middle.
    EXPECT_EQ(Utf8(String(std::string_view("a\0b", 3)) + String("c")), std::string("a\0bc", 4));
}

TEST(String, ArgFillsTheLowestPlaceholderLeft)
{
    struct Case
    {
        String result;
        const char* expected;
        bool expectNull = false;
    };
    // A placeholder is a percent sign and one digit from 1 to 9, so "%10" is "%1" followed by "0",
    // and "%0" is plain text. Each call replaces the first occurrence of the lowest number
    // present, or appends when there is none. Inserted text is searched again by the next call:
    // "%1 %2" with "%2" becomes "%2 %2", and "x" then fills the first of these, giving "x %2". In
    // base 16 a negative int is shown as its 32-bit pattern, so -1 gives "FFFFFFFF".
    const Case cases[] = {
        {String("Note %1 on %2").Arg("C3").Arg(5), "Note C3 on 5"},
        {String("%2 of %1").Arg("a").Arg("b"), "b of a"},
        {String("Value").Arg(3), "Value3"},
        {String().Arg("x"), "x"},
        {String().Arg(String()), "", true},
        {String("").Arg(String()), ""},
        {String("%1").Arg(String()), ""},
        {String("%1 %1").Arg("a"), "a %1"},
        {String("%1 %1").Arg("a").Arg("b"), "a b"},
        {String("%10").Arg("x"), "x0"},
        {String("%%1").Arg("x"), "%x"},
        {String("100%").Arg("x"), "100%x"},
        {String("%0 %1").Arg("a"), "a %1"},
        {String("%9%3").Arg("a").Arg("b"), "ba"},
        {String("%1 %2").Arg("%2").Arg("x"), "x %2"},
        {String("%1").Arg('c'), "c"},
        {String("%1").Arg(-1, 16), "FFFFFFFF"},
        {String("%1").Arg(-5, 10, 3), "-005"},
        {String("%1").Arg(255u, 16, 4), "00FF"},
        {String("%1").Arg(std::size_t(42)), "42"},
        {String("%1").Arg(2.5, 1), "2.5"},
        {String("%1").Arg(1.5f, 2), "1.50"},
        {String("%1").Arg(1500.0, 2, 'e'), "1.50e+03"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Utf8(c.result), c.expected);
        EXPECT_EQ(c.result.IsNull(), c.expectNull) << c.expected;
    }

    const String templ("%1-%2");
    (void)templ.Arg("x");
    EXPECT_EQ(Utf8(templ), "%1-%2") << "the template is left unchanged";
}

TEST(String, IntegerFormatting)
{
    struct Case
    {
        String result;
        const char* expected;
    };
    // A base outside 2 to 36 falls back to 10. The third argument is a minimum number of digits
    // that does not count the sign, so -5 with 4 gives "-0005", and longer numbers are never cut.
    // INT_MIN has no positive counterpart in int, so its magnitude 2147483648 has to be formed
    // unsigned. Unlike Arg, FromInt keeps the minus sign in base 16.
    const Case cases[] = {
        {String::FromInt(255, 16), "FF"},
        {String::FromInt(255, 16, 4), "00FF"},
        {String::FromInt(7, 2), "111"},
        {String::FromInt(5, 1), "5"},
        {String::FromInt(123, 37), "123"},
        {String::FromInt(0, 10), "0"},
        {String::FromInt(0, 10, 3), "000"},
        {String::FromInt(35, 36), "Z"},
        {String::FromInt(INT_MIN, 10), "-2147483648"},
        {String::FromInt(INT_MIN, 16), "-80000000"},
        {String::FromInt(-5, 10, 4), "-0005"},
        {String::FromInt(12345, 10, 2), "12345"},
        {String::FromUInt(UINT32_MAX, 10), "4294967295"},
        {String::FromUInt(UINT32_MAX, 2), "11111111111111111111111111111111"},
        {String::FromUInt(10, 0), "10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(c.result), c.expected);
}

TEST(String, DoubleFormattingAppliesTheUserSeparator)
{
    // Declared before the table so that the comma is in force while the rows are formatted. The
    // point returns at the end of the scope; the other tests that format fractions rely on it.
    const DecimalSeparatorScope comma(',');
    struct Case
    {
        String result;
        const char* expected;
    };
    // Without a precision, six decimals are used, so 0.25 gives "0,250000". An unknown conversion
    // letter such as 'x' acts as 'f'. The case of the letter also decides between "INF" and "inf",
    // and negative zero keeps its sign. Nine decimals of 0.1f show the nearest float, not 0.1
    // itself.
    const Case cases[] = {
        {String::FromDouble(2.5, 1), "2,5"},
        {String::FromDouble(0.25), "0,250000"},
        {String::FromDouble(1500, 2, 'e'), "1,50e+03"},
        {String::FromDouble(1500, 2, 'E'), "1,50E+03"},
        {String::FromDouble(0.5, 2, 'x'), "0,50"},
        {String::FromDouble(1e20, -1, 'g'), "1e+20"},
        {String::FromDouble(0.0001, 3, 'G'), "0,0001"},
        {String::FromDouble(-0.0, 1), "-0,0"},
        {String::FromDouble(std::numeric_limits<double>::infinity(), 2, 'F'), "INF"},
        {String::FromDouble(-std::numeric_limits<double>::infinity(), 2), "-inf"},
        {String::FromFloat(0.1f, 9), "0,100000001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(c.result), c.expected);

    const String wide = String::FromDouble(1.0, 150);
    EXPECT_EQ(Utf8(wide), "1," + std::string(99, '0')) << "precision is capped at 99";
    // Among the longest texts the formatter can produce: a sign, 309 integer digits, the separator
    // and 99 decimals, 410 bytes together.
    EXPECT_EQ(Utf8(String::FromDouble(-1.7976931348623157e308, 99)).size(), 1 + 309 + 1 + 99u);
}

TEST(String, DoubleFormattingMatchesPrintf)
{
    // The formatter avoids printf (whose decimal point follows the host's locale) but must print the same.
    const double values[] = {
        0.0, 1.0, -2.5, 0.125, 3.14159265358979, 1e-7, 123456789.987654, 1e300, -4.9e-324,
        0.5, 1.5, 2.5,  1e15,  9.999999e-5};
    // A precision of -1 stands for none given. Precision 0 makes exact ties of 0.5, 1.5 and 2.5.
    // With 'g' and precision 3, 9.999999e-5 rounds up to 1.00e-4, which moves the exponent from -5
    // to -4 and so switches the output from exponent form to "0.0001"; the form must be chosen
    // after rounding.
    const int precisions[] = {-1, 0, 1, 3, 17};
    const char conversions[] = {'f', 'e', 'g', 'E', 'G'};
    for (const double value : values)
    {
        for (const int precision : precisions)
        {
            for (const char conversion : conversions)
            {
                const std::string format = precision < 0 ? std::string("%") + conversion
                                                         : "%." + std::to_string(precision) + conversion;
                // Large enough for the widest row: 1e300 with 17 decimals takes 301 digits, a
                // point and 17 more, 319 characters.
                char expected[1024];
                std::snprintf(expected, sizeof(expected), format.c_str(), value);
                EXPECT_EQ(Utf8(String::FromDouble(value, precision, conversion)), expected)
                    << format << ' ' << value;
            }
        }
    }
}

TEST(String, FromUtf16)
{
    struct Case
    {
        const char16_t* units;
        TextEncoding encoding;
        bool expectNull;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, TextEncoding::Utf8, true, ""},
        {u"", TextEncoding::Utf8, false, ""},
        {u"abc", TextEncoding::Utf8, false, "abc"},
        {u"h\u00E9llo", TextEncoding::Utf8, false, "h\xC3\xA9llo"},
        {u"\u20AC", TextEncoding::Utf8, false, "\xE2\x82\xAC"},
        {u"\U0001F600", TextEncoding::Utf8, false, "\xF0\x9F\x98\x80"},
        {u"a\xD800", TextEncoding::Utf8, true, ""},
        {u"\xDC00z", TextEncoding::Utf8, true, ""},
        {u"\xD800\xD800", TextEncoding::Utf8, true, ""},
        {u"h\u00E9\u20AC", TextEncoding::MacRoman, false, "h\x8E\xDB"},
        {u"\u00C4\u02C7\uF8FF", TextEncoding::MacRoman, false, "\x80\xFF\xF0"},
        {u"\u6F22", TextEncoding::MacRoman, true, ""},
        {u"\U0001F600", TextEncoding::MacRoman, true, ""},
        {u"\u00E9", static_cast<TextEncoding>(7), false, "\xC3\xA9"},
    };
    for (const Case& c : cases)
    {
        const String s(c.units, c.encoding);
        EXPECT_EQ(s.IsNull(), c.expectNull) << c.expected;
        EXPECT_EQ(Utf8(s), c.expected);
    }
}

TEST(String, Utf16UnitLimits)
{
    // 99,999 units go into a string, 100,000 do not; 100,000 come out of one, 100,001 do not.
    const std::u16string in(String::kMaxUtf16UnitsIn - 1, u'a');
    EXPECT_EQ(String(in.c_str(), TextEncoding::Utf8).Length(), String::kMaxUtf16UnitsIn - 1);
    const std::u16string tooLong(String::kMaxUtf16UnitsIn, u'a');
    // Text at the limit is refused as a whole and gives a null string; it is not shortened to fit.
    EXPECT_TRUE(String(tooLong.c_str(), TextEncoding::Utf8).IsNull());
    EXPECT_TRUE(String(tooLong.c_str(), TextEncoding::MacRoman).IsNull());

    const String out(std::string(String::kMaxUtf16UnitsOut, 'a'));
    const auto units = out.ToUtf16();
    ASSERT_NE(units, nullptr);
    // The array holds one unit more than the text, for the terminator.
    EXPECT_EQ(units[String::kMaxUtf16UnitsOut], 0);
    EXPECT_EQ(units[String::kMaxUtf16UnitsOut - 1], u'a');
    EXPECT_EQ(String(std::string(String::kMaxUtf16UnitsOut + 1, 'a')).ToUtf16(), nullptr);
    EXPECT_EQ(String(std::string(String::kMaxUtf16UnitsOut + 1, 'a')).ToUtf16(TextEncoding::MacRoman),
              nullptr);
    // Three bytes of UTF-8 per unit: the byte count alone does not decide.
    std::string threeByteUnits;
    // This makes 300,000 bytes for 100,000 units, so a limit applied to bytes would wrongly refuse
    // it.
    for (uint32_t i = 0; i < String::kMaxUtf16UnitsOut; ++i)
        threeByteUnits += "\xE2\x82\xAC";
    EXPECT_NE(String(threeByteUnits).ToUtf16(), nullptr);
}

TEST(String, ToUtf16)
{
    struct Case
    {
        std::string text;
        TextEncoding encoding;
        bool expectNull;
        std::u16string expected;
    };
    // Any malformed UTF-8 gives nullptr: stray or missing continuation bytes, overlong forms such
    // as C0 80 for U+0000, an encoded surrogate (ED A0 80 would be U+D800) and values above
    // U+10FFFF (F4 90 80 80 would be U+110000). A byte order mark is kept as U+FEFF. Some literals
    // are split before "a" because a \x escape would otherwise take that letter as a further hex
    // digit.
    const Case cases[] = {
        {"", TextEncoding::Utf8, false, u""},
        {"h\xC3\xA9", TextEncoding::Utf8, false, u"h\u00E9"},
        {"\xF0\x9F\x98\x80", TextEncoding::Utf8, false, u"\U0001F600"},
        {"\xEF\xBB\xBF"
         "a",
         TextEncoding::Utf8, false, u"\uFEFFa"},
        {"\xC3", TextEncoding::Utf8, true, u""},
        {"\x80", TextEncoding::Utf8, true, u""},
        {"\xC0\x80", TextEncoding::Utf8, true, u""},
        {"\xC1\xBF", TextEncoding::Utf8, true, u""},
        {"\xE0\x80\xAF", TextEncoding::Utf8, true, u""},
        {"\xED\xA0\x80", TextEncoding::Utf8, true, u""},
        {"\xF4\x90\x80\x80", TextEncoding::Utf8, true, u""},
        {"\xF0\x9F\x98", TextEncoding::Utf8, true, u""},
        {"\xFF", TextEncoding::Utf8, true, u""},
        {"\xE2\x82"
         "a",
         TextEncoding::Utf8, true, u""},
        {"h\x8E\xDB", TextEncoding::MacRoman, false, u"h\u00E9\u20AC"},
        {"\xA5\xCA\xF5", TextEncoding::MacRoman, false, u"\u2022\u00A0\u0131"},
    };
    for (const Case& c : cases)
    {
        const auto units = String(c.text).ToUtf16(c.encoding);
        ASSERT_EQ(units == nullptr, c.expectNull) << c.text;
        if (units)
        {
            EXPECT_EQ(std::u16string(units.get()), c.expected) << c.text;
        }
    }

    // A null string converts to an array holding just the terminator, so nullptr from ToUtf16
    // signals a failed conversion and not a null source.
    const auto fromNull = String().ToUtf16();
    ASSERT_NE(fromNull, nullptr);
    EXPECT_EQ(fromNull[0], 0);
}

TEST(String, MacRomanRoundTripsEveryByte)
{
    std::string all;
    // Starts at 1 because a zero unit would end the text on the way back: the constructor from
    // UTF-16 takes no length and reads up to the terminator.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const auto units = String(all).ToUtf16(TextEncoding::MacRoman);
    ASSERT_NE(units, nullptr);
    std::u16string distinct(units.get());
    // One unit for each byte; fewer would mean that some byte decoded to the terminator.
    ASSERT_EQ(distinct.size(), 255u);
    EXPECT_EQ(Utf8(String(units.get(), TextEncoding::MacRoman)), all);
    // Every byte decodes to a different character.
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::adjacent_find(distinct.begin(), distinct.end()), distinct.end());
}

TEST(String, JuceStrings)
{
    const juce::String juceText = juce::String::fromUTF8("gr\xC3\xBC\xC3\x9F");
    const String fromJuce(juceText);
    EXPECT_EQ(Utf8(fromJuce), "gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(fromJuce.ToJuceString(), juceText);

    String assigned("old");
    assigned = juce::String("new");
    EXPECT_EQ(Utf8(assigned), "new");
    EXPECT_TRUE(String().ToJuceString().isEmpty());
}

TEST(String, JuceStringsNeverReceiveMalformedUtf8)
{
    // Every byte that begins no well-formed sequence becomes U+FFFD; well-formed text passes unchanged.
    const struct
    {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"\xC9tude", "\xEF\xBF\xBDtude"},
        {"/x/..\xAF", "/x/..\xEF\xBF\xBD"},
        {"a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},                               // truncated
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                 // overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                 // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // above U+10FFFF
        {"gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB9", "gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB9"},
    };
    for (const auto& c : cases)
    {
        // Where ToUtf16 refuses malformed text, this conversion repairs it. Replacement goes byte
        // by byte, not once per broken sequence: the truncated E2 82 gives two U+FFFD and F4 90 80
        // 80 gives four. A good byte after a bad one survives, so C9 followed by "tude" loses only
        // the C9.
        const juce::String converted = String(c.bytes).ToJuceString();
        EXPECT_EQ(std::string(converted.toRawUTF8()), c.expected) << c.bytes;
        EXPECT_TRUE(
            juce::CharPointer_UTF8::isValidString(converted.toRawUTF8(), converted.getNumBytesAsUTF8()));
    }
}

TEST(String, EqualTextsHashAlike)
{
    const std::hash<String> hash;
    // Null and empty read as the same text, so they must land in the same hash bucket although
    // IsNull tells them apart.
    EXPECT_EQ(hash(String()), hash(String("")));
    // The two strings are built separately, so the hash has to come from the bytes and not from
    // the address of the buffer.
    EXPECT_EQ(hash(String("abc")), hash(String(std::string("abc"))));
}

TEST(String, SharedBufferSurvivesCopiesOnManyThreads)
{
    const String shared("shared between threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&shared]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    // Each round adds two holders and drops both again, one through the assignment
                    // below and one at the end of the scope, so increments and decrements from
                    // four threads interleave on one count.
                    String copy = shared;
                    String again = copy;
                    copy = String();
                    ASSERT_EQ(again.Length(), 22u);
                }
            });
    }
    // All threads must be joined before the vector goes out of scope, since destroying a joinable
    // std::thread ends the program, and before the buffer is examined below.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(Utf8(shared), "shared between threads");
    String sole = shared;
    // There are two holders here, so this write must copy. Had the threads left the count too low,
    // the string would look solely owned and the write would change the shared text in place.
    sole.SetCharAt(0, 'S');
    EXPECT_EQ(Utf8(shared), "shared between threads") << "the count fell back to the true number of holders";
}
