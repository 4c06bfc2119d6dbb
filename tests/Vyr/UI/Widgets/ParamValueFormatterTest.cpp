// The default texts and parsing every parameter widget starts from.
#include "Vyr/UI/Widgets/ParamValueFormatter.h"

#include <gtest/gtest.h>

namespace vyr
{
namespace
{
TEST(ParamValueFormatterTest, BoolTextsParseAsWholeNumbers)
{
    ParamValueFormatter formatter;
    struct Case
    {
        const char* text;
        bool ok;
        bool value;
    };
    for (const Case& c : {Case{"7", true, true}, Case{"1", true, true}, Case{"0", true, false},
                          Case{"true", false, false}, Case{"", false, false}})
    {
        bool value = !c.value;
        EXPECT_EQ(formatter.TextToValue(nullptr, String(c.text), value), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    EXPECT_EQ(formatter.ValueToText(nullptr, true), String("true"));
    EXPECT_EQ(formatter.ValueToText(nullptr, false), String("false"));
}

TEST(ParamValueFormatterTest, NumbersAndStrings)
{
    ParamValueFormatter formatter;
    int whole = 0;
    EXPECT_TRUE(formatter.TextToValue(nullptr, String("-12"), whole));
    EXPECT_EQ(whole, -12);
    EXPECT_FALSE(formatter.TextToValue(nullptr, String("twelve"), whole));
    float real = 0.0f;
    EXPECT_TRUE(formatter.TextToValue(nullptr, String("0.25"), real));
    EXPECT_FLOAT_EQ(real, 0.25f);
    EXPECT_EQ(formatter.ValueToText(nullptr, 42), String("42"));
    String text;
    EXPECT_TRUE(formatter.TextToValue(nullptr, String(" any text "), text));
    EXPECT_EQ(text, String(" any text "));
    EXPECT_EQ(formatter.ValueToText(nullptr, String("same")), String("same"));
}

TEST(ParamValueFormatterTest, TheBaseValidatorChangesNothing)
{
    ParamValueValidator validator;
    float real = 0.5f;
    int whole = 3;
    bool flag = true;
    EXPECT_FALSE(validator.Validate(nullptr, real));
    EXPECT_FALSE(validator.Validate(nullptr, whole));
    EXPECT_FALSE(validator.Validate(nullptr, flag));
    EXPECT_EQ(real, 0.5f);
    EXPECT_EQ(whole, 3);
    EXPECT_TRUE(flag);
}
} // namespace
} // namespace vyr
