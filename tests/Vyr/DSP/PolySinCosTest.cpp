// The polynomial sine and cosine: near the C library's values over the arguments the Phase Shaper gives them,
// and the same values four to a vector as one at a time.

#include "Vyr/DSP/PolySinCos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace vyr
{
namespace
{
/** The distance between two doubles in units in the last place of the reference. */
double UlpsApart(double value, double reference)
{
    const double ulp = std::nextafter(std::fabs(reference), INFINITY) - std::fabs(reference);
    return std::fabs(value - reference) / ulp;
}

struct Range
{
    const char* name;
    double low, high;
};
// The final cosine's phases (0 to 2 pi, a little either side), a wobble at its highest rate (Inflexion 0
// leaves 2 pi / 1e-6 per unit) and negative arguments.
constexpr Range kRanges[] = {{"cosine phases", -0.1, 6.4}, {"near zero", -1e-3, 1e-3},
                             {"fast wobble", 0.0, 6.3e6},  {"negative", -100.0, 0.0}};

TEST(PolySinCos, CloseToTheLibraryAndTheSameOnEveryPath)
{
    std::mt19937_64 random(7);
    for (const Range& range : kRanges)
    {
        std::uniform_real_distribution<double> draw(range.low, range.high);
        std::vector<double> in(4099);
        for (double& x : in)
            x = draw(random);
        in[0] = 0.0;
        double worstSin = 0.0;
        double worstCos = 0.0;
        double worstAbsolute = 0.0;
        for (const double x : in)
        {
            worstAbsolute = std::max({worstAbsolute, std::fabs(PolySin(x) - std::sin(x)),
                                      std::fabs(PolyCos(x) - std::cos(x))});
            // Relative to values away from the zeros, where a unit in the last place means something.
            if (std::fabs(std::sin(x)) > 0.01)
                worstSin = std::max(worstSin, UlpsApart(PolySin(x), std::sin(x)));
            if (std::fabs(std::cos(x)) > 0.01)
                worstCos = std::max(worstCos, UlpsApart(PolyCos(x), std::cos(x)));
        }
        EXPECT_LE(worstSin, 2.0) << range.name;
        EXPECT_LE(worstCos, 2.0) << range.name;
        EXPECT_LE(worstAbsolute, 4e-16) << range.name;

        // Vector and one at a time, with a tail shorter than a vector.
        std::vector<double> sines(in.size());
        std::vector<double> sinesOne(in.size());
        PolySinScaled(sines.data(), in.data(), 0.75, in.size());
        PolySinScaledOneByOne(sinesOne.data(), in.data(), 0.75, in.size());
        EXPECT_EQ(std::memcmp(sines.data(), sinesOne.data(), sines.size() * sizeof(double)), 0) << range.name;
        std::vector<float> cosines(in.size());
        std::vector<float> cosinesOne(in.size());
        PolyCosToFloat(cosines.data(), in.data(), in.size());
        PolyCosToFloatOneByOne(cosinesOne.data(), in.data(), in.size());
        EXPECT_EQ(std::memcmp(cosines.data(), cosinesOne.data(), cosines.size() * sizeof(float)), 0) << range.name;
        for (std::size_t i = 0; i < in.size(); i += 97)
            EXPECT_EQ(cosinesOne[i], static_cast<float>(PolyCos(in[i])));
    }
    // In place.
    std::vector<double> values = {0.5, 1.0, 2.0, 3.0, 4.0};
    PolySinScaled(values.data(), values.data(), 2.0, values.size());
    EXPECT_EQ(values[4], PolySin(8.0));
    EXPECT_EQ(values[0], PolySin(1.0));
}
} // namespace
} // namespace vyr
