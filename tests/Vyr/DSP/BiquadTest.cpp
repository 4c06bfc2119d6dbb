// Biquad sections and designers: identity at rest, smoothing that ends, the Nyquist rules, shelf gains.
#include "Vyr/DSP/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using vyr::BiquadCoefficients;
using vyr::BiquadDesign;
using vyr::BiquadState;

double MagnitudeAt(const BiquadDesign& d, double normalised)
{
    const std::complex<double> z = std::polar(1.0, -2.0 * 3.14159265358979 * normalised);
    const std::complex<double> num = d.b0 + d.b1 * z + d.b2 * z * z;
    const std::complex<double> den = d.a0 + d.a1 * z + d.a2 * z * z;
    return std::abs(num / den);
}

TEST(BiquadTest, NewSectionPassesItsInput)
{
    BiquadState section;
    std::vector<float> x = {1.0f, -0.5f, 0.25f};
    section.Process(x.data(), x.size());
    EXPECT_EQ(x, (std::vector<float>{1.0f, -0.5f, 0.25f}));
}

TEST(BiquadTest, SmoothingReachesTheTargetAndStops)
{
    BiquadState section;
    BiquadCoefficients target{0.5, 0.1, 0.0, -0.2, 0.0};
    section.SetTargetCoefficients(target, 1.0f, 0.001f);
    EXPECT_TRUE(section.smoothing);
    std::vector<float> x(4, 0.0f);
    section.Process(x.data(), x.size());
    EXPECT_FALSE(section.smoothing);
    EXPECT_EQ(section.coefficients.b0, 0.5);

    section.SetTargetCoefficients(target, 0.5f, 0.001f);
    EXPECT_FALSE(section.smoothing) << "an equal record is taken at once";
}

TEST(BiquadTest, AboveNyquistLowPassPassesHighPassSilences)
{
    BiquadDesign d;
    vyr::DesignLowPass(d, 48000.0, 30000.0, 0.7);
    EXPECT_EQ(d.b0, 1.0);
    EXPECT_EQ(d.a1, 0.0);
    vyr::DesignHighPass(d, 48000.0, 30000.0, 0.7);
    EXPECT_EQ(d.b0, 0.0);
    vyr::DesignLowPass(d, 48000.0, std::nan(""), 0.7);
    EXPECT_EQ(d.b0, 1.0);
}

TEST(BiquadTest, LowShelfOfSixDecibelsLiftsDirectCurrentByTwelve)
{
    BiquadDesign d;
    vyr::DesignLowShelf(d, 48000.0, 200.0, 6.0, 1.0);
    EXPECT_NEAR(20.0 * std::log10(MagnitudeAt(d, 0.0)), 12.0, 0.01);
    EXPECT_NEAR(20.0 * std::log10(MagnitudeAt(d, 0.5)), 0.0, 0.01);
}

TEST(BiquadTest, BilinearWithZeroAngleUsesOne)
{
    BiquadCoefficients a;
    BiquadCoefficients b;
    vyr::BilinearTransform2(a, 0.0, 0.0, 1.0, 1.0, 1.4, 1.0, 0.0, 5.0);
    vyr::BilinearTransform2Scaled(b, 0.0, 0.0, 1.0, 1.0, 1.4, 1.0, 2.0);
    EXPECT_DOUBLE_EQ(a.b0, b.b0);
    EXPECT_DOUBLE_EQ(a.a1, b.a1);
}
TEST(BiquadTest, APairFiltersAsTwoSectionsWould)
{
    std::vector<float> left(300), right(300);
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        left[n] = std::sin(0.05f * static_cast<float>(n)) + ((n * 7919u) % 13u) * 0.01f;
        right[n] = std::cos(0.11f * static_cast<float>(n)) - ((n * 104729u) % 17u) * 0.01f;
    }
    BiquadState a, b, c, d;
    a.SetCoefficients(vyr::MakeBandPassCoefficients(0.02, 4.0));
    c = a;
    b.SetCoefficients(vyr::MakeLowPassCoefficients(0.1, 0.7));
    d = b;
    std::vector<float> pairLeft = left, pairRight = right;
    // Two calls, so that the state carries over between them.
    BiquadState::ProcessPair(a, pairLeft.data(), b, pairRight.data(), 100);
    BiquadState::ProcessPair(a, pairLeft.data() + 100, b, pairRight.data() + 100, 200);
    c.Process(left.data(), 300);
    d.Process(right.data(), 300);
    // Equal up to the compiler's choice of fused multiply-adds in either loop.
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        ASSERT_NEAR(pairLeft[n], left[n], 1e-5f) << n;
        ASSERT_NEAR(pairRight[n], right[n], 1e-5f) << n;
    }
}
} // namespace
