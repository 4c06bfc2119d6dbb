#include "Vyr/Engine/Parameters/TempoDivision.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace vyr;

TEST(TempoDivisionTest, LengthsFallStrictly)
{
    for (int32_t i = 1; i < kTempoDivisionCount; ++i)
        EXPECT_LT(TempoDivisionBeats[i], TempoDivisionBeats[i - 1]) << "division " << i;
    EXPECT_EQ(TempoDivisionBeats[21], 0.33333334f);
}

TEST(TempoDivisionTest, NamesOutsideTheTableAreEmpty)
{
    EXPECT_EQ(TempoDivisionName(30), "");
    EXPECT_EQ(TempoDivisionName(-1), "");
    EXPECT_EQ(TempoDivisionName(0), "32x");
    EXPECT_EQ(TempoDivisionName(29), "1/64 tri");
}

TEST(TempoDivisionTest, FromBeatsToleratesRounding)
{
    EXPECT_EQ(TempoDivisionFromBeats(200.0f), 0);
    EXPECT_EQ(TempoDivisionFromBeats(0.01f), 29);
    EXPECT_EQ(TempoDivisionFromBeats(0.0624f), 28);
    EXPECT_EQ(TempoDivisionFromBeats(0.99f), 17);
    EXPECT_EQ(TempoDivisionFromBeats(0.99995f), 16);
    EXPECT_EQ(TempoDivisionFromBeats(-1.0f), 29);
    EXPECT_EQ(TempoDivisionFromBeats(std::nanf("")), 29);
}

TEST(TempoDivisionTest, FromTextMatchesWholeNamesExactly)
{
    bool found = false;
    EXPECT_EQ(TempoDivisionFromText(String("1/8 dot"), &found), 17);
    EXPECT_TRUE(found);
    for (const char* text : {"1/5", "1/8 DOT", " 1/8 dot", "1/8 do", "", "32X"})
    {
        found = true;
        const int32_t index = TempoDivisionFromText(String(text), &found);
        EXPECT_EQ(index, 30) << text;
        EXPECT_FALSE(found) << text;
    }
    EXPECT_EQ(TempoDivisionFromText(String()), 30);
}
} // namespace
