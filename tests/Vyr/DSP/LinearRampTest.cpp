/*
 * Drives a value that moves in a straight line to a target over a given number of samples, and
 * holds it afterwards. Render writes a block and moves on, Advance moves on and returns the value
 * reached, and PeekAhead returns that value without moving. SetTarget starts from wherever the
 * ramp stands, so several tests first bring it to a known position and then retarget. Landing
 * exactly on the target is checked with plain equality, while points on the way may differ by
 * rounding.
 */
#include "Vyr/DSP/LinearRamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using vyr::LinearRamp;

std::vector<float> Render(LinearRamp& ramp, std::uint32_t n)
{
    // The filler is a value no test uses, so a sample that Render leaves unwritten shows up in the
    // comparison.
    std::vector<float> out(n, -123.0f);
    ramp.Render(out.data(), n);
    return out;
}

TEST(LinearRamp, HoldsItsInitialValue)
{
    LinearRamp ramp(0.3f);
    EXPECT_EQ(ramp.GetValue(), 0.3f);
    EXPECT_FALSE(ramp.IsRamping());
    for (const std::uint32_t n : {1u, 7u, 64u})
        EXPECT_EQ(Render(ramp, n), std::vector<float>(n, 0.3f));
    EXPECT_EQ(ramp.Advance(100), 0.3f);
    EXPECT_EQ(ramp.PeekAhead(100), 0.3f);
}

TEST(LinearRamp, SetTargetJumpsWhenThereIsNothingToRamp)
{
    struct Case
    {
        const char* name;
        int length;
        float target;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{"SameTarget", 100, 0.5f},
                          {"ZeroLength", 0, 2.0f},
                          {"NegativeLength", -5, 2.0f},
                          {"NaNTarget", 100, nan}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LinearRamp ramp(0.5f);
        // Leaves a half-finished ramp behind, at position 50 of 100 with value 0.75, before the
        // jump to 0.5. The zero length and position expected below therefore prove a reset and not
        // just a fresh object.
        ramp.SetTarget(100, 1.0f);
        ramp.Advance(50);
        ramp.SetImmediate(0.5f);
        ramp.SetTarget(c.length, c.target);
        EXPECT_FALSE(ramp.IsRamping());
        EXPECT_EQ(ramp.GetLength(), 0);
        EXPECT_EQ(ramp.GetPosition(), 0);
        // NaN is unequal to itself, so this case needs isnan instead of EXPECT_EQ.
        if (std::isnan(c.target))
            EXPECT_TRUE(std::isnan(ramp.GetValue()));
        else
            EXPECT_EQ(ramp.GetValue(), c.target);
    }
    // From NaN nothing can be interpolated: the next target is taken at once.
    LinearRamp ramp(nan);
    ramp.SetTarget(100, 1.0f);
    EXPECT_EQ(ramp.GetValue(), 1.0f);
}

TEST(LinearRamp, RendersTheRampThenTheTarget)
{
    LinearRamp ramp(0.0f);
    ramp.SetTarget(4, 1.0f);
    // The first sample is the start value, not the first step. Sample i is i / 4 here, so the
    // target appears at index 4, the ramp's length, and holds from there.
    EXPECT_EQ(Render(ramp, 7), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f}));
    // The position stops at the length, although seven samples were rendered.
    EXPECT_EQ(ramp.GetPosition(), 4);
    EXPECT_FALSE(ramp.IsRamping());
    EXPECT_EQ(ramp.GetValue(), 1.0f);

    // Nothing rendered for n = 0, nothing moved.
    ramp.SetTarget(4, 0.0f);
    // A null buffer is allowed when n is 0. The new ramp must still stand at its start, 1.0.
    ramp.Render(nullptr, 0);
    EXPECT_EQ(ramp.GetPosition(), 0);
    EXPECT_EQ(ramp.GetValue(), 1.0f);
}

TEST(LinearRamp, EndsExactlyOnItsTarget)
{
    // Targets whose difference from the start does not survive single precision: the formula alone would
    // end (and hold) an ulp or more away from the target.
    struct Case
    {
        float start;
        float target;
        int length;
    };
    // Near 1e8 neighbouring floats are 8 apart, so 1 - 1e8 rounds to -1e8, and start plus
    // difference gives 0 instead of 1.
    const Case cases[] = {{1e8f, 1.0f, 3}, {0.1f, 0.7f, 441}, {-0.3f, 0.9f, 1000}, {1.0f, 0.0f, 441}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        LinearRamp ramp(c.start);
        ramp.SetTarget(c.length, c.target);
        // Five samples beyond the last step cover the arrival at index c.length and the hold after
        // it.
        const std::vector<float> out = Render(ramp, static_cast<std::uint32_t>(c.length + 5));
        EXPECT_EQ(out.front(), c.start);
        for (std::size_t i = static_cast<std::size_t>(c.length); i < out.size(); ++i)
            EXPECT_EQ(out[i], c.target);
        EXPECT_EQ(ramp.GetValue(), c.target);
        // Asking for the target it already holds starts nothing.
        ramp.SetTarget(c.length, c.target);
        EXPECT_FALSE(ramp.IsRamping());

        LinearRamp stepped(c.start);
        stepped.SetTarget(c.length, c.target);
        EXPECT_EQ(stepped.PeekAhead(c.length), c.target);
        // An advance past the end, here by 10 samples, stops at the target.
        EXPECT_EQ(stepped.Advance(c.length + 10), c.target);
    }
}

TEST(LinearRamp, RetargetStartsFromTheValueReached)
{
    LinearRamp ramp(0.0f);
    ramp.SetTarget(100, 1.0f);
    ramp.Advance(25);
    const float reached = ramp.GetValue();
    EXPECT_FLOAT_EQ(reached, 0.25f);

    ramp.SetTarget(10, -1.0f);
    EXPECT_EQ(ramp.GetPosition(), 0);
    EXPECT_EQ(ramp.GetLength(), 10);
    // Retargeting must not make the value jump: the new ramp's first sample is the value the old
    // one had reached.
    EXPECT_EQ(ramp.GetValue(), reached);
    const std::vector<float> out = Render(ramp, 12);
    EXPECT_EQ(out[0], reached);
    // Halfway through the new ramp: 0.25 + 5 * (-1.25) / 10 = -0.375.
    EXPECT_FLOAT_EQ(out[5], reached + 5.0f * (-1.0f - reached) / 10.0f);
    EXPECT_EQ(out[10], -1.0f);
}

TEST(LinearRamp, AdvanceAndPeekAheadAgree)
{
    // From position 13 there are 87 samples left. A step of -3 counts as no step, 32 leads to 45,
    // and 99 or more ends at 100.
    for (const int step : {-3, 0, 1, 7, 32, 99, 100, 1000})
    {
        SCOPED_TRACE(step);
        LinearRamp ramp(2.0f);
        ramp.SetTarget(100, -2.0f);
        ramp.Advance(13);
        const int before = ramp.GetPosition();
        const float peeked = ramp.PeekAhead(step);
        // Checked before Advance, which moves the position itself.
        EXPECT_EQ(ramp.GetPosition(), before);
        EXPECT_EQ(ramp.Advance(step), peeked);
        EXPECT_EQ(ramp.GetPosition(), std::clamp(before + step, before, 100));
    }
}

TEST(LinearRamp, BlockSizeDoesNotChangeTheOutput)
{
    // A fade, a retarget halfway through it and a hold, rendered whole and in blocks.
    constexpr std::uint32_t kTotal = 3000;
    const auto renderInBlocks = [](std::uint32_t blockSize)
    {
        LinearRamp ramp(0.2f);
        ramp.SetTarget(1000, -0.7f);
        std::vector<float> out(kTotal);
        for (std::uint32_t done = 0; done < kTotal;)
        {
            // True for one block only, the one that reaches past sample 600. With blocks of 7 that
            // is the block from 595: a head of 5 samples, the retarget, then a full block from
            // 600. Since count is at least 1, done then exceeds 600 and the retarget cannot
            // repeat.
            if (done <= 600 && done + blockSize > 600)
            {
                // Retarget at the same sample whatever the block size.
                const std::uint32_t head = 600 - done;
                ramp.Render(out.data() + done, head);
                done += head;
                ramp.SetTarget(777, 0.9f);
            }
            const std::uint32_t count = std::min(blockSize, kTotal - done);
            ramp.Render(out.data() + done, count);
            done += count;
        }
        return out;
    };
    const std::vector<float> whole = renderInBlocks(kTotal);
    // The second ramp starts at sample 600 and lasts 777, so sample 1377 is the first to hold the
    // target.
    EXPECT_EQ(whole[600 + 777], 0.9f);
    for (const std::uint32_t blockSize : {1u, 7u, 32u, 33u, 512u})
    {
        SCOPED_TRACE(blockSize);
        const std::vector<float> blocks = renderInBlocks(blockSize);
        // The tolerance leaves room for rounding that depends on where blocks begin.
        for (std::uint32_t i = 0; i < kTotal; ++i)
            ASSERT_NEAR(blocks[i], whole[i], 1e-6f) << i;
        // The hold after the ramp is the target itself.
        EXPECT_EQ(blocks.back(), 0.9f);
    }
}
} // namespace
