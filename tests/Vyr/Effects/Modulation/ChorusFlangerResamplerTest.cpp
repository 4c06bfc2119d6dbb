// The polyphase reader of the chorus/flanger model: the kernel's shape, exact reads at whole positions, unit
// gain per branch, the last branch at a fraction near 1, the wrap near index 0, and the shared table.
#include "Vyr/Effects/Modulation/ChorusFlangerResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace
{
using vyr::ChorusFlangerModel::Resampler;

// Reads a test signal through the polyphase resampler and compares the results with the original
// samples, and inspects the kernel table behind those reads. The kernel width is set before a read
// or a look at the table. The signal is a sine on a slow slope, so a read that is off by a sample
// shows up.
std::vector<float> Ramp(std::size_t n)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = std::sin(0.37f * static_cast<float>(i)) + 0.01f * static_cast<float>(i);
    return x;
}

TEST(ChorusFlangerResamplerTest, TheModelKernelHasItsLengthTapsAndOffsets)
{
    Resampler reader(Resampler::kModelPhases);
    reader.SetKernelWidth(8.0f);
    const Resampler::Kernel& k = *reader.GetKernel();
    // 2 * 8 * 1024 + 1: eight samples to each side at 1024 phases, plus the end point.
    EXPECT_EQ(k.length, 16385);
    // Phase 0 meets both end points of the kernel and so has one tap more than phase 1. Phase 1024
    // has as many, but its offset is one less: it is phase 0 moved on by a sample.
    EXPECT_EQ(k.tapCounts[0], 17);
    EXPECT_EQ(k.offsets[0], 8);
    EXPECT_EQ(k.tapCounts[1], 16);
    EXPECT_EQ(k.offsets[1], 7);
    EXPECT_EQ(k.tapCounts[1024], 17);
    EXPECT_EQ(k.offsets[1024], 7);
    for (int phase = 0; phase <= 1024; phase += 73)
    {
        // Rows lie a fixed stride apart although their tap counts differ.
        const float* taps =
            k.taps.data() + static_cast<std::size_t>(phase) * static_cast<std::size_t>(k.stride);
        const float sum = std::accumulate(taps, taps + k.tapCounts[static_cast<std::size_t>(phase)], 0.0f);
        EXPECT_NEAR(sum, 1.0f, 1e-3f) << "phase " << phase;
    }
    EXPECT_EQ(reader.GetKernel(), &Resampler::PrepareSharedKernel()) << "the model's shape is shared";
}

TEST(ChorusFlangerResamplerTest, WholePositionsReturnTheInputAndNearlyWholeOnesTheNext)
{
    Resampler reader(Resampler::kModelPhases);
    reader.SetKernelWidth(8.0f);
    const std::vector<float> x = Ramp(200);
    for (int p : {20, 57, 100})
        EXPECT_NEAR(reader.ReadOne(x.data(), 200, p), x[static_cast<std::size_t>(p)], 1e-5f) << p;
    // 0.9996 * 1024 = 1023.6 rounds to phase 1024, which reads the next sample.
    EXPECT_NEAR(reader.ReadOne(x.data(), 200, 57.9996), x[58], 1e-5f) << "the last branch: one sample later";
    const float half = reader.ReadOne(x.data(), 200, 57.5);
    EXPECT_GT(half, std::min(x[57], x[58]) - 0.05f);
    EXPECT_LT(half, std::max(x[57], x[58]) + 0.05f);
}

TEST(ChorusFlangerResamplerTest, AReadNearTheStartTakesItsEarlierTapsFromTheEnd)
{
    Resampler reader(Resampler::kModelPhases);
    reader.SetKernelWidth(8.0f);
    const std::vector<float> x = Ramp(64);
    // The same ring rotated by 32: a read at 2.25 near the start equals one at 34.25 in the middle.
    std::vector<float> rotated(64);
    for (std::size_t i = 0; i < 64; ++i)
        rotated[(i + 32) % 64] = x[i];
    EXPECT_NEAR(reader.ReadOne(x.data(), 64, 2.25), reader.ReadOne(rotated.data(), 64, 34.25), 1e-6f);
    // The wrap at the other end: 62.75 + 32 - 64 = 30.75.
    EXPECT_NEAR(reader.ReadOne(x.data(), 64, 62.75), reader.ReadOne(rotated.data(), 64, 30.75), 1e-6f);
}

TEST(ChorusFlangerResamplerTest, OtherShapesGetATableOfTheirOwn)
{
    Resampler reader(16);
    reader.SetKernelWidth(2.0f);
    // 2 * 2 * 16 + 1, by the same rule as the model's length.
    EXPECT_EQ(reader.GetKernel()->length, 65);
    EXPECT_NE(reader.GetKernel(), &Resampler::PrepareSharedKernel());
}
} // namespace
