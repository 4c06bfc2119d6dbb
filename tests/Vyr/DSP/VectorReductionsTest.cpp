#include "Vyr/DSP/VectorReductions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Lengths around the SIMD widths (4 and 8) and their remainders.
const std::size_t kLengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 2400};

TEST(VectorReductions, MaxMagnitudeFindsTheLargestWherever)
{
    for (const std::size_t n : kLengths)
    {
        for (std::size_t at = 0; at < n; at += (n > 40 ? 397 : 1))
        {
            for (const float sign : {1.0f, -1.0f})
            {
                std::vector<float> values(n);
                for (std::size_t i = 0; i < n; ++i)
                    values[i] = (i % 2 == 0 ? 0.25f : -0.25f) * static_cast<float>(i % 3);
                values[at] = 0.9f * sign;
                ASSERT_EQ(vyr::VecMaxMagnitude(values.data(), n), 0.9f) << n << " at " << at;
            }
        }
    }
    EXPECT_EQ(vyr::VecMaxMagnitude(nullptr, 0), 0.0f);
}

TEST(VectorReductions, MaxMagnitudePassesOverNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const std::size_t at : {0u, 3u, 6u, 8u})
    {
        std::vector<float> values(9, -0.5f);
        values[at] = nan;
        EXPECT_EQ(vyr::VecMaxMagnitude(values.data(), values.size()), 0.5f) << at;
    }
}

TEST(VectorReductions, SumOfSquaresMatchesADoubleSum)
{
    for (const std::size_t n : kLengths)
    {
        std::vector<float> values(n);
        double expected = 0.0;
        for (std::size_t i = 0; i < n; ++i)
        {
            values[i] = std::sin(static_cast<float>(i) * 0.37f);
            expected += static_cast<double>(values[i]) * values[i];
        }
        EXPECT_NEAR(vyr::VecSumOfSquares(values.data(), n), expected, 1e-6 * (expected + 1.0)) << n;
    }
}
} // namespace
