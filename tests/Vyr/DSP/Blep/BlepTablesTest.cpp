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
    EXPECT_NEAR(kBlepStepTable[0], 0.0, 1e-5);
    const auto peak = std::max_element(kBlepStepTable.begin(), kBlepStepTable.end());
    EXPECT_NEAR(*peak, 1.1998, 0.01);
    EXPECT_NEAR(static_cast<double>(peak - kBlepStepTable.begin()), 235.0, 24.0);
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
    EXPECT_NEAR(kBlepRampTable[2048], 1921.0, 20.0);
    EXPECT_GT(kBlepRampTable[128], 3.0);
    EXPECT_LT(kBlepRampTable[128], 15.0);
    EXPECT_NEAR(kBlepRampTable[2111] - kBlepRampTable[2048], 63.0, 1e-6);
}

TEST(BlepTables, ImpulsePeaksAtOneAndEndsAfterThirtyTwoSamples)
{
    const auto peak = std::max_element(kBlepImpulseTable.begin(), kBlepImpulseTable.end());
    EXPECT_DOUBLE_EQ(*peak, 1.0);
    EXPECT_NEAR(static_cast<double>(peak - kBlepImpulseTable.begin()), 160.0, 24.0);
    for (std::size_t i = 2048; i < vyr::kBlepTableSize; ++i)
        EXPECT_EQ(kBlepImpulseTable[i], 0.0) << i;
}

TEST(BlepTables, ImpulseResponseIsFlatThenSteeplyDown)
{
    for (double f = 0.0; f <= 0.35; f += 0.01)
        EXPECT_NEAR(ResponseDb(f), 0.0, 0.1) << f;
    EXPECT_NEAR(ResponseDb(0.387), -3.0, 0.3);
    EXPECT_NEAR(ResponseDb(0.40), -6.0, 0.3);
    for (double f = 0.46; f <= 2.0; f += 0.005)
        EXPECT_LT(ResponseDb(f), -56.0) << f;
}
} // namespace
