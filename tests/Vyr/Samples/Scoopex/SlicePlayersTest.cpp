// Slice players, their envelopes and ramps, the ping-pong reader and the loop renderer, on loops over samples
// built in the test.
#include "LoopTestSupport.h"

#include "Vyr/Samples/Scoopex/LoopRenderer.h"
#include "Vyr/Samples/Scoopex/PingPongReader.h"
#include "Vyr/Samples/Scoopex/SliceEnvelope.h"
#include "Vyr/Samples/Scoopex/SliceRenderer.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vyr::MemoryPool;
using vyr::Scoopex::Loop;
using vyr::Scoopex::LoopRenderer;
using vyr::Scoopex::PingPongReader;
using vyr::Scoopex::Slice;
using vyr::Scoopex::SliceEnvelope;
using vyr::Scoopex::SliceGate;
using vyr::Scoopex::SliceRenderer;
using vyr::Scoopex::SliceTable;
using vyr::test::loops::LoopSampleSpec;
using vyr::test::loops::MakeLoopSample;

/** A mono loop over `frames` frames of constant 1 (or the frame index when ramp), cut at the points. */
struct SlicePlayersLoop
{
    // With ramp set, a sample value equals its frame number, so the output shows which source
    // frame was read.
    SlicePlayersLoop(std::uint32_t frames, std::vector<std::uint32_t> points, bool ramp = false)
    {
        LoopSampleSpec spec;
        spec.frames = frames;
        spec.slicePoints = std::move(points);
        sample = MakeLoopSample(spec, [ramp](std::uint32_t f, std::uint32_t)
                                { return ramp ? static_cast<float>(f) : 1.0f; });
        loop = std::make_unique<Loop>(sample.get(), false);
        table = loop->AcquireTable();
    }
    // The body runs before the members are destroyed, so the table is returned while the loop and
    // the sample still exist.
    ~SlicePlayersLoop() { Loop::ReleaseTable(table); }

    // The loop is built on a raw pointer to this sample, so the sample is declared first and
    // destroyed last.
    std::unique_ptr<vyr::MemorySampleImpl<float>> sample;
    std::unique_ptr<Loop> loop;
    const SliceTable* table = nullptr;
};

// The buffer starts at zero, so frames the player leaves alone read as silence.
std::vector<float> SlicePlayersRender(SliceRenderer& player, std::uint32_t frames)
{
    std::vector<float> out(frames, 0.0f);
    float* channels[] = {out.data()};
    player.Render(frames, channels, 1, 0, nullptr);
    return out;
}

TEST(SlicePlayers, GateRisesHoldsAndFalls)
{
    SlicePlayersLoop made(1000, {500});
    MemoryPool pool(4096);
    SliceRenderer player(pool, 32, 1);
    player.SetSample(made.loop->GetSource());
    // The slice and the gate are filled in by hand, so the expected frames do not depend on what
    // the loop computes for its own slices.
    Slice slice;
    slice.length = 500;
    slice.extensionPoint = 500;
    slice.playbackRate = 1.0;
    player.Start(slice, SliceGate{9, 100, 66}, *made.table);
    ASSERT_TRUE(player.IsActive());
    const std::vector<float> out = SlicePlayersRender(player, 200);
    EXPECT_EQ(out[0], 0.0f);
    // The source is constant 1, so the output is the gate itself: frame 3 is 3/9, frames 9 to 108
    // are 1, and frame 142 is 1 - 33/66 = 0.5.
    for (std::uint32_t i = 0; i < 9; ++i)
        EXPECT_NEAR(out[i], i / 9.0f, 1e-6f) << i;
    for (std::uint32_t i = 9; i < 109; ++i)
        EXPECT_NEAR(out[i], 1.0f, 1e-6f) << i;
    for (std::uint32_t i = 0; i < 66; ++i)
        EXPECT_NEAR(out[109 + i], 1.0f - i / 66.0f, 1e-5f) << i;
    // The gate is 9 + 100 + 66 = 175 frames long; after that the player is silent and reports
    // itself inactive.
    for (std::uint32_t i = 175; i < 200; ++i)
        EXPECT_EQ(out[i], 0.0f) << i;
    EXPECT_FALSE(player.IsActive());
}

TEST(SlicePlayers, EmptyGateRefusedSlicesAndGain)
{
    SlicePlayersLoop made(1000, {500});
    MemoryPool pool(4096);
    SliceRenderer player(pool, 32, 1);
    player.SetSample(made.loop->GetSource());
    Slice slice;
    slice.length = 500;
    slice.extensionPoint = 500;
    slice.playbackRate = 1.0;
    // A gate with no frames at all does not start the player.
    player.Start(slice, SliceGate{}, *made.table);
    EXPECT_FALSE(player.IsActive());
    // 501 + 500 passes the sample's 1000 frames by one and is refused, while a start at 500 ends
    // exactly on the last frame and is accepted.
    slice.start = 501;
    player.Start(slice, SliceGate{0, 100, 0}, *made.table);
    EXPECT_FALSE(player.IsActive()) << "one frame past the end";
    slice.start = 500;
    made.loop->playback.gain = -6.0f;
    made.loop->RefreshSlices();
    // The gain travels with the table, so a new one must be acquired after RefreshSlices;
    // made.table still carries the old gain. Frame 5 lies in the sustain and reads about 0.501.
    const SliceTable* quieter = made.loop->AcquireTable();
    player.Start(slice, SliceGate{0, 100, 0}, *quieter);
    EXPECT_NEAR(SlicePlayersRender(player, 10)[5], std::pow(10.0f, -6.0f / 20.0f), 1e-6f);
    player.SetPitch(0.0f);
    const double plain = player.GetRate();
    // The second pitch replaces the first instead of adding to it: 12 semitones give twice the
    // rate found at pitch 0.
    player.SetPitch(12.0f);
    EXPECT_NEAR(player.GetRate(), 2.0 * plain, 1e-12);
    Loop::ReleaseTable(quieter);
}

TEST(SlicePlayers, RampsAndEnvelopes)
{
    vyr::Scoopex::Ramp attack;
    // The last argument bends the ramp. In this rise and in the decay below, the midpoint is (1 -
    // |curve|) / 2: 0.25 for 0.5 and 0.015 for -0.97, instead of the 0.5 of a straight line.
    attack.Prepare(100, 0.0, 1.0, 0.5);
    std::vector<float> values(101);
    attack.Render(101, values.data());
    EXPECT_NEAR(values[50], 0.25f, 1e-4f);
    EXPECT_NEAR(values[100], 1.0f, 1e-6f);
    vyr::Scoopex::Ramp decay;
    decay.Prepare(100, 1.0, 0.0, -0.97);
    decay.Render(51, values.data());
    EXPECT_NEAR(values[50], 0.015f, 1e-4f);
    vyr::Scoopex::Ramp constant;
    // A ramp of no length starts at its end value; the start value 3 does not appear.
    constant.Prepare(0, 3.0, 7.0, 0.0);
    constant.Render(3, values.data());
    EXPECT_EQ(values[0], 7.0f);
    vyr::Scoopex::Ramp shortRamp;
    // Four steps give 0, 1, 2, 3, and the end value 4 is then held for as long as rendering goes
    // on.
    shortRamp.Prepare(4, 0.0, 4.0, 0.0);
    shortRamp.Render(10, values.data());
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(values[static_cast<std::size_t>(i)], static_cast<float>(i));
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(values[static_cast<std::size_t>(i)], 4.0f);

    // The envelope works in memory lent by the caller; here it has room for the 16 frames applied
    // at once and outlives both envelopes.
    float curve[16];
    std::vector<float> signal(16, 1.0f);
    float* channels[] = {signal.data()};
    SliceEnvelope disabled;
    disabled.SetScratch(curve, 16);
    // Only the flag that is false here keeps the signal untouched, so the next envelope starts
    // again from a signal of ones.
    disabled.Configure(5, 5, 5, true, false, 0.5f, 0);
    disabled.Restart();
    disabled.Apply(channels, 1, 16, 0);
    EXPECT_EQ(signal[7], 1.0f);
    SliceEnvelope sustainOnly;
    sustainOnly.SetScratch(curve, 16);
    // With all stage lengths at 0 the level goes straight to the sustain value of 0.5.
    sustainOnly.Configure(0, 0, 0, true, true, 0.5f, 0);
    sustainOnly.Restart();
    sustainOnly.Apply(channels, 1, 16, 0);
    EXPECT_EQ(signal[7], 0.5f);
}

TEST(SlicePlayers, PingPongReaderTurnsAndStops)
{
    SlicePlayersLoop made(100, {50}, true);
    // Filled with -1 so that silence written by the reader can be told from frames it did not
    // write.
    std::vector<float> out(12, -1.0f);
    float* channels[] = {out.data()};
    std::uint32_t position = 0;
    PingPongReader reader;
    reader.SetSource(made.loop->GetSource());
    // Region of 4 frames at 10 looping from 2, no crossfade: 10 11 12 13, back from the end (read as 13) to 12,
    // then forward from the loop start again (12, 13).
    reader.Setup(10, 4, 2, 0, 1.0);
    reader.Render(8, channels, 1, 0, &position);
    const float expected[] = {10, 11, 12, 13, 13, 13, 12, 13};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)], expected[i]) << i;
    // A loop start at the end stops there; the rest stays silent.
    std::fill(out.begin(), out.end(), -1.0f);
    // A loop start equal to the region length leaves no frames to repeat, so the reader plays 10
    // to 13 once and stops.
    reader.Setup(10, 4, 4, 0, 1.0);
    reader.Render(12, channels, 1, 0, &position);
    EXPECT_EQ(out[3], 13.0f);
    EXPECT_EQ(out[4], 0.0f);
    EXPECT_EQ(out[11], 0.0f);
    EXPECT_EQ(reader.GetState(), PingPongReader::Stopped);
}

TEST(SlicePlayers, RendererStartsSlicesAtTheirOutputPositions)
{
    SlicePlayersLoop made(200, {100});
    MemoryPool pool(16384);
    LoopRenderer renderer(*made.loop, pool, 32, 1);
    renderer.SetSample(made.loop->GetSource());
    ASSERT_EQ(renderer.GetLoopLength(), 200u);
    EXPECT_FALSE(renderer.GetPlayPosition().has_value());
    renderer.StartSlice(0);
    std::vector<float> out(150, 0.0f);
    float* channels[] = {out.data()};
    renderer.Render(150, channels, 1);
    // The slice due at output frame 100 starts within this one call. After it the next slice wraps
    // to 0, and the next player is 0 again after players 0 and 1.
    EXPECT_EQ(renderer.GetPosition(), 150u);
    EXPECT_EQ(renderer.GetNextSlice(), 0u);
    EXPECT_EQ(renderer.GetNextPlayer(), 0u);
    EXPECT_TRUE(renderer.GetPlayer(1).IsActive());
    EXPECT_EQ(out[0], 0.0f);
    // Only a lower bound is checked, since the gates fade at their edges; frame 120 belongs to the
    // second slice.
    EXPECT_GT(out[50], 0.5f);
    EXPECT_GT(out[120], 0.5f);
    ASSERT_TRUE(renderer.GetPlayPosition().has_value());
}

TEST(SlicePlayers, SliceIndexBeyondTheTableWraps)
{
    SlicePlayersLoop made(200, {100});
    MemoryPool pool(16384);
    LoopRenderer renderer(*made.loop, pool, 32, 1);
    renderer.SetSample(made.loop->GetSource());
    // There are two slices, so index 41 wraps to 41 mod 2 = 1, which starts at frame 100.
    renderer.StartSlice(41);
    EXPECT_EQ(renderer.GetPosition(), 100u);
    // The offset wraps too: slice 40 becomes slice 0, and -50 in a loop of 200 frames is 150.
    // Below, 300 from slice 0 becomes 100.
    renderer.Seek(-50, 40);
    EXPECT_EQ(renderer.GetPosition(), 150u);
    renderer.Seek(300, 2);
    EXPECT_EQ(renderer.GetPosition(), 100u);
}

TEST(SlicePlayers, RendererFollowsADoubledStretch)
{
    SlicePlayersLoop made(200, {100});
    MemoryPool pool(16384);
    LoopRenderer renderer(*made.loop, pool, 32, 1);
    renderer.SetSample(made.loop->GetSource());
    renderer.StartSlice(0);
    std::vector<float> out(60, 0.0f);
    float* channels[] = {out.data()};
    renderer.Render(60, channels, 1);
    // Half the tempo doubles the loop from 200 to 400 frames; the lengths and positions are
    // checked once SyncToLoop has taken it over.
    renderer.SetTempo(made.loop->timing.tempo / 2.0f);
    renderer.SyncToLoop();
    EXPECT_EQ(renderer.GetLoopLength(), 400u);
    // The position keeps its share of the loop: 60 / 200 of 399 is 119.7, rounded to 120. That is
    // still inside the first slice, so player 0 keeps sounding and slice 1 remains next.
    EXPECT_EQ(renderer.GetPosition(), static_cast<std::uint32_t>(std::lround(399.0 * 60 / 200)));
    EXPECT_EQ(renderer.GetNextSlice(), 1u);
    EXPECT_TRUE(renderer.GetPlayer(0).IsActive());
}

TEST(SlicePlayers, SingleSlicePlaysOnceThenIdles)
{
    SlicePlayersLoop made(4410, {2205});
    MemoryPool pool(16384);
    LoopRenderer renderer(*made.loop, pool, 32, 1);
    renderer.SetSample(made.loop->GetSource());
    // The argument is the frame where a slice starts and not its index; 7 starts no slice, so the
    // last call leaves the renderer idle.
    renderer.PlaySingleSlice(2205);
    EXPECT_EQ(renderer.GetMode(), LoopRenderer::SingleSlice);
    // 10,000 frames are far more than the 2205 of the slice, so one call covers the sound, its end
    // and the change to Idle.
    std::vector<float> out(10000, 0.0f);
    float* channels[] = {out.data()};
    renderer.Render(10000, channels, 1);
    EXPECT_EQ(renderer.GetMode(), LoopRenderer::Idle);
    EXPECT_FALSE(renderer.GetPlayPosition().has_value());
    EXPECT_GT(out[1000], 0.5f);
    EXPECT_EQ(out[9000], 0.0f);
    renderer.PlaySingleSlice(7);
    EXPECT_EQ(renderer.GetMode(), LoopRenderer::Idle);
}
} // namespace

namespace
{
TEST(SlicePlayers, RenderersSharingALoopKeepTheirOwnStretch)
{
    SlicePlayersLoop made(4000, {1000, 2000, 3000});
    MemoryPool pool(65536);
    LoopRenderer slow(*made.loop, pool, 32, 1);
    LoopRenderer fast(*made.loop, pool, 32, 1);
    const float natural = made.loop->timing.tempo;
    // The tempo is held by the renderer and not written to the loop, so both can share one table
    // and still have different lengths.
    slow.SetTempo(natural / 2.0f);
    fast.SetTempo(natural * 2.0f);
    slow.SetSample(made.loop->GetSource());
    fast.SetSample(made.loop->GetSource());
    EXPECT_EQ(slow.GetTable(), fast.GetTable());
    EXPECT_EQ(slow.GetLoopLength(), 8000u);
    EXPECT_EQ(fast.GetLoopLength(), 2000u);
    EXPECT_EQ(slow.OutputPositionOfSlice(2), 4001u); // 2000 x 7999 / 3999, rounded
    // 2000 x 1999 / 3999 is 999.75, rounded to 1000.
    EXPECT_EQ(fast.OutputPositionOfSlice(2), 1000u);

    // New settings are published as a new table; the renderers take it at their next synchronisation and the
    // old one stays alive while either holds it.
    vyr::Scoopex::SliceSettings settings = made.loop->settings;
    // Removing the last of the three markers leaves two cuts and therefore three slices.
    settings.markers.pop_back();
    made.loop->ApplySettings(settings, made.loop->timing, made.loop->playback);
    EXPECT_TRUE(slow.IsStale());
    EXPECT_EQ(slow.GetSliceCount(), 4u);
    slow.SyncToLoop();
    EXPECT_FALSE(slow.IsStale());
    EXPECT_EQ(slow.GetSliceCount(), 3u);
    // This renderer has not synchronised, so it still plays from the old table with four slices.
    EXPECT_EQ(fast.GetSliceCount(), 4u);
}
} // namespace
