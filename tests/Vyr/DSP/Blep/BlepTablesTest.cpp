// The correction tables: their landmarks and the impulse's frequency response. The tables come from
// tools/BlepTables/GenerateBlepTables.cpp; a new design must keep these.
#include "Vyr/DSP/Blep/BlepTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
using vyr::kBlepImpulseTable;
using vyr::kBlepRampTable;
using vyr::kBlepStepTable;

/** Magnitude of the impulse at `frequency` (fraction of the sample rate) over its DC magnitude, in dB. */
double ResponseDb(double frequency)
{
    std::complex<double> sum;
    double dc = 0.0;
    for (std::size_t i = 0; i < kBlepImpulseTable.size(); ++i)
    {
        const double angle = -2.0 * M_PI * frequency * static_cast<double>(i) / vyr::kBlepPhases;
        sum += kBlepImpulseTable[i] * std::complex<double>(std::cos(angle), std::sin(angle));
        dc += kBlepImpulseTable[i];
    }
    return 20.0 * std::log10(std::abs(sum) / dc);
}

TEST(BlepTables, StepRisesFromAlmostZeroOvershootsAndEndsAtExactlyOne)
{
    EXPECT_NEAR(kBlepStepTable[0], 0.0, 2e-5);
    // Where the naive step lies (two samples after the event) the band-limited one is just over a third up,
    // and one sample later it has passed 1.
    EXPECT_NEAR(kBlepStepTable[128], 0.372, 0.02);
    EXPECT_NEAR(kBlepStepTable[192], 1.010, 0.015);
    const auto peak = std::max_element(kBlepStepTable.begin(), kBlepStepTable.end());
    EXPECT_NEAR(*peak, 1.1998, 0.002);
    EXPECT_NEAR(static_cast<double>(peak - kBlepStepTable.begin()), 235.0, 2.0);
    for (std::size_t i = vyr::kBlepTableSize - vyr::kBlepPhases; i < vyr::kBlepTableSize; ++i)
        EXPECT_EQ(kBlepStepTable[i], 1.0) << i;
}

TEST(BlepTables, RampIsTheStepsRunningSum)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < vyr::kBlepTableSize; ++i)
    {
        sum += kBlepStepTable[i];
        ASSERT_NEAR(kBlepRampTable[i], sum, 1e-6 * std::max(1.0, sum)) << i;
    }
    // The step's centre lies about two samples after the event, where the naive step falls.
    EXPECT_NEAR(kBlepRampTable[128], 11.46, 1.0);
    EXPECT_NEAR(kBlepRampTable[2048], 1921.0, 0.5);
    EXPECT_NEAR(kBlepRampTable[2111] - kBlepRampTable[2048], 63.0, 1e-6);
    EXPECT_NEAR(kBlepRampTable[2111], 1984.0, 0.5);
}

TEST(BlepTables, ImpulsePeaksAtOneAndEndsAfterThirtyTwoSamples)
{
    EXPECT_NEAR(kBlepImpulseTable[0], 0.0, 2e-3);
    const auto peak = std::max_element(kBlepImpulseTable.begin(), kBlepImpulseTable.end());
    EXPECT_DOUBLE_EQ(*peak, 1.0);
    EXPECT_NEAR(static_cast<double>(peak - kBlepImpulseTable.begin()), 160.0, 1.0);
    for (std::size_t i = 2048; i < vyr::kBlepTableSize; ++i)
        EXPECT_EQ(kBlepImpulseTable[i], 0.0) << i;
}

TEST(BlepTables, ImpulseResponseIsFlatThenSteeplyDown)
{
    for (int step = 0; step <= 35; ++step)
        EXPECT_NEAR(ResponseDb(step * 0.01), 0.0, 0.1) << step * 0.01;
    EXPECT_NEAR(ResponseDb(0.387), -3.0, 0.3);
    EXPECT_NEAR(ResponseDb(0.40), -6.0, 0.3);
    for (int step = 0; 0.46 + step * 0.005 <= 2.0; ++step)
        EXPECT_LT(ResponseDb(0.46 + step * 0.005), -56.0) << 0.46 + step * 0.005;
}
} // namespace
