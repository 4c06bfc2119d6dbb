// The single-stream grain engine on buffers of the test's own: onset timing, position movement, the grain's
// read, window and mix, transposition and gain limits, channel counts, and repeatable renders.

#include "Vyr/Oscillators/Grain/GrainEngine.h"
#include "Vyr/Oscillators/Grain/GrainWindowTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vyr
{
namespace
{
// The default source of 48000 frames lasts exactly one second at this rate, and the two-second
// limit on an interval comes to 96,000 frames.
constexpr double kEngineRate = 48000.0;
constexpr int kEngineBlock = 512;

/** An engine over buffers it owns, a source of `frames` ramp frames (frame f holds f + 1). */
struct StreamEngineRig
{
    // The engine works on raw pointers into these vectors, so none may be resized or moved once
    // the constructor has run. The ring is sized from the same grain length, ratio limit and block
    // size that Init receives; change them together.
    explicit StreamEngineRig(int channels = 1, int sourceChannels = 1, int frames = 48000, int maxGrain = 24000,
                       double maxRatio = 16.0)
        : grainBuffer(GrainEngine::GrainBufferFloats(maxGrain, channels)),
          ring(static_cast<std::size_t>(channels) * GrainEngine::RingLength(maxGrain, maxRatio, 0, kEngineBlock)),
          source(static_cast<std::size_t>(frames) * sourceChannels), outputs(channels, std::vector<float>(kEngineBlock))
    {
        // Garbage in the ring: the engine must clear what it uses.
        std::fill(ring.begin(), ring.end(), 123.0f);
        // Channel c of frame f holds (f + 1) * (c + 1), interleaved, so frame 10 of a stereo
        // source holds 11 and 22. No source sample is 0, which lets the tests read a zero as
        // silence, and the values are whole numbers a float holds exactly.
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < sourceChannels; ++c)
                source[static_cast<std::size_t>(f * sourceChannels + c)] = static_cast<float>(f + 1) * (c + 1);
        // Every rig passes the same fixed last argument, so two rigs built and set alike can be
        // compared sample by sample.
        engine.Init(grainBuffer.data(), ring.data(), maxGrain, channels, channels, maxRatio, kEngineRate, 0, kEngineBlock, 7);
        engine.SetSource(0, source.data(), frames, sourceChannels);
        for (auto& channel : outputs)
            pointers.push_back(channel.data());
    }

    // `frames` must not exceed kEngineBlock: the outputs hold no more, and Init was given that
    // size.
    void Process(int frames) { engine.Process(pointers.data(), static_cast<int>(pointers.size()), frames); }

    std::vector<float> grainBuffer;
    std::vector<float> ring;
    std::vector<float> source;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> pointers;
    GrainEngine engine;
};

TEST(GrainEngine, NoPeriodGivesSilenceAndNoGrain)
{
    StreamEngineRig s;
    // Range and speed are set, so the period is the one thing left out and the silence can be put
    // down to it.
    s.engine.SetRangeEnd(48000);
    s.engine.SetSpeed(1.0);
    for (int b = 0; b < 4; ++b)
    {
        s.Process(kEngineBlock);
        for (const float v : s.outputs[0])
            ASSERT_EQ(v, 0.0f);
    }
    EXPECT_EQ(s.engine.GetGrainCount(), 0u);
}

TEST(GrainEngine, ShortestPeriodStartsSixteenGrainsPerBlockOf32)
{
    StreamEngineRig s;
    s.engine.SetRangeEnd(48000);
    s.engine.SetGrainPeriod(1.0); // raised to 2
    s.engine.SetGrainLength(8.0);
    s.Process(32);
    // Onsets fall at 0, 2, ... 30, which makes 16. An unraised period of 1 would give 32.
    EXPECT_EQ(s.engine.GetGrainCount(), 16u);
}

TEST(GrainEngine, JitteredIntervalsStayWithinTwoFramesAndTwoSeconds)
{
    // A period of 2 with full jitter would give intervals down to 0; one of 96,000 up to 192,000.
    StreamEngineRig shortest;
    shortest.engine.SetRangeEnd(48000);
    shortest.engine.SetGrainPeriod(2.0);
    shortest.engine.SetGrainLength(4.0);
    shortest.engine.SetPeriodJitter(1.0);
    shortest.Process(kEngineBlock);
    // With at least two frames between onsets, a block of 512 has room for 256 grains at most.
    EXPECT_LE(shortest.engine.GetGrainCount(), static_cast<std::uint64_t>(kEngineBlock / 2));

    StreamEngineRig longest;
    longest.engine.SetRangeEnd(48000);
    longest.engine.SetGrainPeriod(96000.0);
    longest.engine.SetPeriodJitter(1.0);
    // One frame is enough to start the first grain and draw the interval to the next.
    longest.Process(1);
    EXPECT_LE(longest.engine.GetNextOnset(), 2.0 * kEngineRate);
}

TEST(GrainEngine, AnOnsetFarAheadIsPulledIn)
{
    StreamEngineRig s;
    s.engine.SetRangeEnd(48000);
    s.engine.SetGrainPeriod(10000.0);
    s.Process(kEngineBlock); // a grain at 0, the next at 10,000
    // Elapsed time grows in steps of 512, so the loop ends at 2048 with the next onset still 7952
    // frames away.
    while (s.engine.GetElapsed() < 2000.0)
        s.Process(kEngineBlock);
    const double start = s.engine.GetElapsed();
    // 200 is twice the new period, the longest interval full jitter could give, so the pending
    // onset lies beyond anything the new period could have scheduled.
    ASSERT_GT(s.engine.GetNextOnset() - start, 200.0);
    s.engine.SetGrainPeriod(100.0);
    s.Process(1);
    EXPECT_DOUBLE_EQ(s.engine.GetNextOnset(), start + 100.0);
}

TEST(GrainEngine, LoopModesLandAtTheirPositionsAndSpeeds)
{
    {
        StreamEngineRig stop;
        stop.engine.SetRangeEnd(1000);
        stop.engine.SetSpeed(1.0);
        stop.engine.SetGrainPeriod(100.0);
        // Three blocks are 1536 frames, which at speed 1 would carry the position past the range
        // end at 1000. No loop mode is set, so this is the engine's default.
        for (int b = 0; b < 3; ++b)
            stop.Process(kEngineBlock);
        EXPECT_EQ(stop.engine.GetPosition(), 1000.0);
        const std::uint64_t grains = stop.engine.GetGrainCount();
        stop.Process(kEngineBlock);
        EXPECT_EQ(stop.engine.GetPosition(), 1000.0);
        EXPECT_GT(stop.engine.GetGrainCount(), grains) << "grains keep starting at the edge";
    }
    for (const int mode : {1, 2})
    {
        StreamEngineRig s;
        s.engine.SetLoopMode(mode);
        s.engine.SetRangeStart(100);
        s.engine.SetRangeEnd(200);
        s.engine.SetPosition(190);
        s.engine.SetSpeed(1.0);
        s.Process(32);
        // 32 frames from 190 would reach 222, 22 past the end. Mode 1 carries the excess on from
        // the start, 100 + 22 = 122; mode 2 reflects it, 200 - 22 = 178, and turns the speed
        // around.
        EXPECT_DOUBLE_EQ(s.engine.GetPosition(), mode == 1 ? 122.0 : 178.0) << mode;
        EXPECT_EQ(s.engine.GetSpeed(), mode == 1 ? 1.0 : -1.0) << mode;
        if (mode == 2)
        {
            // A new speed sets the magnitude only while the position runs backward: the direction
            // gained at the reflection is kept, so 2 becomes -2.
            s.engine.SetSpeed(2.0);
            s.Process(1);
            EXPECT_EQ(s.engine.GetSpeed(), -2.0);
        }
    }
}

TEST(GrainEngine, EmptyRangePinsThePositionUntilTheNextSpeed)
{
    StreamEngineRig s;
    s.engine.SetRangeStart(500);
    s.engine.SetRangeEnd(500);
    s.engine.SetPosition(40);
    s.engine.SetSpeed(1.0);
    // With start and end both at 500, processing moves the position from 40 to 500 and sets the
    // speed to 0.
    s.Process(32);
    EXPECT_EQ(s.engine.GetPosition(), 500.0);
    EXPECT_EQ(s.engine.GetSpeed(), 0.0);
    // Widening the range does not bring the old speed back. Movement resumes only after SetSpeed,
    // and then from 500, so 32 frames end at 532.
    s.engine.SetRangeEnd(1000);
    s.Process(32);
    EXPECT_EQ(s.engine.GetSpeed(), 0.0);
    s.engine.SetSpeed(1.0);
    s.Process(32);
    EXPECT_EQ(s.engine.GetPosition(), 532.0);
}

TEST(GrainEngine, AGrainBeforeTheSourceStartsWithSilence)
{
    StreamEngineRig s;
    // The read starts at the first whole frame at or after the position, here -10, and the origin
    // keeps the remaining 0.3. Entries 0 to 9 are thus frames -10 to -1, and entry 10 is frame 0.
    s.engine.ReadGrain(-10.3, 20.0);
    EXPECT_NEAR(s.engine.GetGrainOrigin(), 0.3, 1e-12);
    ASSERT_EQ(s.engine.GetGrainFrames(), 20);
    const float* g = s.engine.GetGrainData();
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(g[k], 0.0f) << k;
    EXPECT_EQ(g[10], 1.0f) << "the read begins at frame 0";
    // The source goes on with nonzero frames here, so zeros show that the guard is cleared and not
    // filled from the source.
    for (int k = 20; k < 20 + GrainEngine::kGuardFrames; ++k)
        EXPECT_EQ(g[k], 0.0f) << "guard " << k;
}

TEST(GrainEngine, ReadsPastTheEndWrapOrFallSilent)
{
    for (const int wrap : {-1, 5})
    {
        StreamEngineRig s(1, 1, 100);
        s.engine.SetWrapStart(wrap);
        // Frames 95 to 99 fill the first five entries. With a wrap start of 5 the read goes on at
        // frame 5, which holds 6, and ends at frame 9, which holds 10; with -1 the rest is silent.
        s.engine.ReadGrain(95.0, 10.0);
        const float* g = s.engine.GetGrainData();
        EXPECT_EQ(g[4], 100.0f);
        EXPECT_EQ(g[5], wrap < 0 ? 0.0f : 6.0f) << wrap;
        EXPECT_EQ(g[9], wrap < 0 ? 0.0f : 10.0f) << wrap;
    }
}

TEST(GrainEngine, OverlongFadesShrinkToHalves)
{
    StreamEngineRig s;
    s.engine.ReadGrain(100.0, 100.0);
    // ShapeGrain changes the grain in place, so the unshaped samples are copied first; dividing by
    // them later leaves the gain alone.
    std::vector<float> before(s.engine.GetGrainData(), s.engine.GetGrainData() + 100);
    s.engine.ShapeGrain(60.0, 60.0);
    const float* g = s.engine.GetGrainData();
    // Linear fades of 50 frames each: frame 25 at half gain, frame 75 at half gain.
    EXPECT_NEAR(g[25] / before[25], 0.5f, 1e-6f);
    EXPECT_NEAR(g[75] / before[75], 0.5f, 1e-6f);
}

TEST(GrainEngine, FadeOutOnAFrameStartsAtTheTablesLastEntry)
{
    // The engine receives pointers into the tables, so they must outlive the rig.
    static const GrainWindowTables tables;
    StreamEngineRig s;
    s.engine.SetWindow(tables.hanning.data(), tables.hanning.data(), GrainWindowTables::kBits);
    s.engine.ReadGrain(1000.0, 1000.0);
    std::vector<float> before(s.engine.GetGrainData(), s.engine.GetGrainData() + 1000);
    // A fade-out of 500 in a grain of 1000 begins exactly on frame 500. It reads the table
    // backward, so that frame takes the last entry and frame 999 comes close to zero.
    s.engine.ShapeGrain(0.0, 500.0);
    const float* g = s.engine.GetGrainData();
    for (int k = 0; k < 500; ++k)
        ASSERT_EQ(g[k], before[static_cast<std::size_t>(k)]) << "the middle stays whole at " << k;
    EXPECT_FLOAT_EQ(g[500], before[500] * tables.hanning.back());
    EXPECT_LT(g[999] / before[999], 0.001f);
}

TEST(GrainEngine, TranspositionBeyondTheLimitTakesTheLimit)
{
    StreamEngineRig s;
    // At 1200 to the octave, 6000 asks for a ratio of 32, twice the rig's limit of 16. The jitter
    // is held to the same limit, 1200 * log2(16) = 4800.
    s.engine.SetTransposition(6000.0);
    EXPECT_DOUBLE_EQ(s.engine.GetRatio(), 16.0);
    s.engine.SetTransposition(-6000.0);
    EXPECT_DOUBLE_EQ(s.engine.GetRatio(), 1.0 / 16.0);
    s.engine.SetTranspositionJitter(9000.0);
    EXPECT_NEAR(s.engine.GetTranspositionJitter(), 4800.0, 1e-6);
}

TEST(GrainEngine, AGainTooLowWritesNothingButSpendsItsDraws)
{
    StreamEngineRig quiet;
    StreamEngineRig loud;
    for (StreamEngineRig* s : {&quiet, &loud})
    {
        s->engine.SetRangeEnd(48000);
        s->engine.SetGrainPeriod(200.0);
        // Both jitters make each grain draw random numbers, which gives the comparison of
        // generator states something to catch.
        s->engine.SetPositionJitter(50.0);
        s->engine.SetTranspositionJitter(100.0);
    }
    quiet.engine.SetGain(-130.0);
    quiet.Process(kEngineBlock);
    loud.Process(kEngineBlock);
    for (const float v : quiet.outputs[0])
        ASSERT_EQ(v, 0.0f);
    // Equal states mean that a grain too quiet to write still draws as much as an audible one, so
    // the gain cannot shift the random sequence of later grains.
    EXPECT_EQ(quiet.engine.GetRandom().GetState(), loud.engine.GetRandom().GetState());
}

TEST(GrainEngine, ChannelCountsBetweenSourceAndEngine)
{
    StreamEngineRig mono(2, 1);
    mono.engine.SetRangeEnd(48000);
    mono.engine.SetGrainPeriod(100.0);
    mono.Process(kEngineBlock);
    float left = 0.0f;
    for (std::size_t n = 0; n < kEngineBlock; ++n)
    {
        left = std::max(left, std::abs(mono.outputs[0][n]));
        ASSERT_EQ(mono.outputs[1][n], 0.0f) << "a mono source writes channel 0 only";
    }
    // Without this check a wholly silent engine would also pass the test of channel 1.
    EXPECT_GT(left, 0.0f);

    StreamEngineRig wide(2, 3);
    // Frame 10 holds 11, 22 and 33. The grain keeps two channels, so entry 2 is already frame 11's
    // first channel, 12.
    wide.engine.ReadGrain(10.0, 4.0);
    EXPECT_EQ(wide.engine.GetGrainChannelCount(), 2);
    const float* g = wide.engine.GetGrainData();
    EXPECT_EQ(g[0], 11.0f);
    EXPECT_EQ(g[1], 22.0f);
    EXPECT_EQ(g[2], 12.0f) << "the third source channel is left out";
}

TEST(GrainEngine, UnitRatioGrainReproducesTheSourceAndRendersRepeat)
{
    StreamEngineRig a;
    StreamEngineRig b;
    for (StreamEngineRig* s : {&a, &b})
    {
        s->engine.SetRangeEnd(48000);
        s->engine.SetGrainPeriod(300.0);
        // Period and position jitter are on so that equal output also proves equal random draws,
        // over 8 blocks or 4096 frames.
        s->engine.SetPeriodJitter(0.5);
        s->engine.SetPositionJitter(20.0);
        s->engine.SetSpeed(1.0);
    }
    for (int block = 0; block < 8; ++block)
    {
        a.Process(kEngineBlock);
        b.Process(kEngineBlock);
        ASSERT_EQ(a.outputs[0], b.outputs[0]) << block;
    }
    // One grain at a whole position with no fades and ratio 1 is the source itself.
    StreamEngineRig one;
    one.engine.SetFadeIn(-1.0);
    one.engine.SetFadeOut(-1.0);
    // The grain is read, shaped and mixed by hand in that order, as each step works on the result
    // of the one before. No period is set, so Process adds no grain of its own. Frame 100 holds
    // 101, hence 101 + n.
    one.engine.ReadGrain(100.0, 64.0);
    one.engine.ShapeGrain(0.0, 0.0);
    one.engine.MixGrain(0.0, 1.0, 1.0);
    one.Process(64);
    for (int n = 0; n < 64; ++n)
        EXPECT_FLOAT_EQ(one.outputs[0][static_cast<std::size_t>(n)], 101.0f + n) << n;
}
} // namespace
} // namespace vyr
