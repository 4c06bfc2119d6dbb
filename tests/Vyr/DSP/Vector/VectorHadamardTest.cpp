// The Walsh-Hadamard mix against its matrix definition, H[j][k] = (-1)^popcount(j & k), for every
// order the reverbs use. Integer inputs keep every sum exact, so unnormalised results compare
// exactly whatever the order of additions.

#include "Vyr/DSP/Vector/VectorHadamard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// With at most 16 channels of magnitude 1000 a sum stays within 16000, far below 2^24, where
// floats stop holding each integer.
std::vector<std::vector<float>> RandomIntegers(std::size_t channels, std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-1000, 1000);
    std::vector<std::vector<float>> buffers(channels, std::vector<float>(n));
    for (auto& buffer : buffers)
        for (float& v : buffer)
            v = static_cast<float>(value(random));
    return buffers;
}

// The sign is negative when j and k share an odd number of set bits: j = 3, k = 1 share one and
// give -1, while j = 3, k = 3 share two and give +1. At least one channel is required, since the
// length is taken from the first.
std::vector<std::vector<float>> MatrixReference(const std::vector<std::vector<float>>& in)
{
    std::vector<std::vector<float>> out(in.size(), std::vector<float>(in.front().size(), 0.0f));
    for (std::size_t j = 0; j < in.size(); ++j)
        for (std::size_t k = 0; k < in.size(); ++k)
            for (std::size_t i = 0; i < in[k].size(); ++i)
                out[j][i] += (std::popcount(j & k) % 2 == 0 ? 1.0f : -1.0f) * in[k][i];
    return out;
}

// The pointers stay valid as long as the buffers are neither resized nor destroyed.
std::vector<float*> Pointers(std::vector<std::vector<float>>& buffers)
{
    std::vector<float*> pointers;
    for (auto& buffer : buffers)
        pointers.push_back(buffer.data());
    return pointers;
}

TEST(VectorHadamard, MatchesTheMatrixForEveryOrder)
{
    for (unsigned order = 0; order <= 4; ++order)
        for (const std::size_t n : {1u, 7u, 32u, 33u})
        {
            SCOPED_TRACE(testing::Message() << "order " << order << ", n " << n);
            auto buffers = RandomIntegers(std::size_t{1} << order, n, order * 100 + static_cast<unsigned>(n));
            // Must come before the transform, which overwrites the buffers.
            const auto expected = MatrixReference(buffers);
            // The temporary pointer array lives until the end of this statement, so it outlasts
            // the call.
            vyr::VecHadamard(Pointers(buffers).data(), n, order, false);
            EXPECT_EQ(buffers, expected);
        }
}

TEST(VectorHadamard, NormalisedTransformPreservesEnergy)
{
    for (unsigned order = 0; order <= 4; ++order)
    {
        SCOPED_TRACE(testing::Message() << "order " << order);
        const std::size_t channels = std::size_t{1} << order;
        auto buffers = RandomIntegers(channels, 33, order);
        const auto unnormalised = MatrixReference(buffers);
        vyr::VecHadamard(Pointers(buffers).data(), 33, order, true);
        // Four channels give a factor of 1/2, which keeps the sum of squares across the channels
        // unchanged.
        const double scale = 1.0 / std::sqrt(static_cast<double>(channels));
        // Scaling rounds, so the tolerance grows with the value. The small constant keeps it above
        // zero where the sum is 0.
        for (std::size_t c = 0; c < channels; ++c)
            for (std::size_t i = 0; i < 33; ++i)
                ASSERT_NEAR(buffers[c][i], unnormalised[c][i] * scale,
                            std::abs(unnormalised[c][i]) * 2e-6 + 1e-9);
    }
}

TEST(VectorHadamard, OrderOneIsNormalisedSumAndDifference)
{
    std::vector<float> x{3.0f, -1.0f};
    std::vector<float> y{1.0f, 2.0f};
    float* channels[] = {x.data(), y.data()};
    vyr::VecHadamard(channels, 2, 1, true);
    // The sums before scaling are 3 + 1 = 4 and -1 + 2 = 1, the differences 3 - 1 = 2 and -1 - 2 =
    // -3.
    const float r = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(x[0], 4.0f * r, 1e-5f);
    EXPECT_NEAR(y[0], 2.0f * r, 1e-5f);
    EXPECT_NEAR(x[1], 1.0f * r, 1e-5f);
    EXPECT_NEAR(y[1], -3.0f * r, 1e-5f);
}
} // namespace
