#include "Vyr/Utils/CurveSlopes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
std::vector<float> Slopes(const std::vector<float>& y)
{
    std::vector<float> m(y.size(), -99.0f);
    vyr::ComputeCyclicSplineSlopes(y.data(), m.data(), static_cast<std::uint32_t>(y.size()));
    return m;
}

float Hermite(float y0, float m0, float y1, float m1, float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * m1;
}

TEST(CurveSlopes, KnownSequences)
{
    const struct
    {
        std::vector<float> y;
        std::vector<float> m;
    } cases[] = {
        {{0, 1, 2, 3}, {0, 1, 1, 0}}, // closing from 3 back to 0 flattens both ends
        {{5, 5, 5, 5}, {0, 0, 0, 0}},
        {{7}, {0}},
        {{0, 1}, {0, 0}},
        {{0, 1, 0, 1}, {0, 0, 0, 0}}, // every point is a peak or a valley
        // The central difference at 1 is 5, more than three times the first segment's rise.
        {{0, 1, 10, 0}, {0, 3, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.y));
        const std::vector<float> m = Slopes(c.y);
        for (std::size_t i = 0; i < m.size(); ++i)
            EXPECT_FLOAT_EQ(m[i], c.m[i]) << i;
    }
}

TEST(CurveSlopes, EmptyInputWritesNothing)
{
    float m = -99.0f;
    vyr::ComputeCyclicSplineSlopes(nullptr, &m, 0);
    EXPECT_EQ(m, -99.0f);
}

TEST(CurveSlopes, CurveStaysBetweenNeighbouringPoints)
{
    // The step envelope draws these curves: no segment may overshoot its two points.
    const std::vector<float> y = {0.0f, 0.05f, 0.9f, 1.0f, 1.0f, 0.2f, 0.19f, -0.5f, 0.3f, 0.31f, 0.0f};
    const std::vector<float> m = Slopes(y);
    const std::size_t n = y.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::size_t k = (i + 1) % n;
        const float lo = std::min(y[i], y[k]);
        const float hi = std::max(y[i], y[k]);
        for (int s = 0; s <= 64; ++s)
        {
            const float v = Hermite(y[i], m[i], y[k], m[k], static_cast<float>(s) / 64.0f);
            EXPECT_GE(v, lo - 1e-6f) << "segment " << i << " at " << s;
            EXPECT_LE(v, hi + 1e-6f) << "segment " << i << " at " << s;
        }
    }
}

} // namespace
