/*
 * Checks how String turns text into int, unsigned, double and float, including signs, digits and
 * decimal marks from outside ASCII. Each table row gives the text, whether parsing should succeed
 * and the expected value, which is zero on failure. The later tests cover the parts that parsing
 * real numbers builds on: the user's decimal separator, which is shared state set for a scope, and
 * LocaliseDecimalPoint, which brings the text into plain ASCII form. The last test changes the
 * process environment and puts it back.
 */
#include "Vyr/Utils/String.h"
#include "Vyr/Utils/StringTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

using vyr::String;

namespace
{
using vyr::test::DecimalSeparatorScope;
// Characters that Asian input methods and word processors type in numbers.
#define MINUS_SIGN "\xE2\x88\x92"       // U+2212
// These are macros and not constants so that they join with neighbouring literals, as in
// MINUS_SIGN "5".
#define FULL_WIDTH_MINUS "\xEF\xBC\x8D" // U+FF0D
#define FULL_WIDTH_STOP "\xEF\xBC\x8E"  // U+FF0E
#define IDEOGRAPHIC_STOP "\xE3\x80\x82" // U+3002
#define FULL_WIDTH_ONE "\xEF\xBC\x91"   // U+FF11
#define FULL_WIDTH_FIVE "\xEF\xBC\x95"  // U+FF15
} // namespace

TEST(StringParsing, Integers)
{
    struct Case
    {
        String text;
        int radix;
        bool ok;
        int32_t expected;
    };
    // White space around the number is allowed, inside it is not. Values one past either limit
    // fail instead of wrapping or being clamped, and a radix outside 2 to 36 fails as well. The
    // last text is written as two literals because the 5 would otherwise be read as part of the
    // hex escape.
    const Case cases[] = {
        {" -42 ", 10, true, -42},
        {MINUS_SIGN "5", 10, true, -5},
        {FULL_WIDTH_MINUS FULL_WIDTH_ONE FULL_WIDTH_FIVE, 10, true, -15},
        {"+7", 10, true, 7},
        {"2147483647", 10, true, INT_MAX},
        {"2147483648", 10, false, 0},
        {"-2147483648", 10, true, INT_MIN},
        {"-2147483649", 10, false, 0},
        {"99999999999999999999", 10, false, 0},
        {"ff", 16, true, 255},
        {"FF", 16, true, 255},
        {"7fffffff", 16, true, INT_MAX},
        {"z", 36, true, 35},
        {"101", 2, true, 5},
        {"8", 8, false, 0},
        {"12a", 10, false, 0},
        {"1 2", 10, false, 0},
        {"0x10", 10, false, 0},
        {"+", 10, false, 0},
        {"-", 10, false, 0},
        {"--1", 10, false, 0},
        {"", 10, false, 0},
        {String(), 10, false, 0},
        {"   ", 10, false, 0},
        {"1,000", 10, false, 0},
        {"1.5", 10, false, 0},
        {"5", 1, false, 0},
        {"5", 37, false, 0},
        {"\xFF"
         "5",
         10, false, 0},
    };
    for (const Case& c : cases)
    {
        // Starts as the opposite of the expected flag, so a call that leaves it unwritten is
        // noticed.
        bool ok = !c.ok;
        EXPECT_EQ(c.text.ToInt(&ok, c.radix), c.expected) << c.text.CStr() << " radix " << c.radix;
        EXPECT_EQ(ok, c.ok) << c.text.CStr() << " radix " << c.radix;
    }
    EXPECT_EQ(String("12").ToInt(), 12) << "the success flag is optional";
}

TEST(StringParsing, UnsignedIntegers)
{
    struct Case
    {
        const char* text;
        int radix;
        bool ok;
        uint32_t expected;
    };
    // A minus sign is refused, so "-1" does not wrap to 4294967295. Hex 100000000 is 4294967296,
    // one past the maximum.
    const Case cases[] = {
        {"4294967295", 10, true, UINT32_MAX},
        {"4294967296", 10, false, 0},
        {"+5", 10, true, 5},
        {"-1", 10, false, 0},
        {"FFFFFFFF", 16, true, UINT32_MAX},
        {"100000000", 16, false, 0},
        {" 12\t", 10, true, 12},
    };
    for (const Case& c : cases)
    {
        bool ok = !c.ok;
        EXPECT_EQ(String(c.text).ToUInt(&ok, c.radix), c.expected) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(StringParsing, Doubles)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        String text;
        bool ok;
        double expected;
    };
    // A comma is a decimal mark, not a thousands separator, so "1,000" is 1.0. Hex floats take it
    // too: "0X1,8P1" is 1.5 times 2, that is 3. Overflow gives infinity and underflow zero, both
    // reported as success, unlike the integer overflows above.
    const Case cases[] = {
        {"2.5", true, 2.5},
        {"2,5", true, 2.5},
        {FULL_WIDTH_ONE FULL_WIDTH_STOP FULL_WIDTH_FIVE, true, 1.5},
        {"1" IDEOGRAPHIC_STOP "5", true, 1.5},
        {MINUS_SIGN "2.5", true, -2.5},
        {"1,000", true, 1.0},
        {"1e3", true, 1000.0},
        {"1E-2", true, 0.01},
        {" +4.25 ", true, 4.25},
        {"-.5", true, -0.5},
        {"5.", true, 5.0},
        {"-0x1p3", true, -8.0},
        {"0X1,8P1", true, 3.0},
        {"inf", true, inf},
        {"-Infinity", true, -inf},
        {"1e400", true, inf},
        {"-1e400", true, -inf},
        {"0.00001e-400", true, 0.0},
        {"1e-310", true, 1e-310},
        {"2.5x", false, 0.0},
        {"1e", false, 0.0},
        {"1.2.3", false, 0.0},
        {".", false, 0.0},
        {"+-1", false, 0.0},
        {"0x", false, 0.0},
        {"0xinf", false, 0.0},
        {"   ", false, 0.0},
        {"", false, 0.0},
        {String(), false, 0.0},
        {"1 000", false, 0.0},
        {"\xFF"
         "1",
         false, 0.0},
    };
    for (const Case& c : cases)
    {
        bool ok = !c.ok;
        EXPECT_EQ(c.text.ToDouble(&ok), c.expected) << c.text.CStr();
        EXPECT_EQ(ok, c.ok) << c.text.CStr();
    }
    bool ok = false;
    // NaN is unequal to itself and would fail in the table.
    EXPECT_TRUE(std::isnan(String("nan").ToDouble(&ok)));
    EXPECT_TRUE(ok);
    // Negative zero equals zero, so only the sign bit can show that the minus was kept.
    EXPECT_TRUE(std::signbit(String("-0").ToDouble()));
}

TEST(StringParsing, FloatsAreNarrowedDoubles)
{
    // 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 16777216. 1e-40 lies below
    // the normal float range.
    const char* texts[] = {"0.1", "3,14159", "1e-40", "16777217"};
    for (const char* text : texts)
    {
        bool ok = false;
        EXPECT_EQ(String(text).ToFloat(&ok), static_cast<float>(String(text).ToDouble())) << text;
        EXPECT_TRUE(ok);
    }
    bool ok = true;
    EXPECT_EQ(String("x").ToFloat(&ok), 0.0f);
    EXPECT_FALSE(ok);
}

TEST(StringParsing, UserSeparatorIsAcceptedAndRoundTrips)
{
    {
        // The apostrophe is accepted in addition to point and comma. When the block ends, the
        // scope restores the old separator, and "2'5" is refused again below.
        const DecimalSeparatorScope apostrophe('\'');
        EXPECT_EQ(String("2'5").ToDouble(), 2.5);
        EXPECT_EQ(String("2.5").ToDouble(), 2.5);
        EXPECT_EQ(String("2,5").ToDouble(), 2.5);
    }
    bool ok = true;
    String("2'5").ToDouble(&ok);
    EXPECT_FALSE(ok);

    const DecimalSeparatorScope comma(',');
    const double values[] = {0.0, -1.25, 3.141592653589793, 1e-5, 123456.789};
    // 17 significant digits are enough to restore a double exactly, and 9 a float, so exact
    // equality can be asked for.
    for (const double value : values)
        EXPECT_EQ(String::FromDouble(value, 17, 'g').ToDouble(), value);
    EXPECT_EQ(String::FromFloat(0.3f, 9, 'g').ToFloat(), 0.3f);
}

TEST(StringParsing, LocalisedTextIsTrimmedAndAscii)
{
    EXPECT_EQ(std::string(String(" 1,5\t").LocaliseDecimalPoint().View()), "1.5");
    // The x stays: this step rewrites characters and leaves it to the parser to reject the text.
    EXPECT_EQ(std::string(String(MINUS_SIGN FULL_WIDTH_ONE "x").LocaliseDecimalPoint().View()), "-1x");
    EXPECT_TRUE(String().LocaliseDecimalPoint().IsNull());
    EXPECT_TRUE(String("\xC3").LocaliseDecimalPoint().IsNull()) << "undecodable text is no number";

    // Too long for the UTF-16 step: refused rather than cut.
    const String longNonAscii(std::string(String::kMaxUtf16UnitsOut, '1') + MINUS_SIGN);
    // The minus sign is one UTF-16 unit, so the text comes to one unit more than
    // kMaxUtf16UnitsOut.
    bool ok = true;
    EXPECT_EQ(longNonAscii.ToDouble(&ok), 0.0);
    EXPECT_FALSE(ok);
    // Long ASCII texts do not take the UTF-16 step.
    EXPECT_EQ(String(std::string(200000, '0') + "1").ToInt(), 1);
}

TEST(StringParsing, EnvironmentDecimalSeparator)
{
    const char* saved = std::getenv("LC_ALL");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string savedValue = saved ? saved : "";
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(String::DecimalSeparatorFromEnvironment(), '.');
    // A locale name that does not exist falls back to the point.
    setenv("LC_ALL", "no_SUCH.locale", 1);
    EXPECT_EQ(String::DecimalSeparatorFromEnvironment(), '.');
    if (saved)
        setenv("LC_ALL", savedValue.c_str(), 1);
    else
        unsetenv("LC_ALL");
    EXPECT_EQ(String::UserDecimalSeparator(), '.') << "reading the environment does not set the separator";
}

#undef MINUS_SIGN
#undef FULL_WIDTH_MINUS
#undef FULL_WIDTH_STOP
#undef IDEOGRAPHIC_STOP
#undef FULL_WIDTH_ONE
#undef FULL_WIDTH_FIVE
