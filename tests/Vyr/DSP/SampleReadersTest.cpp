// The fractional-position readers: whole-frame copies for every type, the three interpolations against their
// formulas, backward and zero steps, several channels, planar layouts, and the loop crossfade with its pool.
#include "Vyr/DSP/SampleReaders.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using vyr::MemoryPool;

// Checks each reader against expected values worked out straight from the source frames.
// ReaderSource builds one predictable signal as 16-bit values and as floats, LinearAt and CubicAt
// compute single samples from it, and ReaderOutput collects what a reader writes. The tests pass a
// start position that the reader advances in place, then compare both the samples and the end
// position. The table test sends each case through all four source layouts, and the last two tests
// cover the loop crossfade with its fade tables and pool.
constexpr float kReaderScale = 1.0f / 32768.0f;

/** Interleaved 16-bit frames: frame f, channel c holds (f * 37 + c * 11) mod 2000 - 1000, with one guard frame
    before frame 0 (the pointer handed to the readers points past it). */
struct ReaderSource
{
    ReaderSource(std::uint32_t frameCount, std::uint32_t channelCount) : frames(frameCount), channels(channelCount)
    {
        // The three extra frames are the guard before frame 0 and two zero frames after the last
        // one, so an interpolation at the last frame still reads inside the vector.
        values.assign(static_cast<std::size_t>(frames + 3) * channels, 0);
        // The sum is unsigned, so subtracting 1000 wraps below zero and the narrowing cast brings
        // it back: frame 0 of channel 0 gives 0 - 1000, stored as -1000. The ramp climbs 37 a
        // frame until frame 54 (998), and frame 55 drops to -965.
        for (std::uint32_t f = 0; f < frames; ++f)
            for (std::uint32_t c = 0; c < channels; ++c)
                values[(f + 1) * channels + c] = static_cast<std::int16_t>((f * 37 + c * 11) % 2000 - 1000);
        // The scale is a power of two, so each 16-bit value converts to float without rounding.
        // That lets tests compare 16-bit and float reads with exact equality.
        for (std::int16_t v : values)
            floats.push_back(static_cast<float>(v) * kReaderScale);
    }
    const std::int16_t* Int16() const { return values.data() + channels; }
    const float* Float() const { return floats.data() + channels; }
    // Accepts frames from -1 (the guard) to frames + 1. The signed frame number keeps -1 from
    // wrapping before the guard's offset is added.
    float At(std::int64_t frame, std::uint32_t channel) const
    {
        return floats[static_cast<std::size_t>((frame + 1) * channels + channel)];
    }

    std::uint32_t frames;
    std::uint32_t channels;
    std::vector<std::int16_t> values;
    std::vector<float> floats;
};

struct ReaderOutput
{
    // -9 lies outside the range of any scaled sample, so a slot the reader left unwritten stands
    // out. The pointers refer to the buffers' own storage, so the buffers must not be resized
    // afterwards, and a copy of this struct would still point into the original.
    ReaderOutput(std::uint32_t channels, std::uint32_t count) : buffers(channels, std::vector<float>(count, -9.0f))
    {
        for (auto& buffer : buffers)
            pointers.push_back(buffer.data());
    }
    std::vector<std::vector<float>> buffers;
    std::vector<float*> pointers;
};

// Position 2.25 in one channel splits into frame 2 and fraction 0.25: frames 2 and 3 hold -926 and
// -889, so the result is -916.75 before scaling.
float LinearAt(const ReaderSource& source, double p, std::uint32_t c)
{
    const double k = std::floor(p);
    const auto f = static_cast<float>(p - k);
    const float a = source.At(static_cast<std::int64_t>(k), c);
    const float b = source.At(static_cast<std::int64_t>(k) + 1, c);
    return a + (b - a) * f;
}

// The curve passes through x0 at t = 0 and x1 at t = 1; the outer two frames only shape the
// slopes. It needs one frame before the position and two after, so a position from 0 up to 1
// already uses the guard frame.
float CubicAt(const ReaderSource& source, double p, std::uint32_t c)
{
    const double k = std::floor(p);
    const auto t = static_cast<float>(p - k);
    const auto frame = static_cast<std::int64_t>(k);
    const float xm1 = source.At(frame - 1, c), x0 = source.At(frame, c), x1 = source.At(frame + 1, c),
                x2 = source.At(frame + 2, c);
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm1);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

TEST(SampleReaders, WholeFrameCopyForEveryTypeEvenAnUnknownOne)
{
    const ReaderSource source(64, 2);
    // Type 3 is no known interpolation. A whole start position with a step of 1 needs none, so it
    // must copy frames just as the other types do.
    for (const std::int32_t type : {0, 1, 2, 3})
    {
        SCOPED_TRACE(type);
        ReaderOutput out(2, 10);
        double position = 12.0;
        vyr::ReadResampledInt16(source.Int16(), position, 10, out.pointers.data(), 2, type, 1.0);
        EXPECT_EQ(position, 22.0);
        for (std::uint32_t c = 0; c < 2; ++c)
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(out.buffers[c][i], source.At(12 + i, c));
        ReaderOutput floats(2, 10);
        position = 12.0;
        vyr::ReadResampledFloat(source.Float(), position, 10, floats.pointers.data(), 2, type, 1.0);
        EXPECT_EQ(floats.buffers, out.buffers);
    }
}

TEST(SampleReaders, UnknownTypeOffTheWholeFrameWritesNothing)
{
    const ReaderSource source(64, 1);
    ReaderOutput out(1, 4);
    double position = 12.5;
    vyr::ReadResampledInt16(source.Int16(), position, 4, out.pointers.data(), 1, 3, 1.0);
    EXPECT_EQ(position, 12.5);
    EXPECT_EQ(out.buffers[0], std::vector<float>(4, -9.0f));
    // A count of zero must leave the position alone, even with a valid type and a step that isn't
    // 1.
    position = 3.0;
    vyr::ReadResampledInt16(source.Int16(), position, 0, out.pointers.data(), 1, 1, 0.7);
    EXPECT_EQ(position, 3.0);
}

TEST(SampleReaders, NearestLinearAndCubicFollowTheirFormulas)
{
    const ReaderSource source(64, 1);
    ReaderOutput out(1, 1);
    // Nearest takes floor(p + 0.5): 2.5 becomes 3, while 2.49 gives floor(2.99), which is 2.
    double position = 2.5;
    vyr::ReadResampledInt16(source.Int16(), position, 1, out.pointers.data(), 1, 0, 0.5);
    EXPECT_EQ(out.buffers[0][0], source.At(3, 0));
    position = 2.49;
    vyr::ReadResampledInt16(source.Int16(), position, 1, out.pointers.data(), 1, 0, 0.5);
    EXPECT_EQ(out.buffers[0][0], source.At(2, 0));
    position = 2.25;
    vyr::ReadResampledInt16(source.Int16(), position, 1, out.pointers.data(), 1, 1, 0.5);
    EXPECT_NEAR(out.buffers[0][0], 0.75f * source.At(2, 0) + 0.25f * source.At(3, 0), 1e-7f);
    position = 7.0;
    vyr::ReadResampledInt16(source.Int16(), position, 1, out.pointers.data(), 1, 2, 0.5);
    EXPECT_NEAR(out.buffers[0][0], source.At(7, 0), 1e-7f) << "cubic at an integer position is the frame";

    // Frames 0 to 20 of the source rise by 37 per frame: a straight line, which the cubic reproduces.
    position = 5.3;
    // Frames 4 to 7 hold -852, -815, -778 and -741, so the squared and cubed terms cancel and both
    // formulas give -815 + 0.3 * 37 = -803.9 before scaling.
    vyr::ReadResampledFloat(source.Float(), position, 1, out.pointers.data(), 1, 2, 0.5);
    EXPECT_NEAR(out.buffers[0][0], LinearAt(source, 5.3, 0), 1e-6f);
}

struct ReaderCase
{
    const char* name;
    std::int32_t type;
    std::uint32_t channels;
    double start;
    double step;
    std::uint32_t count;
};

class SampleReadersTable : public ::testing::TestWithParam<ReaderCase>
{
};

TEST_P(SampleReadersTable, EveryLayoutMatchesThePerFrameFormula)
{
    const ReaderCase& test = GetParam();
    const ReaderSource source(400, test.channels);
    std::vector<std::vector<std::int16_t>> planar16(test.channels);
    std::vector<std::vector<float>> planarFloat(test.channels);
    std::vector<const std::int16_t*> planar16Pointers;
    std::vector<const float*> planarFloatPointers;
    for (std::uint32_t c = 0; c < test.channels; ++c)
    {
        // The bound 402 follows from the 400-frame source: its guard, its frames and the two zero
        // frames. Changing the source's size means changing this too.
        for (std::int64_t f = -1; f < 402; ++f)
        {
            planar16[c].push_back(source.values[static_cast<std::size_t>((f + 1) * test.channels + c)]);
            planarFloat[c].push_back(source.At(f, c));
        }
        // Skips the guard, so index -1 is readable in each plane. The pointer is taken only once
        // the plane is full, since growing the vector could move it.
        planar16Pointers.push_back(planar16[c].data() + 1);
        planarFloatPointers.push_back(planarFloat[c].data() + 1);
    }

    for (int layout = 0; layout < 4; ++layout)
    {
        SCOPED_TRACE(layout);
        ReaderOutput out(test.channels, test.count);
        double position = test.start;
        if (layout == 0)
            vyr::ReadResampledInt16(source.Int16(), position, test.count, out.pointers.data(), test.channels, test.type,
                                    test.step);
        else if (layout == 1)
            vyr::ReadResampledFloat(source.Float(), position, test.count, out.pointers.data(), test.channels, test.type,
                                    test.step);
        else if (layout == 2)
            vyr::ReadResampledPlanarInt16(planar16Pointers.data(), position, test.count, out.pointers.data(),
                                          test.channels, test.type, test.step);
        else
            vyr::ReadResampledPlanarFloat(planarFloatPointers.data(), position, test.count, out.pointers.data(),
                                          test.channels, test.type, test.step);
        EXPECT_NEAR(position, test.start + test.count * test.step, 1e-9);
        for (std::uint32_t c = 0; c < test.channels; ++c)
            for (std::uint32_t i = 0; i < test.count; ++i)
            {
                // Computed from the index instead of by repeated addition, so rounding doesn't
                // build up in the expected position.
                const double p = test.start + i * test.step;
                float expected = 0.0f;
                if (test.type == 0)
                    expected = source.At(static_cast<std::int64_t>(std::floor(p + 0.5)), c);
                else if (test.type == 1)
                    expected = LinearAt(source, p, c);
                else
                    expected = CubicAt(source, p, c);
                // 32-bit offsets in the four-frame kernel round the fraction slightly.
                ASSERT_NEAR(out.buffers[c][i], expected, 2e-5f) << "channel " << c << " frame " << i;
            }
    }
}

// Starts, steps and counts must keep each position, and the neighbours its interpolation reads,
// within the source's 400 frames. For example, LinearBackMono ends at 30.5 - 14 * 1.9 = 3.9. The
// names become test name suffixes, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleReadersTable,
    ::testing::Values(
        ReaderCase{"NearestUp", 0, 1, 10.3, 0.77, 37}, ReaderCase{"NearestBack", 0, 2, 300.2, -1.25, 21},
        ReaderCase{"LinearMono", 1, 1, 10.25, 0.61, 43}, ReaderCase{"LinearMonoSlow", 1, 1, 0.5, 0.13, 64},
        ReaderCase{"LinearMonoNearTwo", 1, 1, 3.9, 1.85, 120},
        ReaderCase{"LinearStereo", 1, 2, 20.5, 1.37, 33}, ReaderCase{"LinearThree", 1, 3, 5.1, 0.9, 19},
        ReaderCase{"LinearBack", 1, 2, 200.75, -0.83, 41}, ReaderCase{"LinearBackMono", 1, 1, 30.5, -1.9, 15},
        ReaderCase{"CubicStereo", 2, 2, 3.7, 1.21, 29}, ReaderCase{"CubicThree", 2, 3, 50.2, -0.7, 17},
        ReaderCase{"CubicMono", 2, 1, 1.0, 2.5, 9}),
    [](const ::testing::TestParamInfo<ReaderCase>& param) { return std::string(param.param.name); });

TEST(SampleReaders, ZeroStepRepeatsOnePosition)
{
    const ReaderSource source(64, 2);
    for (const std::int32_t type : {0, 1, 2})
    {
        ReaderOutput out(2, 9);
        double position = 10.4;
        vyr::ReadResampledInt16(source.Int16(), position, 9, out.pointers.data(), 2, type, 0.0);
        EXPECT_EQ(position, 10.4);
        for (std::uint32_t c = 0; c < 2; ++c)
            EXPECT_EQ(out.buffers[c], std::vector<float>(9, out.buffers[c][0]));
    }
}

TEST(SampleReaders, CrossfadeStartsOnTheCurrentFrameAndGivesThePoolBack)
{
    const ReaderSource source(400, 2);
    // Loop [100, 300), crossfade of 50 frames: zone [250, 300).
    std::vector<float> fadeIn(50), fadeOut(50);
    for (int i = 0; i < 50; ++i)
    {
        fadeIn[i] = static_cast<float>(i) / 50.0f;
        fadeOut[i] = 1.0f - fadeIn[i];
    }
    MemoryPool pool(4096);
    // Moves the pool off its starting point, so the later checks prove that the reader returns to
    // the caller's mark and not merely to an empty pool.
    pool.Allocate(48);
    const MemoryPool::Position before = pool.GetPosition();
    for (const std::int32_t type : {0, 1, 2})
    {
        SCOPED_TRACE(type);
        ReaderOutput out(2, 50);
        double position = 250.0;
        // The loop length is 200, so output i mixes frame 50 + i, fading in, with frame 250 + i,
        // fading out. At i = 10 that is 0.2 of frame 60 plus 0.8 of frame 260.
        vyr::ReadLoopedInt16(source.Int16(), position, 50, out.pointers.data(), 2, fadeIn.data(), 1.0, fadeOut.data(),
                             200, 250, type, pool, 50);
        // The position stops at the loop's end, 300; the reader does not wrap it back to 100.
        EXPECT_EQ(position, 300.0);
        EXPECT_EQ(pool.GetPosition().pointer, before.pointer);
        EXPECT_EQ(pool.GetPosition().block, before.block);
        for (std::uint32_t c = 0; c < 2; ++c)
        {
            EXPECT_EQ(out.buffers[c][0], source.At(250, c)) << "fade-in 0, fade-out 1";
            for (int i = 0; i < 50; ++i)
                EXPECT_NEAR(out.buffers[c][i], source.At(50 + i, c) * fadeIn[i] + source.At(250 + i, c) * fadeOut[i],
                            1e-6f);
        }
        ReaderOutput floats(2, 50);
        position = 250.0;
        vyr::ReadLoopedFloat(source.Float(), position, 50, floats.pointers.data(), 2, fadeIn.data(), 1.0,
                             fadeOut.data(), 200, 250, type, pool, 50);
        EXPECT_EQ(floats.buffers, out.buffers);
    }
}

TEST(SampleReaders, CrossfadeGainIndexStaysInsideItsTable)
{
    // Positions a hair below the zone's end land on index X - 1; the floor of an offset that rounds up to X
    // must not read past a table of exactly X entries.
    const ReaderSource source(64, 1);
    std::vector<float> fadeIn(4, 0.5f), fadeOut(4, 0.5f);
    // The reader is told of four gains, so this fifth entry is a trap. Used at position 24, it
    // would scale frames 14 and 24 (-482 and -112) to about -18, whereas gains of 0.5 give about
    // -0.009.
    fadeIn.push_back(1000.0f);
    fadeOut.push_back(1000.0f);
    MemoryPool pool(1024);
    ReaderOutput out(1, 3);
    double position = 23.9;
    // The zone starts at 20, so the three positions have offsets of about 3.9, 3.95 and 4.0, and
    // all must use gain index 3.
    vyr::ReadLoopedFloat(source.Float(), position, 3, out.pointers.data(), 1, fadeIn.data(), 0.05, fadeOut.data(), 10,
                         20, 1, pool, 4);
    for (const float value : out.buffers[0])
        EXPECT_LT(std::abs(value), 1.0f);
}
} // namespace
