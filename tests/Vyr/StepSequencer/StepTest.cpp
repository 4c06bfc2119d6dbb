// The step record and the attribute vocabulary the step-sequencer modulation source reads.
#include "Vyr/StepSequencer/Step.h"
#include "Vyr/StepSequencer/StepAttributes.h"

#include <gtest/gtest.h>

using vyr::stepseq::Step;

// Each row is run through the three lookups in turn: name to index, index to range, index to
// default. Semi and Pitch share index 6, so both names lead to the same range.
TEST(StepTest, AttributesByNameRangeAndDefault)
{
    struct Case
    {
        const char* name;
        int index;
        double min;
        double max;
        double fallback;
    };
    // The row for lower-case "pitch" pins the fallback: names are case-sensitive, and an unknown
    // one yields index 0, which is also State.
    const Case cases[] = {
        {"State", 0, 0, 1, 1},      {"NumFillEvents", 1, 1, 10, 1}, {"TimeShift", 2, -1, 1, 0},
        {"Velocity", 3, 0, 1, 0},   {"Length", 4, 0, 1, 1},         {"Pan", 5, -1, 1, 0},
        {"Semi", 6, -12, 12, 0},    {"Pitch", 6, -12, 12, 0},       {"Fine", 7, -100, 100, 0},
        {"CutoffMod", 8, -1, 1, 0}, {"ResonanceMod", 9, -1, 1, 0},  {"DecayMod", 10, -1, 1, 0},
        {"pitch", 0, 0, 1, 1},      {"", 0, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vyr::stepseq::StepAttributeIndex(c.name), c.index);
        EXPECT_EQ(vyr::stepseq::StepAttributeRange(c.index), std::make_pair(c.min, c.max));
        EXPECT_EQ(vyr::stepseq::StepAttributeDefault(c.index), c.fallback);
    }
    // One past the last index in the table, the range comes back with its minimum above its
    // maximum.
    EXPECT_EQ(vyr::stepseq::StepAttributeRange(11), std::make_pair(1.0, 0.0));
}

TEST(StepTest, FillsAreReadClampedToTheLastAndGrowFromIt)
{
    Step step(true, 3, 2, 0.5, -0.25, 20.0, 0.0);
    // With two fills, index 1 is the last, so the reads at fills 5 and 9 both clamp to it and give
    // 7.
    step.SetFillAttribute(6, 1, 7.0);
    EXPECT_EQ(step.GetAttribute(6, 5), 7.0) << "a fill past the last reads the last";
    EXPECT_EQ(step.GetSemi(9), 7);
    EXPECT_EQ(step.GetAttribute(0, 0), 1.0);
    EXPECT_EQ(step.GetAttribute(1, 0), 2.0);
    EXPECT_EQ(step.GetAttribute(11, 0), 0.0);

    Step grown;
    // Set while the step still has one fill; after growing to four, every fill reads this 0.8.
    grown.SetAttribute(3, 0.8);
    grown.SetNumFillEvents(4);
    for (std::uint32_t fill = 0; fill < 4; ++fill)
        EXPECT_EQ(grown.GetVelocity(fill), 0.8);
    grown.SetNumFillEvents(2);
    EXPECT_EQ(grown.GetNumFillEvents(), 2u);
    grown.SetNumFillEvents(0);
    EXPECT_EQ(grown.GetNumFillEvents(), 1u) << "a step keeps one fill";
    grown.SetNumFillEvents(20);
    EXPECT_EQ(grown.GetNumFillEvents(), Step::kMaxFills);
}

TEST(StepTest, TheDefaultStepIsOffWithOneFill)
{
    Step step;
    EXPECT_TRUE(step.IsDefault());
    EXPECT_EQ(step.GetLength(0), 1.0);
    step.SetAttribute(10, 0.1);
    EXPECT_FALSE(step.IsDefault()) << "DecayMod alone makes it differ";
    step.Reset();
    EXPECT_TRUE(step.IsDefault());
}
