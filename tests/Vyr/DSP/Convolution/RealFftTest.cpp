#include "Vyr/DSP/Fft/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using vyr::MakeRealFft;

std::vector<float> RealFftNoise(std::size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> values(n);
    for (float& v : values)
        v = dist(generator);
    return values;
}

class RealFftOrders : public ::testing::TestWithParam<std::uint32_t>
{
};

TEST_P(RealFftOrders, ForwardMatchesNaiveDftInCcsOrderAndInverseRestoresTheInput)
{
    const std::uint32_t order = GetParam();
    const std::size_t n = std::size_t{1} << order;
    const std::vector<float> input = RealFftNoise(n, order);
    auto fft = MakeRealFft(order);
    ASSERT_EQ(fft->GetSize(), n);
    // Unaligned buffers on purpose: the layer copies through aligned ones.
    std::vector<float> spectrum(n + 3, 0.0f);
    fft->Forward(input.data(), spectrum.data() + 1);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        double re = 0.0;
        double im = 0.0;
        for (std::size_t t = 0; t < n; ++t)
        {
            const double angle = -2.0 * M_PI * static_cast<double>(k * t % n) / static_cast<double>(n);
            re += input[t] * std::cos(angle);
            im += input[t] * std::sin(angle);
        }
        const double scale = std::sqrt(static_cast<double>(n));
        EXPECT_NEAR(spectrum[1 + 2 * k], re, 1e-4 * scale) << "bin " << k;
        EXPECT_NEAR(spectrum[2 + 2 * k], im, 1e-4 * scale) << "bin " << k;
    }
    const std::vector<float> kept(spectrum);
    std::vector<float> back(n);
    fft->Inverse(spectrum.data() + 1, back.data());
    EXPECT_EQ(spectrum, kept) << "the inverse leaves its input alone";
    for (std::size_t t = 0; t < n; ++t)
        EXPECT_NEAR(back[t], input[t], 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(RealFft, RealFftOrders, ::testing::Values(1u, 2u, 5u, 8u, 11u));

TEST(RealFft, TransformsAreBitIdenticalRunToRun)
{
    const std::vector<float> input = RealFftNoise(4096, 7);
    std::vector<float> first(4098);
    std::vector<float> second(4098);
    MakeRealFft(12)->Forward(input.data(), first.data());
    MakeRealFft(12)->Forward(input.data(), second.data());
    EXPECT_EQ(first, second);
}
} // namespace
