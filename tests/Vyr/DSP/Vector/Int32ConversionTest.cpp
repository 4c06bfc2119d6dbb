// The 32-bit integer conversions against plain loops, over the ends of each range and lengths that leave
// remainders for vectorised loops.
#include "Vyr/DSP/Vector/Int32Conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
// The first 11 elements come from the list below, so n = 1 tests nothing but the minimum and n =
// 11 exactly the list. Later elements keep the low 32 bits of a product, which scatters them over
// both signs without a random generator.
std::vector<std::int32_t> Inputs(std::size_t n)
{
    const std::int32_t ends[] = {
        std::numeric_limits<std::int32_t>::min(), -8388608, -32769, -32768, -1, 0, 1, 32767, 32768, 8388607,
        std::numeric_limits<std::int32_t>::max()};
    std::vector<std::int32_t> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = i < std::size(ends) ? ends[i] : static_cast<std::int32_t>(i * 2654435761u);
    return values;
}

TEST(Int32Conversion, SaturatedSixteenBitsAndScaledFloatsMatchPlainLoops)
{
    for (const std::size_t n :
         {std::size_t{0}, std::size_t{1}, std::size_t{11}, std::size_t{37}, std::size_t{1024}})
    {
        const std::vector<std::int32_t> in = Inputs(n);
        // The extra last element keeps 77 unless the conversion writes too far. At n = 0 it is the
        // whole buffer.
        std::vector<std::int16_t> shorts(n + 1, 77);
        vyr::VecConvertInt32ToInt16Saturated(in.data(), shorts.data(), n);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(shorts[i], in[i] < -32768 ? -32768 : (in[i] > 32767 ? 32767 : in[i])) << i;
        EXPECT_EQ(shorts[n], 77) << "nothing written past the count";
        // A scale of s divides by 2^s: with 15, the input -32768 becomes -1.0, and with 0 the
        // value is merely converted.
        for (const int scale : {0, 15, 23, 31})
        {
            std::vector<float> floats(n);
            vyr::VecConvertInt32ToFloatScaled(in.data(), floats.data(), n, scale);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(floats[i], static_cast<float>(in[i]) * std::ldexp(1.0f, -scale))
                    << scale << ", " << i;
        }
    }
    // Both ends fit a float's 24-bit significand, so 8388607 / 2^23 must stay just below 1 and not
    // round up to it.
    const std::int32_t ends24[] = {-8388608, 8388607};
    float out[2];
    vyr::VecConvertInt32ToFloatScaled(ends24, out, 2, 23);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_LT(out[1], 1.0f);
}
} // namespace
