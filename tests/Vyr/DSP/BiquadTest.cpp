// Biquad sections and designers: identity at rest, smoothing that ends, the Nyquist rules, shelf gains.
#include "Vyr/DSP/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <utility>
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

TEST(BiquadTest, APairOfDoubleSectionsRunsEachAsAloneWhetherGlidingOrNot)
{
    const BiquadCoefficients lowPass = vyr::MakeLowPassCoefficients(0.05, 0.9);
    const BiquadCoefficients highPass = vyr::MakeHighPassCoefficients(0.2, 2.0);
    // Neither glides, both glide, and one glides beside one that does not; the glides end mid-block.
    for (const auto [leftGlides, rightGlides] : {std::pair{false, false}, {true, true}, {true, false}})
    {
        vyr::BiquadStateDouble left;
        vyr::BiquadStateDouble right;
        left.SetCoefficients(lowPass);
        right.SetCoefficients(highPass);
        if (leftGlides)
            left.SetTargetCoefficients(highPass, 0.25, 1e-3);
        if (rightGlides)
            right.SetTargetCoefficients(lowPass, 0.25, 1e-3);
        vyr::BiquadStateDouble leftAlone = left;
        vyr::BiquadStateDouble rightAlone = right;
        std::vector<float> l(64);
        std::vector<float> r(64);
        for (std::size_t n = 0; n < l.size(); ++n)
        {
            l[n] = std::sin(0.3f * static_cast<float>(n));
            r[n] = n % 7 == 0 ? 1.0f : -0.25f;
        }
        std::vector<float> lAlone = l;
        std::vector<float> rAlone = r;
        for (int block = 0; block < 2; ++block)
        {
            vyr::BiquadStateDouble::ProcessPair(left, right, l.data() + 32 * block, r.data() + 32 * block, 32);
            leftAlone.Process(lAlone.data() + 32 * block, 32);
            rightAlone.Process(rAlone.data() + 32 * block, 32);
        }
        EXPECT_EQ(l, lAlone);
        EXPECT_EQ(r, rAlone);
        EXPECT_EQ(left.smoothing, leftAlone.smoothing);
        EXPECT_EQ(right.coefficients.b0, rightAlone.coefficients.b0);
    }
}

TEST(BiquadTest, ACascadeOfTwoDoubleSectionsInOnePassEqualsTwoPasses)
{
    const BiquadCoefficients lowPass = vyr::MakeLowPassCoefficients(0.05, 0.9);
    const BiquadCoefficients highPass = vyr::MakeHighPassCoefficients(0.2, 2.0);
    for (const auto [firstGlides, secondGlides] :
         {std::pair{false, false}, {true, true}, {true, false}, {false, true}})
    {
        vyr::BiquadStateDouble first;
        vyr::BiquadStateDouble second;
        first.SetCoefficients(lowPass);
        second.SetCoefficients(highPass);
        if (firstGlides)
            first.SetTargetCoefficients(highPass, 0.25, 1e-3);
        if (secondGlides)
            second.SetTargetCoefficients(lowPass, 0.1, 1e-3);
        vyr::BiquadStateDouble firstAlone = first;
        vyr::BiquadStateDouble secondAlone = second;
        std::vector<float> x(96);
        for (std::size_t n = 0; n < x.size(); ++n)
            x[n] = std::sin(0.3f * static_cast<float>(n)) + (n % 11 == 0 ? 1.0f : 0.0f);
        std::vector<float> alone = x;
        for (int block = 0; block < 3; ++block)
        {
            vyr::BiquadStateDouble::ProcessCascade(first, second, x.data() + 32 * block, 32);
            firstAlone.Process(alone.data() + 32 * block, 32);
            secondAlone.Process(alone.data() + 32 * block, 32);
        }
        EXPECT_EQ(x, alone);
        EXPECT_EQ(first.smoothing, firstAlone.smoothing);
        EXPECT_EQ(second.smoothing, secondAlone.smoothing);
        EXPECT_EQ(second.coefficients.a1, secondAlone.coefficients.a1);
    }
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
TEST(BiquadTest, SectionsInLanesFilterAsEachAloneWould)
{
    // Counts that fill two groups of eight, one, a part of one and pairs; lengths with and without a tail
    // after the last eight samples; a smoothing section among them.
    for (const std::size_t count : {1u, 7u, 8u, 16u, 19u, 24u})
        for (const std::size_t n : {0u, 5u, 8u, 37u})
        {
            std::vector<BiquadState> lanes(count), alone(count);
            std::vector<std::vector<float>> laneBuffers(count), aloneBuffers(count);
            std::vector<BiquadState*> sections;
            std::vector<float*> buffers;
            for (std::size_t k = 0; k < count; ++k)
            {
                lanes[k].SetCoefficients(vyr::MakeBandPassCoefficients(0.01 + 0.015 * static_cast<double>(k), 2.0));
                lanes[k].s1 = 0.01f * static_cast<float>(k);
                lanes[k].s2 = -0.02f * static_cast<float>(k);
                if (count == 19 && k == 3)
                    lanes[k].SetTargetCoefficients(vyr::MakeLowPassCoefficients(0.2, 0.7), 0.01f, 1e-6f);
                alone[k] = lanes[k];
                laneBuffers[k].resize(n);
                for (std::size_t i = 0; i < n; ++i)
                    laneBuffers[k][i] = std::sin(0.07f * static_cast<float>(i * (k + 1))) + 0.001f * static_cast<float>(k);
                aloneBuffers[k] = laneBuffers[k];
                sections.push_back(&lanes[k]);
                buffers.push_back(laneBuffers[k].data());
            }
            // Two calls, so that the state carries over between them.
            const std::size_t first = n / 3;
            BiquadState::ProcessLanes(sections.data(), buffers.data(), count, first);
            for (std::size_t k = 0; k < count; ++k)
                buffers[k] += first;
            BiquadState::ProcessLanes(sections.data(), buffers.data(), count, n - first);
            for (std::size_t k = 0; k < count; ++k)
            {
                alone[k].Process(aloneBuffers[k].data(), first);
                alone[k].Process(aloneBuffers[k].data() + first, n - first);
                ASSERT_EQ(laneBuffers[k], aloneBuffers[k]) << count << " sections, " << n << " samples, lane " << k;
                ASSERT_EQ(lanes[k].s1, alone[k].s1);
                ASSERT_EQ(lanes[k].s2, alone[k].s2);
            }
        }
}
} // namespace
