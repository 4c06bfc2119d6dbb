/*
 * Checks the conversions between linear gain and decibels against known values, at the silent end
 * of the scale, and as a round trip. Zero, negative gains and NaN must all give exactly -400 dB,
 * which is why those cases have a tolerance of 0.
 */
#include "Vyr/Utils/LevelMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
TEST(LevelMaths, GainToDecibels)
{
    const struct
    {
        float gain;
        float dB;
        float tolerance;
    } cases[] = {
        {1.0f, 0.0f, 0.0f},
        {0.5f, -6.0206f, 1e-4f},
        {2.0f, 6.0206f, 1e-4f},
        {10.0f, 20.0f, 1e-4f},
        {0.001f, -60.0f, 1e-3f},
        {1e-20f, -400.0f, 1e-3f}, // the smallest gain on the scale
        {0.0f, -400.0f, 0.0f},
        {1e-21f, -400.0f, 0.0f},
        {-1.0f, -400.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), -400.0f, 0.0f},
        {-std::numeric_limits<float>::infinity(), -400.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gain);
        EXPECT_NEAR(vyr::GainToDecibels(c.gain), c.dB, c.tolerance);
    }
}

TEST(LevelMaths, DecibelsToGain)
{
    EXPECT_EQ(vyr::DecibelsToGain(0.0f), 1.0f);
    EXPECT_NEAR(vyr::DecibelsToGain(-6.0206f), 0.5f, 1e-5f);
    EXPECT_NEAR(vyr::DecibelsToGain(20.0f), 10.0f, 1e-4f);
    EXPECT_NEAR(vyr::DecibelsToGain(-60.0f), 0.001f, 1e-8f);
    // -1000 dB is a gain of 10^-50, below the smallest float, so the result must be exactly zero.
    EXPECT_EQ(vyr::DecibelsToGain(-1000.0f), 0.0f);
}

TEST(LevelMaths, ConversionsAreInverse)
{
    // 0.75 is exact in binary, so the steps gather no rounding error.
    for (float dB = -120.0f; dB <= 24.0f; dB += 0.75f)
    {
        SCOPED_TRACE(dB);
        EXPECT_NEAR(vyr::GainToDecibels(vyr::DecibelsToGain(dB)), dB, 1e-4f);
    }
}

} // namespace
