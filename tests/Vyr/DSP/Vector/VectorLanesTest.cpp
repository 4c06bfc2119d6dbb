// The lane helpers keep the scalar forms' values where a plain vector expression would not: the sign of a
// zero spread to every lane, and min's answer where one side is not a number.
#include "Vyr/DSP/Vector/VectorLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Eight lanes here run as pairs of SSE operations, passed by value: the note on their calling convention is
// moot.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
template <std::uint32_t Width> void CheckLanes()
{
    using vyr::detail::FloatLanes;
    const FloatLanes<Width> zero = vyr::detail::SplatLanes<Width>(-0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const FloatLanes<Width> ones = vyr::detail::SplatLanes<Width>(1.0f);
    FloatLanes<Width> other = vyr::detail::SplatLanes<Width>(2.0f);
    other[0] = nan;
    other[1] = 0.5f;
    const FloatLanes<Width> least = vyr::detail::MinLanes<Width>(ones, other);
    for (std::uint32_t k = 0; k < Width; ++k)
        EXPECT_TRUE(std::signbit(zero[k])) << "lane " << k;
    // minps: a < b ? a : b, so b where either is not a number.
    EXPECT_TRUE(std::isnan(least[0]));
    EXPECT_EQ(least[1], 0.5f);
    for (std::uint32_t k = 2; k < Width; ++k)
        EXPECT_EQ(least[k], 1.0f) << "lane " << k;
    FloatLanes<Width> squares = vyr::detail::SplatLanes<Width>(2.0f);
    squares[Width - 1] = -1.0f;
    const FloatLanes<Width> roots = vyr::detail::SqrtLanes<Width>(squares);
    EXPECT_EQ(roots[0], std::sqrt(2.0f));
    EXPECT_TRUE(std::isnan(roots[Width - 1]));
}

TEST(VectorLanesTest, SplatMinAndSqrtAsTheScalarForms)
{
    CheckLanes<4>();
    CheckLanes<8>();
}
} // namespace
