// Note divisions: the five rows, their fallbacks, and names and parsing as inverses.
#include "Vyr/StepSequencer/NoteDivision.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Indices 5, 7, 1000 and -1 lie outside the five rows and must give the same value and name as
// index 2, so a damaged or unset index still plays sixteenths.
TEST(NoteDivisionTest, TableAndFallbacks)
{
    struct Row
    {
        int index;
        double value;
        const char* name;
    };
    const Row rows[] = {{0, 8.0, "8"},    {1, 12.0, "8T"},    {2, 16.0, "16"},
                        {3, 24.0, "16T"}, {4, 32.0, "32"},    {5, 16.0, "16"},
                        {-1, 16.0, "16"}, {1000, 16.0, "16"}, {7, 16.0, "16"}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(vyr::NoteDivisionValue(row.index), row.value) << row.index;
        EXPECT_STREQ(vyr::NoteDivisionName(row.index), row.name) << row.index;
    }
}

TEST(NoteDivisionTest, ParseIsExactAndFallsBackToSixteenths)
{
    // Matching covers the whole text and its case: "16t" gives 2, not the 3 of "16T", and "8T" is
    // not cut short to "8".
    const std::pair<const char*, int> cases[] = {{"32", 4}, {"16t", 2}, {" 16", 2},
                                                 {"", 2},   {"8T", 1},  {"8", 0}};
    for (const auto& [text, index] : cases)
        EXPECT_EQ(vyr::ParseNoteDivision(vyr::String(text)), index) << text;
    EXPECT_EQ(vyr::ParseNoteDivision(vyr::String()), 2);
}

TEST(NoteDivisionTest, NameAndParseAreInverse)
{
    for (int index = 0; index <= 4; ++index)
    {
        // The name goes through the parser and must return the index it came from, so two rows may
        // not share a name.
        const int parsed = vyr::ParseNoteDivision(vyr::String(vyr::NoteDivisionName(index)));
        EXPECT_EQ(parsed, index);
        EXPECT_EQ(vyr::NoteDivisionValue(parsed), vyr::NoteDivisionValue(index));
    }
}
} // namespace
