#include "Vyr/DSP/Windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace
{
double WindowsMean(const std::vector<float>& values, bool squared)
{
    double sum = 0.0;
    for (float v : values)
        sum += squared ? static_cast<double>(v) * v : v;
    return sum / static_cast<double>(values.size());
}

TEST(HannWindow, FourPointsAreTheHalfSampleOffsetForm)
{
    std::vector<float> values(4, -1.0f);
    vyr::MakeHannWindow(values.data(), 4, 2, 1.0f);
    const float expected[4] = {0.14644661f, 0.85355339f, 0.85355339f, 0.14644661f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(values[i], expected[i], 2.5e-7f) << "single precision, " << i;
}

TEST(HannWindow, OnePointIsOneUnderEveryNormalisation)
{
    for (int normalisation : {0, 1, 2})
    {
        float value = -1.0f;
        vyr::MakeHannWindow(&value, 1, normalisation, 1.0f);
        EXPECT_FLOAT_EQ(value, 1.0f) << normalisation;
    }
    float untouched = 7.0f;
    vyr::MakeHannWindow(&untouched, 0, 2, 1.0f);
    EXPECT_EQ(untouched, 7.0f);
}

TEST(HannWindow, PowerShapesAndNormalisationsScale)
{
    for (int n : {7, 64, 255})
    {
        SCOPED_TRACE(n);
        std::vector<float> plain(n), squared(n), rms(n), mean(n);
        vyr::MakeHannWindow(plain.data(), n, 2, 1.0f);
        vyr::MakeHannWindow(squared.data(), n, 2, 2.0f);
        vyr::MakeHannWindow(rms.data(), n, 0, 1.0f);
        vyr::MakeHannWindow(mean.data(), n, 1, 1.0f);
        for (int i = 0; i < n; ++i)
        {
            EXPECT_NEAR(squared[i], plain[i] * plain[i], 1e-6f) << i;
            EXPECT_EQ(plain[i], plain[n - 1 - i]) << "exactly symmetric at " << i;
            EXPECT_GT(plain[i], 0.0f) << "no zero at the ends";
        }
        if (n % 2 == 1)
        {
            EXPECT_FLOAT_EQ(plain[n / 2], 1.0f);
        }
        EXPECT_NEAR(WindowsMean(rms, true), 1.0, 1e-5);
        EXPECT_NEAR(WindowsMean(mean, false), 1.0, 1e-5);
    }
}

TEST(KaiserWindow, ZeroBetaLeavesTheBufferAndNormalisationGivesUnitMean)
{
    std::vector<float> ramp(9);
    std::iota(ramp.begin(), ramp.end(), 1.0f);
    const std::vector<float> original = ramp;
    vyr::ApplyKaiserWindow(ramp, 2, 0.0);
    EXPECT_EQ(ramp, original);

    for (int n : {8, 9, 64})
    {
        std::vector<float> ones(n, 1.0f);
        vyr::ApplyKaiserWindow(ones.data(), n, 1, 12.0);
        EXPECT_NEAR(WindowsMean(ones, false), 1.0, 1e-5) << n;
        std::vector<float> rms(n, 1.0f);
        vyr::ApplyKaiserWindow(rms, 0, 6.0);
        EXPECT_NEAR(WindowsMean(rms, true), 1.0, 1e-5) << n;
    }
    std::vector<float> even(8, 1.0f);
    vyr::ApplyKaiserWindow(even, 2, 12.0);
    EXPECT_EQ(even[3], even[4]);
    std::vector<float> odd(9, 1.0f);
    vyr::ApplyKaiserWindow(odd, 2, 12.0);
    EXPECT_FLOAT_EQ(odd[4], 1.0f);
}

TEST(WindowRoutines, OnePoleCoefficientFollowsTheTimeConstant)
{
    EXPECT_NEAR(vyr::OnePoleCoefficient(0.005f, 48000.0f), 1.0 - std::exp(-1.0 / 240.0), 1e-7);
    EXPECT_NEAR(vyr::OnePoleCoefficient(1.0f, 100.0f), 1.0 - std::exp(-0.01), 1e-7);
    EXPECT_EQ(vyr::OnePoleCoefficient(0.0f, 48000.0f), 1.0f) << "a zero time constant jumps to the input";
}

TEST(WindowRoutines, IndexOfMaximumTakesTheEarliestOfEqualValues)
{
    const float few[4] = {1.0f, 3.0f, 3.0f, 2.0f};
    EXPECT_EQ(vyr::IndexOfMaximum(few, 0, 4), 1);
    EXPECT_EQ(vyr::IndexOfMaximum(few, 3, 3), 3);
    EXPECT_EQ(vyr::IndexOfMaximum(few, 2, 4), 2);
    EXPECT_EQ(vyr::IndexOfMaximum(few, 3, 1), 3);

    // Long enough for an unrolled scan, with the maximum at every position of a group of four and a tie
    // after.
    for (int at = 0; at < 13; ++at)
    {
        std::vector<float> values(13, -5.0f);
        values[at] = 2.0f;
        values[12] = 2.0f;
        EXPECT_EQ(vyr::IndexOfMaximum(values.data(), 0, 13), at) << at;
        EXPECT_EQ(vyr::IndexOfMaximum(values.data(), 1, 13), at == 0 ? 12 : at) << at;
    }
}
} // namespace
