// The half-band cascade: the designed coefficients, unit gain at DC through every factor, a band-limited
// round trip, a reset that forgets, a design that stays defined at low rates, and a whole way down that is the
// stages one after another, bit for bit.
#include "Vyr/DSP/OversamplerStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{
using vyr::OversamplerStage;

TEST(OversamplerStageTest, StageZeroHasTheEllipticCoefficients)
{
    OversamplerStage stage;
    stage.Design(20000.0 / 44100.0, 78.0);
    std::int32_t count = 0;
    const auto coefficients = stage.GetCoefficients(0, count);
    ASSERT_EQ(count, 6);
    const float expected[] = {0.062825f, 0.223816f, 0.424399f, 0.616559f, 0.781886f, 0.927484f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(coefficients[static_cast<std::size_t>(i)], expected[i], 1e-6f) << i;
    // Stage 0 works next to the base rate and needs the steepest filter. Each later stage runs at
    // twice the rate of the one before, where the same band is a smaller part of the spectrum, so
    // fewer coefficients do.
    const int counts[] = {6, 4, 2, 2};
    for (int s = 0; s < 4; ++s)
    {
        stage.GetCoefficients(s, count);
        EXPECT_EQ(count, counts[s]) << "stage " << s;
    }
}

TEST(OversamplerStageTest, DirectCurrentSettlesAtOneForEveryFactor)
{
    for (int octaves = 1; octaves <= 4; ++octaves)
    {
        OversamplerStage up;
        OversamplerStage down;
        up.Design(20000.0 / 48000.0, 78.0);
        down.Design(20000.0 / 48000.0, 78.0);
        const int n = 64;
        std::vector<float> in(n, 1.0f);
        std::vector<float> wide(static_cast<std::size_t>(n << octaves));
        std::vector<float> out(n);
        // Both filters keep their histories from block to block, so 20 blocks act as one step of
        // 1280 samples. Only the last block is checked, after the start-up has died away.
        for (int block = 0; block < 20; ++block)
        {
            up.Upsample(wide.data(), in.data(), n, octaves);
            if (block == 19)
            {
                // The way up is checked by itself, so that a gain error there cannot be cancelled
                // by an opposite one on the way down.
                for (float x : wide)
                    EXPECT_NEAR(x, 1.0f, 1e-4f) << "up, octaves " << octaves;
            }
            down.Downsample(out.data(), wide.data(), n, octaves);
        }
        for (float x : out)
            EXPECT_NEAR(x, 1.0f, 1e-4f) << "round trip, octaves " << octaves;
    }
}

TEST(OversamplerStageTest, RoundTripPassesALowSineAtUnitGain)
{
    OversamplerStage up;
    OversamplerStage down;
    up.Design(20000.0 / 48000.0, 78.0);
    down.Design(20000.0 / 48000.0, 78.0);
    const int n = 4800;
    std::vector<float> in(n);
    for (int i = 0; i < n; ++i)
        in[static_cast<std::size_t>(i)] =
            std::sin(2.0f * 3.14159265f * 1000.0f * static_cast<float>(i) / 48000.0f);
    std::vector<float> wide(static_cast<std::size_t>(2 * n));
    std::vector<float> out(n);
    up.Upsample(wide.data(), in.data(), n, 1);
    down.Downsample(out.data(), wide.data(), n, 1);
    float peak = 0.0f;
    // The first half is skipped as start-up. The filters' delay may move the samples off the
    // crest, but at 48 samples a cycle the nearest one is at most 3.75 degrees away and still
    // reaches 0.9979, well within the tolerance.
    for (int i = n / 2; i < n; ++i)
        peak = std::max(peak, std::abs(out[static_cast<std::size_t>(i)]));
    EXPECT_NEAR(peak, 1.0f, 0.01f);
}

TEST(OversamplerStageTest, ResetForgetsLoudInput)
{
    OversamplerStage up;
    up.Design(20000.0 / 48000.0, 78.0);
    std::vector<float> loud(32, 1.0f);
    std::vector<float> wide(32 * 16);
    up.Upsample(wide.data(), loud.data(), 32, 4);
    up.Reset();
    std::vector<float> silence(32, 0.0f);
    up.Upsample(wide.data(), silence.data(), 32, 4);
    // Exact equality is right here: with an empty history, zeros in give zeros out, and any
    // remainder of the loud block would show.
    for (float x : wide)
        EXPECT_EQ(x, 0.0f);
}

TEST(OversamplerStageTest, LowRatesStillGiveAStableDesign)
{
    // At 40 kHz and below a 20 kHz edge would leave the design undefined: such edges are held below 0.5.
    for (const double edge : {20000.0 / 32000.0, 0.5, std::nan("")})
    {
        OversamplerStage stage;
        // The edges are 0.625, exactly 0.5, and NaN. NaN compares false with everything, so a
        // check of the form edge > limit alone would let it through into the design.
        stage.Design(edge, 78.0);
        std::vector<float> in(256, 1.0f);
        std::vector<float> wide(512);
        for (int block = 0; block < 10; ++block)
            stage.Upsample(wide.data(), in.data(), 256, 1);
        for (float x : wide)
            EXPECT_NEAR(x, 1.0f, 1e-3f) << edge;
    }
}

TEST(OversamplerStageTest, WayDownIsTheStagesOneAfterAnother)
{
    // Designs whose stages have from one to four sections, each factor, blocks of uneven sizes: the whole way
    // down (which runs stages together) gives exactly the samples and histories of one stage at a time.
    for (const auto& [edge, stopband] : {std::pair{20000.0 / 48000.0, 78.0}, std::pair{0.45, 100.0},
                                         std::pair{0.2, 40.0}, std::pair{0.3, 60.0},
                                         std::pair{0.49, 140.0}, std::pair{0.45, 200.0}})
        for (std::int32_t octaves = 1; octaves <= OversamplerStage::kStages; ++octaves)
        {
            OversamplerStage whole;
            whole.Design(edge, stopband);
            // Copied after the design and before any sample, so both start with the same
            // coefficients and empty histories.
            OversamplerStage single = whole;
            std::uint32_t noise = 12345u;
            for (const std::int32_t n : {1, 7, 32, 13})
            {
                std::vector<float> in(static_cast<std::size_t>(n) << octaves);
                // The unsigned arithmetic wraps modulo 2^32, and the scaling brings the result to
                // between -0.5 and 0.5. The fixed seed gives the same samples in each run.
                for (float& x : in)
                    x = static_cast<float>(noise = noise * 1664525u + 1013904223u) * 0x1p-32f - 0.5f;
                std::vector<float> stepwise = in;
                std::vector<float> fast(static_cast<std::size_t>(n));
                whole.Downsample(fast.data(), in.data(), n, octaves);
                // The highest stage comes first, and n << stage is the number of frames it puts
                // out. With 3 octaves and n = 7, 56 samples become 28, then 14, then 7, each time
                // in place at the front of the buffer.
                for (std::int32_t stage = octaves - 1; stage >= 0; --stage)
                    single.DownsampleOneStage(stage, stepwise.data(), stepwise.data(), n << stage);
                for (std::int32_t i = 0; i < n; ++i)
                    ASSERT_EQ(fast[static_cast<std::size_t>(i)], stepwise[static_cast<std::size_t>(i)])
                        << edge << " octaves " << octaves << " n " << n << " sample " << i;
            }
            for (std::int32_t stage = 0; stage < octaves; ++stage)
            {
                // The histories are compared as well, because a difference left by the last block
                // would only be heard in a following one.
                const auto& a = whole.GetStage(stage);
                const auto& b = single.GetStage(stage);
                EXPECT_TRUE(a.xA == b.xA && a.xB == b.xB && a.yA == b.yA && a.yB == b.yB) << stage;
            }
        }
}
} // namespace
