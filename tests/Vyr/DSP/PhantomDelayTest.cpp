// The fractional delay line: its ring and guard layout, reads at whole and fractional delays, each interpolation
// type against its formula in double precision, the near linear read against the exact one, the stand-alone
// kernels, and the per-channel lines.
#include "Vyr/DSP/PhantomDelay.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

// Named, so that its helpers stay apart from other files' in a unity batch.
namespace phantom_delay_test
{
using vyr::dsp::PhantomDelay;

/** The interpolation formulas in double precision, A to D the neighbours around the position's whole part. */
double Reference(int type, double A, double B, double C, double D, double t)
{
    // All four neighbours are passed for each type, though type 0 uses only B and the default only
    // B and C. At t = 0 each case but 4 gives exactly B, so a whole delay returns a stored sample.
    switch (type)
    {
    case 0:
        return B;
    // The cubic through all four points: t = -1, 0, 1 and 2 give A, B, C and D.
    case 2:
        return B + t * (C - A / 3.0 - B / 2.0 - D / 6.0) + t * t * ((A + C) / 2.0 - B) +
               t * t * t * ((D - A) / 6.0 + (B - C) / 2.0);
    // Passes through B and C with the slopes (C - A) / 2 and (D - B) / 2 there, so neighbouring
    // segments join without a kink.
    case 3:
        return B + t * ((C - A) / 2.0) + t * t * (A - 2.5 * B + 2.0 * C - 0.5 * D) +
               t * t * t * (1.5 * (B - C) + 0.5 * (D - A));
    // This curve smooths instead of passing through the samples: at t = 0 the weights of A, B and
    // C are 1/6, 2/3 and 1/6, so a lone 1 at B reads as 0.667 even at a whole delay.
    case 4:
        return (A + C) / 6.0 + 2.0 / 3.0 * B + t * ((C - A) / 2.0) + t * t * ((A + C) / 2.0 - B) +
               t * t * t * ((D - A) / 6.0 + (B - C) / 2.0);
    // Type 1 lands here, and so does a type outside the list: the formula test runs type 5 and
    // expects linear reads from it.
    default:
        return B + (C - B) * t;
    }
}

/** A smooth but uneven signal: value i. */
float Signal(std::int64_t i)
{
    return static_cast<float>(std::sin(0.37 * static_cast<double>(i)) + 0.25 * std::cos(1.9 * static_cast<double>(i)));
}

/** What a read at the given delays returns, from the history of Signal(0 .. written - 1). */
double ExpectedRead(int type, std::int64_t written, std::size_t n, std::size_t i, double a, double b)
{
    // The ramp divides by n, not n - 1, so b itself is not reached: from 10 to 14 over 4 samples
    // the delays are 10, 11, 12 and 13. A next block that starts at b goes on without a repeated
    // step.
    const double delay = a + (b - a) * static_cast<double>(i) / static_cast<double>(n);
    // Output i stands at time written + i (the block just written starts at `written`) ... minus the delay.
    const double position = static_cast<double>(written) + static_cast<double>(i) - delay;
    // With 96 samples written, output 0 at a delay of 20.25 stands at 75.75: k is 75 and t is
    // 0.75, three quarters of the way from Signal(75) to Signal(76). A longer delay therefore
    // lowers the position, and its fraction is not the delay's own.
    const double whole = std::floor(position);
    const auto k = static_cast<std::int64_t>(whole);
    // Signal also has values at negative times, which no test writes into a line. Callers must
    // compare only once `written` exceeds the longest delay plus the one earlier neighbour, k - 1.
    return Reference(type, Signal(k - 1), Signal(k), Signal(k + 1), Signal(k + 2), position - whole);
}

TEST(PhantomDelayTest, SizesFollowTheBlockAndTheLongestDelay)
{
    PhantomDelay line;
    line.Resize(128, 10);
    // The 10 asked for is raised to the block size plus 3. The ring then holds 131 + 128 + 3 = 262
    // floats.
    EXPECT_EQ(line.GetMaxDelay(), 131u);
    EXPECT_EQ(PhantomDelay::FloatsFor(128, 10), 393u) << "ring 262 and guard 131";
}

TEST(PhantomDelayTest, WritesKeepTheGuardAMirrorOfTheRingsStart)
{
    constexpr std::uint64_t kBlock = 4;
    constexpr std::uint64_t kRing = 7 + kBlock + 3; // the longest delay is at least blockSize + 3 = 7
    std::vector<float> memory(PhantomDelay::FloatsFor(kBlock, 2), -1.0f);
    PhantomDelay line;
    // The line works in the caller's memory here, so the vector must be sized by FloatsFor with
    // the same block and delay, and must outlive the line's use.
    line.Attach(memory.data(), kBlock, 2);
    const float first[] = {1.0f, 2.0f, 3.0f, 4.0f};
    line.Write(first, 4);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(memory[i], first[i]);
        // The copies at 14 to 17 let a read that begins near the ring's end run on in a straight
        // line, without wrapping its index.
        EXPECT_EQ(memory[kRing + i], first[i]) << "mirrored at the ring's end";
    }

    // Write leaves the position where it was; only Advance moves it. From 0 it goes to 12, so the
    // next four samples straddle the ring's end at 14.
    line.Advance(kRing - 2);
    const float last[] = {5.0f, 6.0f, 7.0f, 8.0f};
    line.Write(last, 4);
    // Samples 5 and 6 fill the last two places of the ring. Samples 7 and 8 must appear twice, at
    // 14 and 15 for reads that run over the end and at 0 and 1 for reads that start after the
    // wrap.
    EXPECT_EQ(memory[kRing - 2], 5.0f);
    EXPECT_EQ(memory[kRing - 1], 6.0f);
    EXPECT_EQ(memory[kRing], 7.0f) << "into the guard";
    EXPECT_EQ(memory[kRing + 1], 8.0f);
    EXPECT_EQ(memory[0], 7.0f) << "and wrapped to the start";
    EXPECT_EQ(memory[1], 8.0f);
}

TEST(PhantomDelayTest, AdvanceWrapsAndCountsTheWraps)
{
    PhantomDelay line;
    line.Resize(128, 10);
    const std::uint64_t ring = 262;
    // From 0, 265 steps pass the end at 262 once and stop at 3. The next 258 reach 261, the last
    // place in the ring, and one more step wraps to 0, so landing exactly on the ring's length
    // counts as a wrap.
    EXPECT_EQ(line.Advance(ring + 3), 1u);
    EXPECT_EQ(line.Advance(ring - 4), 0u) << "from 3";
    EXPECT_EQ(line.Advance(1), 1u) << "onto 0";
}

TEST(PhantomDelayTest, ReadsAtWholeAndHalfDelays)
{
    PhantomDelay line;
    line.Resize(16, 64);
    std::int64_t written = 0;
    std::vector<float> block(16);
    for (int b = 0; b < 8; ++b, written += 16)
    {
        for (std::size_t i = 0; i < 16; ++i)
            block[i] = Signal(written + static_cast<std::int64_t>(i));
        line.Write(block.data(), 16);
        std::vector<float> same(16);
        // Delays count back from the block that Write has just stored, so the read comes before
        // Advance.
        line.Read(same.data(), 16, 0.0, 0.0);
        EXPECT_EQ(same, block) << "a delay of 0 reads the block just written";
        // From the third block on at least 32 samples are stored, so the furthest neighbour
        // needed, at 32 - 11 = 21, has been written.
        if (b >= 2)
        {
            std::vector<float> whole(16);
            std::vector<float> half(16);
            line.Read(whole.data(), 16, 10.0, 10.0);
            line.Read(half.data(), 16, 10.5, 10.5);
            for (std::size_t i = 0; i < 16; ++i)
            {
                const std::int64_t t = written + static_cast<std::int64_t>(i);
                // Exact equality holds because a whole delay leaves a fraction of 0, and the later
                // neighbour adds nothing.
                EXPECT_EQ(whole[i], Signal(t - 10));
                EXPECT_FLOAT_EQ(half[i], 0.5f * (Signal(t - 10) + Signal(t - 11))) << "the neighbours' mean";
            }
        }
        line.Advance(16);
    }
}

TEST(PhantomDelayTest, EveryTypeFollowsItsFormulaWithEveryRemainderOfFour)
{
    struct Delays
    {
        double start, end;
    };
    // Still, rising, falling, almost still and slowly falling. Over 32 samples the second moves
    // the read position by about 0.23 of a sample per output and the third by about 1.89, so
    // neighbouring outputs may share samples or skip some.
    const Delays delays[] = {{20.25, 20.25}, {7.3, 31.9}, {40.6, 12.1}, {33.0, 33.0 + 1e-9}, {25.5, 24.5}};
    // The lengths 29 to 32 leave remainders of 1, 2, 3 and 0 after groups of four, so an error
    // confined to the last few outputs shows up.
    for (int type = 0; type <= 5; ++type)
        for (const std::size_t n : {29u, 30u, 31u, 32u})
            for (const Delays d : delays)
            {
                PhantomDelay line;
                line.interpolation = type;
                line.Resize(32, 48);
                std::vector<float> block(n);
                std::vector<float> out(n);
                std::int64_t written = 0;
                // Enough blocks to wrap the ring (48 + 32 + 3) several times.
                for (int b = 0; b < 12; ++b, written += static_cast<std::int64_t>(n))
                {
                    for (std::size_t i = 0; i < n; ++i)
                        block[i] = Signal(written + static_cast<std::int64_t>(i));
                    line.Write(block.data(), n);
                    // The read stands between Write and Advance, while the line's position still
                    // marks the start of this block. `written` grows only in the loop's header, so
                    // ExpectedRead below counts from the same start.
                    line.Read(out.data(), n, d.start, d.end);
                    line.Advance(n);
                    // By block 3 at least 87 samples precede the block, more than the longest
                    // delay of 40.6 and its earlier neighbour need.
                    if (b < 3)
                        continue;
                    for (std::size_t i = 0; i < n; ++i)
                        ASSERT_NEAR(out[i], ExpectedRead(type, written, n, i, d.start, d.end), 2e-6)
                            << "type " << type << " n " << n << " delays " << d.start << " to " << d.end
                            << " block " << b << " sample " << i;
                }
            }
}

// From 200 down to 0.5 over 32 samples, the read position leaps about 7.2 samples per output. On
// the way up it runs backwards by about 5.2 per output, so the last output can read older samples
// than the first.
TEST(PhantomDelayTest, DelaysMovingFasterThanTimeStayInsideTheBuffer)
{
    // The line's memory is followed by samples that are not numbers: a read past its end would return one.
    constexpr std::uint64_t kBlock = 32;
    constexpr std::uint64_t kMaxDelay = 200;
    const std::uint64_t floats = PhantomDelay::FloatsFor(kBlock, kMaxDelay);
    // A value that is not a number fails ASSERT_NEAR whatever the tolerance, so even one stray
    // sample mixed into an output is caught.
    std::vector<float> memory(floats + 256, std::nanf(""));
    struct Sweep
    {
        double from, to;
        std::size_t n;
    };
    // Falling from the longest delay to nearly none, rising back, and single samples of each (the cubic types
    // read two samples ahead: no delay below 2 reads only what was written).
    const Sweep sweeps[] = {{200.0, 0.5, kBlock}, {0.5, 200.0, kBlock}, {200.0, 0.25, 1}, {2.25, 199.5, 1},
                            {150.0, 3.0, 17}};
    for (int type = 0; type <= 4; ++type)
        for (const Sweep sweep : sweeps)
        {
            PhantomDelay line;
            line.interpolation = type;
            line.Attach(memory.data(), kBlock, kMaxDelay);
            std::vector<float> block(sweep.n);
            std::vector<float> out(sweep.n);
            std::int64_t written = 0;
            // Every write position meets the sweep, shifted a little each time.
            const int blocks = 1200 / static_cast<int>(sweep.n) + 40;
            // The ring is 200 + 32 + 3 = 235 floats. Single samples make 1240 steps and blocks of
            // 32 make 77, or 2464 samples, so each length goes round several times.
            for (int b = 0; b < blocks; ++b, written += static_cast<std::int64_t>(sweep.n))
            {
                for (std::size_t i = 0; i < sweep.n; ++i)
                    block[i] = Signal(written + static_cast<std::int64_t>(i));
                line.Write(block.data(), sweep.n);
                const double shift = 0.25 * (b % 4);
                // The shift of 0 to 0.75 always moves the start towards the other end of the
                // sweep. Added to a falling sweep, it would ask for 200.75, more than the line was
                // sized for.
                const double from = sweep.from > sweep.to ? sweep.from - shift : sweep.from + shift;
                line.Read(out.data(), sweep.n, from, sweep.to);
                line.Advance(sweep.n);
                // 240 samples cover the longest delay with its earlier neighbour, and have filled
                // the 235 places of the ring once.
                if (written < 240)
                    continue;
                for (std::size_t i = 0; i < sweep.n; ++i)
                    ASSERT_NEAR(out[i], ExpectedRead(type, written, sweep.n, i, from, sweep.to), 2e-6)
                        << "type " << type << " from " << from << " to " << sweep.to << " n " << sweep.n
                        << " block " << b << " sample " << i;
            }
        }
}

TEST(PhantomDelayTest, NearLinearReadsStayWithinFloatRoundingOfTheExactOnes)
{
    // Still, creeping across whole samples either way within a call (and across the ring's end), a delay
    // moving by the most the near read takes in single precision, and faster ones that it hands to Read.
    struct Delays
    {
        double start, end;
    };
    const Delays delays[] = {{20.25, 20.25},  {37.0, 37.0},   {20.1, 20.9},    {20.9, 20.1},  {50.5, 49.2},
                             {33.0, 33.0 + 1e-9}, {80.0, 84.0}, {84.0, 80.0}, {7.3, 91.9}, {90.6, 12.1}};
    for (const std::size_t n : {1u, 5u, 30u, 31u, 64u, 127u, 128u})
        for (const Delays d : delays)
        {
            PhantomDelay line;
            line.Resize(128, 100);
            std::vector<float> block(n);
            std::vector<float> near(n);
            std::vector<float> exact(n);
            std::int64_t written = 0;
            // The ring is 262 floats here, as the delay of 100 is raised to 131. Even single
            // samples make 412 steps, enough to cross its end.
            for (int b = 0; b < 400 / static_cast<int>(n) + 12; ++b, written += static_cast<std::int64_t>(n))
            {
                for (std::size_t i = 0; i < n; ++i)
                    block[i] = Signal(written + static_cast<std::int64_t>(i));
                line.Write(block.data(), n);
                // Both reads come between the same Write and Advance, so they start from one
                // position and any difference is in the arithmetic.
                line.ReadLinearNear(near.data(), n, d.start, d.end);
                line.Read(exact.data(), n, d.start, d.end);
                line.Advance(n);
                if (written < 100)
                    continue;
                for (std::size_t i = 0; i < n; ++i)
                {
                    ASSERT_NEAR(near[i], exact[i], 2e-6f) << "n " << n << " delays " << d.start << " to " << d.end
                                                          << " block " << b << " sample " << i;
                    // Comparing with the formula as well catches an error that both reads share,
                    // which the check above would let through.
                    ASSERT_NEAR(near[i], ExpectedRead(1, written, n, i, d.start, d.end), 3e-6)
                        << "n " << n << " delays " << d.start << " to " << d.end << " block " << b << " sample "
                        << i;
                }
            }
        }
}

TEST(PhantomDelayTest, HeldLinearReadsAreTheNearReadsAtThatDelayTimesTheGain)
{
    // Fractional and whole delays, the shortest and the longest, through many write positions, across the
    // ring's end and its mirrored guard; and delays a hair above a whole sample, whose fraction rounds to 1 in
    // single precision, so the near read takes the next pair of samples.
    for (const double delay : {1.0, 1.25, 2.5, 20.75, 37.0, 63.999, 99.5, 100.0, 20.0 + 1e-9, 37.0 + 3e-9})
        for (const std::size_t n : {1u, 3u, 4u, 7u, 64u, 128u})
        {
            PhantomDelay line;
            line.Resize(128, 100);
            std::vector<float> block(n);
            std::vector<float> held(n);
            std::vector<float> near(n);
            std::int64_t written = 0;
            for (int b = 0; b < 900 / static_cast<int>(n) + 12; ++b, written += static_cast<std::int64_t>(n))
            {
                for (std::size_t i = 0; i < n; ++i)
                    block[i] = Signal(written + static_cast<std::int64_t>(i));
                line.Write(block.data(), n);
                // The held read applies the gain itself, while the near read is scaled afterwards.
                line.ReadLinearHeld(held.data(), n, delay, 0.93f);
                line.ReadLinearNear(near.data(), n, delay, delay);
                for (float& v : near)
                    v *= 0.93f;
                line.Advance(n);
                // No early blocks are skipped, since both reads see the same memory whatever it
                // holds. Equality is exact, so a change to the order of the multiplications in
                // either read, such as scaling the weights instead of the result, could fail here
                // by a rounding.
                ASSERT_EQ(held, near) << "delay " << delay << " n " << n << " block " << b;
            }
        }
}

TEST(PhantomDelayTest, ReadsAllocateNothing)
{
    PhantomDelay line;
    line.Resize(32, 100);
    std::vector<float> block(32, 0.5f);
    // Declared after the line and the vector have taken their memory, so that only the calls in
    // the loop fall within its scope.
    vyr::test::ScopedAllocationCheck check;
    for (int type = 0; type <= 4; ++type)
    {
        line.interpolation = type;
        line.Write(block.data(), 32);
        line.Read(block.data(), 32, 10.3, 60.8);
        line.ReadLinearNear(block.data(), 32, 10.3, 10.4);
        line.Advance(32);
    }
}

TEST(PhantomDelayTest, StandAloneKernelsReadBetweenTwoPositions)
{
    std::vector<float> source(40);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = Signal(static_cast<std::int64_t>(i));
    struct Span
    {
        double start, end;
    };
    for (const Span span : {Span{1.0, 30.0}, Span{3.7, 12.2}, Span{30.5, 2.25}, Span{5.0, 5.0}})
        for (const std::size_t n : {1u, 4u, 13u, 22u})
        {
            std::vector<float> linear(n);
            std::vector<float> stepped(n);
            std::vector<float> lagrange(n);
            // The two linear kernels take their arguments in different orders: this one has the
            // output first, the stepping one has the source first and the output third.
            vyr::dsp::InterpolateLinear(linear.data(), source.data(), n, span.start, span.end);
            // The step divides by n as the delay ramp does: from 1 to 30 in 4 outputs it is 7.25,
            // giving 1, 8.25, 15.5 and 22.75.
            vyr::dsp::InterpolateLinearStep(source.data(), n, stepped.data(), span.start,
                                            (span.end - span.start) / static_cast<double>(n));
            vyr::dsp::InterpolateLagrange(lagrange.data(), source.data(), n, span.start, span.end);
            EXPECT_EQ(linear, stepped);
            for (std::size_t i = 0; i < n; ++i)
            {
                const double x =
                    span.start + static_cast<double>(i) * (span.end - span.start) / static_cast<double>(n);
                // The spans keep k at 1 or more, as k - 1 is unsigned and would wrap below that,
                // and k + 2 at 32 or less, inside the 40 samples.
                const auto k = static_cast<std::size_t>(std::floor(x));
                const double t = x - static_cast<double>(k);
                const auto at = [&](std::size_t j) { return static_cast<double>(source[j]); };
                EXPECT_NEAR(linear[i], Reference(1, 0, at(k), at(k + 1), 0, t), 1e-6) << x;
                EXPECT_NEAR(lagrange[i], Reference(2, at(k - 1), at(k), at(k + 1), at(k + 2), t), 2e-6) << x;
            }
        }
}

TEST(PhantomDelayTest, MultiChannelLinesWriteAndReadAtTheirOffsets)
{
    vyr::MultiChannelDelayLine lines;
    EXPECT_EQ(lines.GetNumChannels(), 0u);
    lines.Resize(3, 8, 20);
    ASSERT_EQ(lines.GetNumChannels(), 3u);
    EXPECT_EQ(lines.GetLine(2).GetMaxDelay(), 20u);
    EXPECT_EQ(lines.GetLine(1).interpolation, 1);

    // Each channel's buffer holds 12 samples, of which the 8 from offset 4 are the block.
    constexpr std::size_t kOffset = 4;
    // The value -9 is never written as a signal, so a sample touched before the offset stands out.
    std::vector<std::vector<float>> in(3, std::vector<float>(12, -9.0f));
    std::vector<std::vector<float>> out(3, std::vector<float>(12, -9.0f));
    std::vector<const float*> inPointers;
    std::vector<float*> outPointers;
    for (std::size_t c = 0; c < 3; ++c)
    {
        inPointers.push_back(in[c].data());
        outPointers.push_back(out[c].data());
    }
    for (int b = 0; b < 4; ++b)
    {
        // Each value names its channel and time: channel 1 at time 19 holds 119. A swapped channel
        // or a read one sample off gives a different number.
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < 8; ++i)
                in[c][kOffset + i] = static_cast<float>(100 * c + 8 * b + i);
        lines.WriteAll(inPointers.data(), 8, kOffset);
        lines.ReadAll(outPointers.data(), 8, kOffset, 5.0, 5.0);
        lines.AdvanceAll(8);
    }
    for (std::size_t c = 0; c < 3; ++c)
    {
        for (std::size_t i = 0; i < kOffset; ++i)
            EXPECT_EQ(out[c][i], -9.0f) << "before the offset untouched";
        // `out` keeps only the last block, which starts at time 24. With a delay of 5, channel 1
        // begins at 100 + 24 - 5 = 119.
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(out[c][kOffset + i], static_cast<float>(100 * c + 24 + i - 5)) << "channel " << c;
    }

    lines.ClearAll();
    // Nothing is written after the clear, so these reads reach only old history: left in place, it
    // would give channel 1 about 126.5 at first.
    lines.ReadAll(outPointers.data(), 8, kOffset, 5.5, 9.0);
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(out[c][kOffset + i], 0.0f);
}
} // namespace phantom_delay_test
