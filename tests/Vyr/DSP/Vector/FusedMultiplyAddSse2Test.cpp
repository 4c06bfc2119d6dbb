// The fused multiply-add's rounding in SSE2: the sums whose double value falls on a float midpoint, and
// random ones over the whole range, against the fused instruction, with denormals and with them off.

#include "Vyr/DSP/Vector/FusedMultiplyAddSse2.h"
#include "Vyr/DSP/Vector/FlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

namespace
{
std::uint32_t Bits(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

float FromBits(std::uint32_t bits)
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

/** Lane 0 of the helper's answer for one a, b and c (the other lanes hold other values). */
float Emulated(float a, float b, float c)
{
    const __m128 sum = vyr::FusedMultiplyAddSse2(
        _mm_set_ps(2.0f, -1.0f, 3.0f, a), _mm_set_ps(0.5f, 4.0f, -2.0f, b), _mm_set_ps(1.0f, 0.25f, 7.0f, c));
    return _mm_cvtss_f32(sum);
}

[[gnu::target("fma")]] float Fused(float a, float b, float c)
{
    return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c)));
}

bool HasFma()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}

TEST(FusedMultiplyAddSse2, SumsOnAMidpointInDoublePrecisionRoundAsTheExactValue)
{
    // a x b = +-(2^-24 - 2^-70): the double sum lands on the midpoint next to 1 + 2^-23 while the exact one
    // lies 2^-70 above it (first) or below it (second); rounding the double sum to even would miss both.
    const float a = 1.0f + 0x1p-23f;
    const float b = 0x1p-24f * (1.0f - 0x1p-23f);
    const float c = 1.0f + 0x1p-23f;
    EXPECT_EQ(Emulated(-a, b, c), 1.0f + 0x1p-23f);
    EXPECT_EQ(Emulated(a, b, c), 1.0f + 0x1p-23f);
    EXPECT_EQ(Emulated(a, -b, -c), -(1.0f + 0x1p-23f));
    EXPECT_EQ(Emulated(-a, -b, -c), -(1.0f + 0x1p-23f));
    EXPECT_EQ(Emulated(a, b, c), std::fma(a, b, c));
    EXPECT_EQ(Emulated(-a, b, c), std::fma(-a, b, c));
}

TEST(FusedMultiplyAddSse2, EqualsTheFusedInstructionOverTheWholeRange)
{
    if (!HasFma())
        GTEST_SKIP() << "this processor has no FMA to compare with";
    // Random bits (every exponent, denormals, infinities and NaNs), and products cancelling the addend.
    std::uint64_t state = 88172645463325252ull;
    const auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 16);
    };
    for (const bool denormalsOff : {false, true})
    {
        std::optional<vyr::ScopedFlushToZero> off;
        if (denormalsOff)
            off.emplace();
        for (int i = 0; i < 2000000; ++i)
        {
            const float a = FromBits(next());
            const float b = i % 2 == 0 ? FromBits(next()) : FromBits((next() & 0x807FFFFFu) | 0x3F000000u);
            const float c =
                i % 3 == 0 ? -a * b * FromBits((next() & 0x007FFFFFu) | 0x3F800000u) : FromBits(next());
            const float want = Fused(a, b, c);
            const float got = Emulated(a, b, c);
            if (std::isnan(want))
            {
                ASSERT_TRUE(std::isnan(got)) << a << " " << b << " " << c;
                continue;
            }
            ASSERT_EQ(Bits(got), Bits(want))
                << std::hexfloat << a << " x " << b << " + " << c << (denormalsOff ? ", denormals off" : "");
        }
    }
}
} // namespace
