// Mip-map construction: level sizes and guards, band limits across the levels, stretched sources, DC.
#include "Vyr/Oscillators/Wavetable/MipMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vyr::MipMap;

// One cycle of `length` samples that holds `harmonic` whole periods, so its ends join without a
// step. Sine(2048, 300) has a period of about 6.8 samples.
std::vector<float> Sine(int length, int harmonic = 1, float amplitude = 1.0f)
{
    std::vector<float> cycle(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        cycle[static_cast<std::size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * M_PI * harmonic * i / length));
    return cycle;
}

// Skips the guards and looks at one whole cycle: a level holds n + 4 samples, of which indices 1
// to n are read. Adding 3 to the index, rather than subtracting it from the unsigned size, avoids
// a wrap on a very short level.
float PeakOf(const MipMap::Level& level)
{
    float peak = 0.0f;
    for (std::size_t i = 1; i + 3 < level.size(); ++i)
        peak = std::max(peak, std::abs(level[i]));
    return peak;
}

TEST(MipMap, LevelSizesCarryTheirGuards)
{
    struct Case
    {
        int sourceLength;
        std::uint32_t cycleLength;
        std::uint32_t levels;
    };
    // Source lengths are stretched to a power of two of at least 2048: 600 and even 1 become 2048,
    // and 3000 becomes 4096. The number of levels is the base-2 logarithm of that length, 11 or
    // 12.
    for (const Case& c : {Case{2048, 2048, 11}, Case{600, 2048, 11}, Case{3000, 4096, 12}, Case{1, 2048, 11}})
    {
        MipMap table;
        const std::vector<float> source = Sine(c.sourceLength);
        table.AddFrame(source.data(), c.sourceLength, false);
        table.AddFrame(source.data(), c.sourceLength, true);
        table.AddGuardSamples();
        ASSERT_EQ(table.GetNumFrames(), 2u);
        ASSERT_EQ(table.GetNumLevels(), c.levels) << c.sourceLength;
        EXPECT_DOUBLE_EQ(table.GetInverseCycleLength(), 1.0 / c.cycleLength);
        for (std::uint32_t f = 0; f < 2; ++f)
            for (std::uint32_t L = 0; L < c.levels; ++L)
            {
                const MipMap::Level& level = table.GetLevel(L, f);
                // Each level halves the one before. A cycle of 2048 starts at 32768 samples and
                // ends at 32 on level 10; one of 4096 starts at 65536 and also ends at 32 on level
                // 11.
                const std::size_t n = (16u * c.cycleLength) >> L;
                ASSERT_EQ(level.size(), n + 4);
                // One guard in front and three behind let four neighbours, k to k + 3, be read for
                // k from 0 to n without wrapping the index.
                EXPECT_EQ(level[0], level[n]);
                for (std::size_t k = 1; k <= 3; ++k)
                    EXPECT_EQ(level[n + k], level[k]);
            }
    }
}

TEST(MipMap, PureSineKeepsItsAmplitudeUntilTheLastLevel)
{
    MipMap table;
    const std::vector<float> sine = Sine(2048);
    table.AddFrame(sine.data(), 2048, false);
    table.AddGuardSamples();
    // Level L keeps harmonics below 1024 >> L. Level 9 keeps those below 2, so the fundamental
    // survives, while level 10 keeps those below 1 and leaves just the constant part, which a sine
    // lacks.
    for (std::uint32_t L = 0; L < 10; ++L)
        EXPECT_NEAR(PeakOf(table.GetLevel(L, 0)), 1.0f, 2e-3f) << "level " << L;
    EXPECT_LT(PeakOf(table.GetLevel(10, 0)), 1e-5f);
    // Level 0 is the cycle sampled sixteen times as densely.
    const MipMap::Level& top = table.GetLevel(0, 0);
    // The added 1 steps over the front guard: source sample 97 is found at index 1553.
    for (std::size_t i = 0; i < 2048; i += 97)
        EXPECT_NEAR(top[16 * i + 1], sine[i], 1e-4f);
}

TEST(MipMap, HarmonicsAboveALevelsBandAreRemoved)
{
    // Harmonic 300 fits levels 0 and 1 (below 1024 and 512), not level 2 (below 256).
    MipMap table;
    const std::vector<float> cycle = Sine(2048, 300, 0.5f);
    table.AddFrame(cycle.data(), 2048, false);
    table.AddGuardSamples();
    EXPECT_NEAR(PeakOf(table.GetLevel(1, 0)), 0.5f, 2e-3f);
    EXPECT_LT(PeakOf(table.GetLevel(2, 0)), 1e-4f);
}

TEST(MipMap, ConstantCycleIsTheSameConstantInEveryLevel)
{
    MipMap table;
    const std::vector<float> dc(2048, 0.375f);
    table.AddFrame(dc.data(), 2048, false);
    table.AddGuardSamples();
    // A constant is harmonic 0, which lies inside the band of even the last level. The loop reads
    // the guards too, so they must hold the same value.
    for (std::uint32_t L = 0; L < table.GetNumLevels(); ++L)
        for (const float value : table.GetLevel(L, 0))
            ASSERT_NEAR(value, 0.375f, 1e-5f) << "level " << L;
}

TEST(MipMap, AddFrameWithoutAppendLeavesOneFrame)
{
    MipMap table;
    const std::vector<float> sine = Sine(2048);
    // Appending to an empty table is allowed, and these calls leave three frames for the next one
    // to discard.
    for (int i = 0; i < 3; ++i)
        table.AddFrame(sine.data(), 2048, true);
    table.AddFrame(sine.data(), 2048, false);
    EXPECT_EQ(table.GetNumFrames(), 1u);
    // A frame of no samples adds nothing.
    table.AddFrame(sine.data(), 0, false);
    // The call without append still clears the table before it finds nothing to add, so the count
    // drops from 1 to 0.
    EXPECT_EQ(table.GetNumFrames(), 0u);
}

TEST(ResampleCycle, StretchesPeriodicallyAndLeavesEqualLengths)
{
    std::vector<float> cycle = Sine(600);
    const std::vector<float> original = cycle;
    vyr::ResampleCycle(cycle, 600);
    // Compared exactly, not within a tolerance: an equal length must leave the samples untouched.
    EXPECT_EQ(cycle, original);
    vyr::ResampleCycle(cycle, 2048);
    ASSERT_EQ(cycle.size(), 2048u);
    const std::vector<float> expected = Sine(2048);
    // The last output sample falls at source position 599.7, between the final sample and the
    // first one of the next period. It matches only if the stretch wraps round.
    for (std::size_t i = 0; i < cycle.size(); ++i)
        ASSERT_NEAR(cycle[i], expected[i], 1e-4f) << i;
}
} // namespace
