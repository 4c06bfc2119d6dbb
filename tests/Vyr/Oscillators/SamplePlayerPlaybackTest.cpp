// The sample player through the whole instrument (engine, part, program, layer, keygroup): start points,
// pitch, the played region, loops with their turns and crossfades, looped release, one-shots, an edit under a
// playing voice, stored values that must not stall the render, the play position a display follows, and a
// render that allocates nothing.
//
// Most cases play a ramp (frame f holds (f + 1) x 8) with linear interpolation and no gain: every output value
// tells the position read (SamplerPositions).
#include "SamplePlayerTestSupport.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleRef.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using vyr::Path;
using vyr::SampleLoop;
using vyr::SamplePlaybackOptions;
using vyr::SamplePlayer;
using vyr::String;
using vyr::test::instrument::MeasureFrequency;
using vyr::test::instrument::KeyUp;
using vyr::test::instrument::KeyDown;
using vyr::test::sampler::AddSamplerAmpEnvelope;
using vyr::test::sampler::SamplerPositions;
using vyr::test::sampler::SamplerRamp;
using vyr::test::sampler::SamplerRig;
using vyr::test::sampler::SamplerSine;

// Builds an unlooped region from raw numbers. A direction of 0 plays from start up to stop and 1
// plays from stop down to start; the value is passed on unchecked, so a case can also store one
// outside that pair, such as 5.
SamplePlaybackOptions SamplerRegion(std::uint32_t start, std::int32_t stop, std::int32_t direction = 0)
{
    SamplePlaybackOptions options(start, stop);
    options.playDirection = direction;
    return options;
}

// Builds options with a loop over [loopStart, loopEnd) whose region starts at frame 0. The type
// comes as a plain integer so that a case can store one that the enumeration does not name, such
// as 7. A stop of 0 means the end of the sample: on 1000 frames it reads back as 1000.
SamplePlaybackOptions SamplerLooped(std::int32_t type, std::uint32_t loopStart, std::uint32_t loopEnd,
                                    std::int32_t stop = 0)
{
    SamplePlaybackOptions options(0, stop);
    options.loopEnabled = true;
    options.loop = SampleLoop(static_cast<SampleLoop::Type>(type), loopStart, loopEnd);
    return options;
}

// One start setting and the position expected in the first output frame. The cases set either
// sampleStart, a fraction of the played region, or milliseconds, and leave the other at 0.
struct SamplerStartCase
{
    std::int32_t direction;
    float sampleStart;
    float milliseconds;
    std::uint32_t fileRate;
    double first;
};

// The file has 2000 frames but the region ends at 1000, so a fraction of 0.5 has to give 500;
// taken of the whole file it would give 1000. Backward, the offset is counted down from Stop: 10
// ms starts at 1000 - 441.00003, about 559.
TEST(SamplePlayerPlayback, StartPositionsFollowSampleStartAndMilliseconds)
{
    // Forward from 500, backward from 500 towards 0; 10 ms at 44.1 kHz is 441.00003 frames in single precision.
    const SamplerStartCase cases[] = {{0, 0.5f, 0.0f, 48000, 500.0},
                                      {1, 0.5f, 0.0f, 48000, 500.0},
                                      {0, 0.0f, 10.0f, 44100, 441.00003},
                                      {1, 0.0f, 10.0f, 44100, 1000.0 - 441.00003}};
    for (const SamplerStartCase& test : cases)
    {
        SCOPED_TRACE(test.direction * 100 + test.fileRate);
        SamplerRig s;
        s.LoadWav("ramp.wav", test.fileRate, SamplerRamp(2000));
        s.player->SetPlaybackOptions(SamplerRegion(0, 1000, test.direction));
        s.player->SetParameter(SamplePlayer::GetSampleStartId(), test.sampleStart);
        s.player->SetParameter(vyr::SampleBasedOscillator::GetSampleStartMillisecondId(), test.milliseconds);
        // A length of 0.0 still renders the block that carries the key down, which is enough for
        // the three frames read here.
        s.Play(60, 0.0);
        const std::vector<double> read = SamplerPositions(s.rig.out, 0, 3);
        // The signed distance between two output frames, in file frames: 44100 / 48000 is 0.91875
        // at the lower rate, and negative when playing backward.
        const double step = (test.direction == 1 ? -1.0 : 1.0) * test.fileRate / 48000.0;
        EXPECT_NEAR(read[0], test.first, 2e-3);
        EXPECT_NEAR(read[1], test.first + step, 2e-3);
        EXPECT_NEAR(read[2], test.first + 2.0 * step, 2e-3);
    }
}

// At the base key and an equal rate each output frame falls on a file frame, so the comparison is
// exact and not a near one. Dividing a 16-bit value by 32768, a power of two, loses nothing in
// single precision, which is why equality can be asked for.
TEST(SamplePlayerPlayback, StepOneCopiesTheFramesExactly)
{
    SamplerRig s;
    const std::vector<std::int16_t> values = SamplerSine(3000, 441.0, 48000.0);
    s.LoadWav("sine.wav", 48000, values);
    s.Play(60, 0.01);
    for (std::size_t n = 0; n < 480; ++n)
        ASSERT_EQ(s.rig.out[n], static_cast<float>(values[n]) / 32768.0f) << n;
}

struct SamplerPitchCase
{
    const char* name;
    int key;
    float reference;
    float tracking;
    std::uint32_t fileRate;
    double factor;
};

TEST(SamplePlayerPlayback, PitchFollowsNoteReferenceTrackingAndFileRate)
{
    const SamplerPitchCase cases[] = {{"base note", 60, 440.0f, 1.0f, 48000, 1.0},
                                      {"octave up", 72, 440.0f, 1.0f, 48000, 2.0},
                                      {"fifth down", 53, 440.0f, 1.0f, 48000, std::exp2(-7.0 / 12.0)},
                                      {"reference 220", 60, 220.0f, 1.0f, 48000, 0.5},
                                      {"no tracking", 72, 440.0f, 0.0f, 48000, 1.0},
                                      {"file at half rate", 60, 440.0f, 1.0f, 24000, 1.0}};
    for (const SamplerPitchCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        SamplerRig s;
        // One second of 300 Hz at the file's rate: a file at half the rate plays at half the step, at its pitch.
        s.LoadWav("sine.wav", test.fileRate, SamplerSine(test.fileRate, 300.0, test.fileRate));
        s.player->SetNoteTracking(test.tracking);
        // Reference pitch and tracking are both set before the key is struck, so the voice starts
        // with them. Halving the reference to 220 halves the pitch, to 150 Hz.
        s.rig.context.SetReferencePitch(test.reference);
        // Even an octave up, 0.2 s reads only some 19200 of the file's 48000 frames, so the
        // measured stretch never runs into the end of the sample.
        s.Play(test.key, 0.2);
        const auto hertz = MeasureFrequency(s.rig.out, 256, 4800);
        ASSERT_TRUE(hertz.has_value());
        EXPECT_NEAR(*hertz, 300.0 * test.factor, 0.5);
    }
}

TEST(SamplePlayerPlayback, StopEndsTheRegionAndTheVoice)
{
    // Stop 1000 at step 1: positions 0 to 998, 999 frames.
    SamplerRig s;
    s.LoadWav("ramp.wav", 48000, SamplerRamp(2000));
    s.player->SetPlaybackOptions(SamplerRegion(0, 1000));
    s.Play(60, 0.05);
    const std::vector<double> read = SamplerPositions(s.rig.out, 0, 1200);
    EXPECT_EQ(read[998], 998.0);
    // The output itself is checked here, not the positions: frame 0 of the ramp holds 8, so an
    // exact 0 can only be silence and never a frame of the file.
    for (std::size_t n = 999; n < read.size(); ++n)
        ASSERT_EQ(s.rig.out[n], 0.0f) << n;
    EXPECT_EQ(s.rig.layer->GetVoiceCount(), 0u);

    // Start beyond Stop: done before it renders.
    SamplerRig late;
    late.LoadWav("ramp.wav", 48000, SamplerRamp(2000));
    // Start 900 lies past Stop 500, which leaves nothing to play forward.
    late.player->SetPlaybackOptions(SamplerRegion(900, 500));
    late.Play(60, 0.01);
    EXPECT_EQ(vyr::test::instrument::Peak(late.rig.out, 0), 0.0f);
}

// Two overlapping voices are told apart by how far they have read. After 0.2 s at step 1 the first
// is near 9600; the second, 0.01 s old at step 2, is still below 2000. The file is a second long
// so that the first voice is still playing when the second is struck.
TEST(SamplePlayerPlayback, ThePlayPositionFollowsTheVoiceStartedLast)
{
    SamplerRig s;
    s.LoadWav("long.wav", 48000, SamplerSine(48000, 440.0, 48000.0));
    s.Play(60, 0.2);
    const double first = s.player->GetPlayPosition();
    EXPECT_GT(first, 9000.0);
    // An octave up (a step of 2), struck while the first voice plays on.
    s.Play(72, 0.01);
    ASSERT_EQ(s.rig.layer->GetVoiceCount(), 2u);
    const double second = s.player->GetPlayPosition();
    EXPECT_GT(second, 0.0);
    EXPECT_LT(second, 2000.0) << "the display follows the new voice, not the one further on";
    s.rig.Run(0.01);
    // The position has moved on with the second voice but stays far below the first reading. A
    // display that had gone back to the older voice would show a value above it.
    EXPECT_GT(s.player->GetPlayPosition(), second);
    EXPECT_LT(s.player->GetPlayPosition(), first);
}

TEST(SamplePlayerPlayback, ForwardLoopAtStepOneAndAHalf)
{
    SamplerRig s;
    // 72000 / 48000 gives the step of 1.5. Overshoot carries over the jump: the first pass reads
    // 999.0, the next position 1000.5 becomes 500.5, that pass ends at 998.5, and 1000.0 becomes
    // 500.0. Only this third pass reaches 999.5, after which 1001.0 becomes 501.0.
    s.LoadWav("ramp.wav", 72000, SamplerRamp(2000));
    s.player->SetPlaybackOptions(SamplerLooped(SampleLoop::Forward, 500, 1000));
    s.Play(60, 0.1);
    const std::vector<double> read = SamplerPositions(s.rig.out, 0, 2000);
    // Finding exactly 999.5 also shows what the read between the last two frames blends: frame 999
    // with frame 1000. Blended with the loop start at 500 it would show as 749.5.
    const auto at = std::find(read.begin(), read.end(), 999.0 + 0.5);
    ASSERT_NE(at, read.end());
    EXPECT_EQ(*(at + 1), 501.0) << "after the frame at 999.5 the next is read at 501.0";
    for (double p : read)
        ASSERT_LT(p, 1000.0);
    EXPECT_EQ(s.rig.layer->GetVoiceCount(), 1u) << "the loop holds the voice";
}

// Each way through the loop reads 499 frames, 999 down to 501 and 501 up to 999, with the end
// frame read twice at a turn. Output index and position agree up to 999, then the position is 1999
// - n on the way down and n - 998 on the way up.
TEST(SamplePlayerPlayback, AlternateLoopTurnsAtBothEnds)
{
    SamplerRig s;
    s.LoadWav("ramp.wav", 48000, SamplerRamp(2000));
    s.player->SetPlaybackOptions(SamplerLooped(SampleLoop::Alternate, 500, 1000));
    s.Play(60, 0.1);
    const std::vector<double> read = SamplerPositions(s.rig.out, 0, 2000);
    EXPECT_EQ(read[999], 999.0);
    EXPECT_EQ(read[1000], 999.0) << "the last frame is read again at the turn";
    EXPECT_EQ(read[1001], 998.0);
    // Down to 501, then 501 again: 500 is the boundary and is never read.
    EXPECT_EQ(read[1498], 501.0);
    EXPECT_EQ(read[1499], 501.0);
    EXPECT_EQ(read[1500], 502.0);
    // The check starts at 999 because the way in from frame 0 rightly passes 500 once. The 2000
    // frames reach past the second upper turn, at 1997 and 1998.
    for (std::size_t n = 999; n < read.size(); ++n)
        ASSERT_TRUE(read[n] > 500.0 && read[n] < 1000.0) << n;
}

TEST(SamplePlayerPlayback, LoopedReleaseAndOneShot)
{
    // Frames [0, 1000) hold +0.25 and [1000, 2000) hold -0.25; the loop is [200, 800).
    std::vector<std::int16_t> values(2000, 8192);
    std::fill(values.begin() + 1000, values.end(), static_cast<std::int16_t>(-8192));
    struct Case
    {
        // playRelease 1 keeps a Forward loop running after the key up, and 0 lets the voice leave
        // it and play on to Stop. reachesTheEnd tells which is expected; a OneShot reaches the end
        // even with playRelease 1.
        std::int32_t type;
        std::int32_t playRelease;
        bool reachesTheEnd;
    };
    for (const Case test : {Case{SampleLoop::Forward, 1, false}, Case{SampleLoop::Forward, 0, true},
                            Case{SampleLoop::Alternate, 0, true}, Case{SampleLoop::OneShot, 1, true}})
    {
        SCOPED_TRACE(test.type * 10 + test.playRelease);
        SamplerRig s;
        // The envelope has to keep the voice audible well past the key up, or the level checks
        // below could not tell a voice that still loops from one that has faded out.
        AddSamplerAmpEnvelope(*s.rig.keygroup, 5.0f);
        s.LoadWav("steps.wav", 48000, values);
        SamplePlaybackOptions options = SamplerLooped(test.type, 200, 800);
        options.playRelease = test.playRelease;
        s.player->SetPlaybackOptions(options);
        if (test.type == SampleLoop::OneShot)
        {
            EXPECT_FALSE(s.player->CanEndVoiceOnStop());
        }
        // 0.05 s is 2400 frames, more than the file's 2000, so a voice still sounding at the key
        // up is held by its loop. The loop lies wholly in the positive half, hence a negative
        // output can only come from frames at or after 1000.
        s.Play(60, 0.05);
        s.rig.Block({KeyUp(60)});
        // 4800 more frames are ample for a voice that leaves the loop to reach frame 2000.
        s.rig.Run(0.1);
        const float lowest = *std::min_element(s.rig.out.begin(), s.rig.out.end());
        if (test.reachesTheEnd)
        {
            EXPECT_LT(lowest, -0.05f) << "the voice left the loop and played on to Stop";
            EXPECT_EQ(s.rig.out.back(), 0.0f);
            EXPECT_EQ(s.rig.layer->GetVoiceCount(), 0u);
        }
        else
        {
            EXPECT_GT(lowest, 0.0f) << "the loop went on through the release";
            EXPECT_GT(s.rig.out.back(), 0.05f);
        }
    }
}

TEST(SamplePlayerPlayback, BackwardIgnoresTheLoopAndStartsInsideOrPastIt)
{
    // Backward from Stop down to Start, loop or not.
    SamplerRig back;
    back.LoadWav("ramp.wav", 48000, SamplerRamp(2000));
    SamplePlaybackOptions options = SamplerLooped(SampleLoop::Forward, 300, 600, 1000);
    options.start = 100;
    options.playDirection = 1;
    back.player->SetPlaybackOptions(options);
    back.Play(60, 0.05);
    std::vector<double> read = SamplerPositions(back.rig.out, 0, 1000);
    // Backward, the frame at Stop is itself the first one read and Start is never read: 1000 down
    // to 101 makes 900 frames, and output 900 is silent. The loop at [300, 600) is passed straight
    // through.
    EXPECT_EQ(read[0], 1000.0);
    EXPECT_EQ(read[899], 101.0);
    EXPECT_EQ(back.rig.out[900], 0.0f);

    // A start inside the loop enters it at once; a start past it plays on to Stop.
    for (const float start : {0.4f, 0.8f})
    {
        SamplerRig s;
        s.LoadWav("ramp.wav", 48000, SamplerRamp(2000));
        // The starts are fractions of Stop 1000. From 400, 200 frames reach 599 and the next is
        // the loop start, 300. From 800, 200 frames reach 999 and the voice ends, for the loop's
        // end is already behind it. Frame 999 is heard here, while the plain region in
        // StopEndsTheRegionAndTheVoice ends at 998.
        s.player->SetPlaybackOptions(SamplerLooped(SampleLoop::Forward, 300, 600, 1000));
        s.player->SetParameter(SamplePlayer::GetSampleStartId(), start);
        s.Play(60, 0.05);
        read = SamplerPositions(s.rig.out, 0, 1000);
        EXPECT_EQ(read[0], start * 1000.0f);
        if (start < 0.5f)
        {
            EXPECT_EQ(read[199], 599.0);
            EXPECT_EQ(read[200], 300.0);
        }
        else
        {
            EXPECT_EQ(read[199], 999.0);
            EXPECT_EQ(s.rig.out[200], 0.0f);
        }
    }
}

TEST(SamplePlayerPlayback, CrossfadeMakesTheLoopSeamless)
{
    // Loop [1000, 3000) with a 500-frame zone: at the zone's end the earlier frames (those before the loop
    // start) have taken over, so the jump back to the loop start is one frame's step of the ramp, not 2000.
    for (const bool crossfade : {false, true})
    {
        SCOPED_TRACE(crossfade);
        SamplerRig s;
        s.LoadWav("ramp.wav", 48000, SamplerRamp(4000));
        SamplePlaybackOptions options = SamplerLooped(SampleLoop::Forward, 1000, 3000);
        options.loop.crossfadeEnabled = crossfade;
        // The length is set in both runs, so the run without the crossfade also shows that a
        // stored length has no effect while the crossfade is disabled.
        options.loop.SetCrossfadeLength(500, true);
        s.player->SetPlaybackOptions(options);
        s.player->SetInterpolationMode(2);
        s.Play(60, 0.2);
        // At step 1 the first pass reads position n at output n, and the second pass reads n -
        // 2000. Inside the zone, [2500, 3000), an output mixes two frames 2000 apart, so the value
        // there is a weighted blend and not a position that was read.
        const std::vector<double> read = SamplerPositions(s.rig.out, 0, 6000);
        EXPECT_EQ(read[2499], 2499.0);
        EXPECT_EQ(read[3000], 1000.0) << "the loop start follows the zone";
        EXPECT_EQ(read[4499], 2499.0);
        EXPECT_EQ(read[5000], 1000.0);
        if (crossfade)
        {
            EXPECT_EQ(read[2500], 2500.0) << "the zone starts on the current frame";
            // The fade-out curve ends a little above 0 (a power curve through the midpoint gain).
            EXPECT_NEAR(read[2999], 999.0, 100.0) << "and ends near the frame before the loop start";
            // The second pass is checked as well, because it enters the zone after a jump and not
            // from the start of the file. The 100 allowed is a twentieth of the 2000 frames
            // between the two sources, room for what remains of the fade-out.
            EXPECT_NEAR(read[4999], 999.0, 100.0);
        }
        else
        {
            EXPECT_EQ(read[2999], 2999.0);
            EXPECT_EQ(read[4999], 2999.0);
        }
    }
}

TEST(SamplePlayerPlayback, AVoicePastAShortenedLoopJumpsToItsStart)
{
    SamplerRig s;
    // A memory player: a streaming one would go back to memory and drop its voices on an edit.
    s.rig.program->SetStreaming(false);
    s.LoadWav("ramp.wav", 48000, SamplerRamp(2000));
    s.player->SetPlaybackOptions(SamplerLooped(SampleLoop::Forward, 500, 1000));
    s.Play(60, 0.0);
    // Three blocks: the voice is at 768.
    s.rig.Block();
    s.rig.Block();
    // The editor removes frames [600, 1000): the loop becomes [500, 600) and the voice is past its end.
    vyr::SampleRef* reference = s.player->GetSample();
    // The data, the loop and the version all change under the write lock, so a reader that takes
    // the lock sees either the old sample or the whole edit.
    reference->dataLock.EnterWrite();
    reference->GetMemorySample()->Remove(600, 1000);
    reference->BumpVersion();
    reference->dataLock.ExitWrite();
    // The loop end has moved with the edit, although the test set no options after it.
    EXPECT_EQ(s.player->GetPlaybackOptions().loop.end, 600u);
    // Taken before the block, so that the first position read is the first frame rendered after
    // the edit.
    const std::size_t from = s.rig.Rendered();
    s.rig.Block();
    const std::vector<double> read = SamplerPositions(s.rig.out, from, 200);
    // The voice goes to the loop start itself and does not wrap by the loop length: 768 wrapped
    // into [500, 600) would be 568. Frames below 600 did not move in the edit, so their values
    // still tell their positions.
    EXPECT_EQ(read[0], 500.0);
    EXPECT_EQ(read[99], 599.0);
    EXPECT_EQ(read[100], 500.0);
}

TEST(SamplePlayerPlayback, AVoiceIsSilentWhileItsSampleIsEditedAndResumesWhereItWas)
{
    SamplerRig s;
    s.rig.program->SetStreaming(false);
    s.LoadWav("ramp.wav", 48000, SamplerRamp(4000));
    s.Play(60, 0.0);
    s.rig.Block();
    // Two blocks while the editor holds the sample's data: the voice reads nothing and keeps its place.
    vyr::SampleRef* reference = s.player->GetSample();
    // Two blocks of 256 are out, so the voice stands at 512, and at step 1 this count is also the
    // next position to read.
    const std::size_t held = s.rig.Rendered();
    // The render runs while the write lock is held, so it must give up on the lock and not wait
    // for it: a waiting render would never return to the ExitWrite below.
    reference->dataLock.EnterWrite();
    s.rig.Block();
    s.rig.Block();
    reference->dataLock.ExitWrite();
    const std::size_t resumed = s.rig.Rendered();
    for (std::size_t n = held; n < resumed; ++n)
        ASSERT_EQ(s.rig.out[n], 0.0f) << n;
    s.rig.Block();
    const std::vector<double> read = SamplerPositions(s.rig.out, resumed, vyr::test::instrument::kBlockSize);
    // The first frame after the lock is 512 again. Had the voice counted on through the two silent
    // blocks, it would be 1024.
    for (std::size_t k = 0; k < read.size(); ++k)
        ASSERT_EQ(read[k], static_cast<double>(held + k)) << k;
}

TEST(SamplePlayerPlayback, InterpolationQualitiesDifferOffTheFrames)
{
    // A 72 kHz file plays at a step of 1.5: the three qualities read the same sine differently, each close to
    // it.
    std::vector<std::vector<float>> outputs;
    // At a step of 1.5 every second output falls halfway between two frames, where the qualities
    // differ most plainly. A read half a frame off errs by up to about 0.022 on this sine, which
    // the bound for mode 0 allows and those for modes 1 and 2 do not.
    for (const std::int32_t mode : {0, 1, 2})
    {
        SamplerRig s;
        s.LoadWav("sine.wav", 72000, SamplerSine(72000, 1000.0, 72000.0));
        s.player->SetInterpolationMode(mode);
        s.Play(60, 0.05);
        double error = 0.0;
        for (std::size_t n = 0; n < 2000; ++n)
            error = std::max(error, std::abs(s.rig.out[n] - 0.5 * std::sin(2.0 * M_PI * 1000.0 * n / 48000.0)));
        EXPECT_LT(error, mode == 0 ? 0.05 : (mode == 1 ? 0.003 : 0.0005)) << mode;
        outputs.push_back(s.rig.out);
    }
    // The bounds alone cannot separate the modes, since a closer read also passes a wider bound.
    // These comparisons show that the setting changes the output.
    EXPECT_NE(outputs[0], outputs[1]);
    EXPECT_NE(outputs[1], outputs[2]);
}

TEST(SamplePlayerPlayback, StoredValuesOutsideTheirRangesNeverStallTheRender)
{
    // A named set of options with one value out of range or in conflict with another. Reaching the
    // checks at all is part of the result, for a loop or turn that made no headway would keep the
    // render from returning.
    struct Case
    {
        const char* name;
        SamplePlaybackOptions options;
    };
    SamplePlaybackOptions reversedLoop = SamplerLooped(SampleLoop::Forward, 800, 300);
    SamplePlaybackOptions emptyLoop = SamplerLooped(SampleLoop::Alternate, 400, 400);
    SamplePlaybackOptions unknownType = SamplerLooped(7, 300, 800);
    SamplePlaybackOptions unknownDirection = SamplerRegion(0, 1000, 5);
    SamplePlaybackOptions unknownRelease = SamplerLooped(SampleLoop::Forward, 300, 800);
    unknownRelease.playRelease = 9;
    SamplePlaybackOptions wideCrossfade = SamplerLooped(SampleLoop::Forward, 100, 900);
    wideCrossfade.loop.crossfadeEnabled = true;
    // A zone of 50000 frames on a loop of 800, in a file of 1000.
    wideCrossfade.loop.SetCrossfadeLength(50000, true);
    for (const Case& test : {Case{"reversed loop", reversedLoop}, Case{"empty loop", emptyLoop},
                             Case{"unknown type", unknownType}, Case{"unknown direction", unknownDirection},
                             Case{"unknown release", unknownRelease}, Case{"wide crossfade", wideCrossfade}})
    {
        SCOPED_TRACE(test.name);
        SamplerRig s;
        AddSamplerAmpEnvelope(*s.rig.keygroup, 0.01f);
        s.LoadWav("ramp.wav", 48000, SamplerRamp(1000));
        s.player->SetPlaybackOptions(test.options);
        s.Play(60, 0.05);
        s.rig.Block({KeyUp(60)});
        s.rig.Run(0.05);
        for (const float value : s.rig.out)
            ASSERT_TRUE(std::isfinite(value));
        // Bad values must not silence the voice either: whatever the render makes of them, some of
        // the ramp has to be heard.
        EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, 0), 0.0f);
    }
}

// A rate of 0 gives a step of 0, with which a voice would stand on its first frame and never reach
// Stop; it has to end instead.
TEST(SamplePlayerPlayback, ASampleWithoutARateEndsItsVoiceAtOnce)
{
    SamplerRig s;
    vyr::SampleInfo info(vyr::SampleInfo::FormatWav, 1, 1000, 16, 0.0f);
    auto* data = static_cast<short*>(std::calloc(1003, sizeof(short)));
    auto* reference = new vyr::SampleRef(new vyr::MemorySampleImpl<short>(info, data));
    s.player->SetSample(reference);
    s.Play(60, 0.02);
    EXPECT_EQ(vyr::test::instrument::Peak(s.rig.out, 0), 0.0f);
    // This is the telling check. The data is all zeros and would be silent even if played, but
    // 0.02 s is only 960 of the 1000 frames, so a voice running at step 1 would still be counted.
    EXPECT_EQ(s.rig.layer->GetVoiceCount(), 0u);
    s.player->PurgeSample(false);
}

TEST(SamplePlayerPlayback, OwnOptionsAreBoundedByTheFrames)
{
    // The values stored and the values read back, on a sample of 1000 frames. A stop of 0 or less
    // counts from the end: -100 gives 900, and -5000, which would fall before the first frame,
    // gives the full 1000. Start and the loop end are bounded by the frame count and not by Stop:
    // start 2000 becomes 1000 though Stop is 500, and loop end 1500 becomes 1000 though Stop is
    // 700.
    struct Case
    {
        std::uint32_t start;
        std::int32_t stop;
        std::uint32_t loopEnd;
        std::uint32_t wantStart;
        std::int32_t wantStop;
        std::uint32_t wantLoopEnd;
    };
    for (const Case test : {Case{0, 0, 800, 0, 1000, 800}, Case{0, -100, 800, 0, 900, 800},
                            Case{0, -5000, 800, 0, 1000, 800}, Case{2000, 500, 800, 1000, 500, 800},
                            Case{0, 700, 1500, 0, 700, 1000}})
    {
        SamplerRig s;
        s.LoadWav("ramp.wav", 48000, SamplerRamp(1000));
        SamplePlaybackOptions options = SamplerLooped(SampleLoop::Forward, 100, test.loopEnd, test.stop);
        options.start = test.start;
        s.player->SetPlaybackOptions(options);
        EXPECT_EQ(s.player->GetPlaybackOptions().start, test.wantStart);
        EXPECT_EQ(s.player->GetPlaybackOptions().stop, test.wantStop);
        EXPECT_EQ(s.player->GetPlaybackOptions().loop.end, test.wantLoopEnd);
    }
}

TEST(SamplePlayerPlayback, FileOptionsPastTheLastFrameAreBoundedAtInstall)
{
    // A "smpl" loop from 5000 to 9999 on a 1000-frame file: both ends past the sample.
    SamplerRig s;
    s.LoadWav("far.wav", 48000, SamplerRamp(1000), vyr::test::sampler::WavLoop{0, 5000, 9999});
    // No options are set in this case, so those in force are the ones that came with the file.
    EXPECT_TRUE(s.player->OptionsFollowSample());
    EXPECT_LE(s.player->GetPlaybackOptions().loop.start, 1000u);
    EXPECT_LE(s.player->GetPlaybackOptions().loop.end, 1000u);
    s.Play(60, 0.05);
    EXPECT_EQ(s.rig.layer->GetVoiceCount(), 0u) << "no loop is left: the voice ends at the last frame";
    EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, 0), 0.0f);
}

TEST(SamplePlayerPlayback, LoopingVoicesAllocateNothingOnceWarm)
{
    for (const bool crossfade : {false, true})
    {
        SamplerRig s;
        s.LoadWav("ramp.wav", 48000, SamplerRamp(4000));
        SamplePlaybackOptions options = SamplerLooped(SampleLoop::Alternate, 1000, 3000);
        options.loop.crossfadeEnabled = crossfade;
        options.loop.SetCrossfadeLength(300, true);
        s.player->SetPlaybackOptions(options);
        // Warm-up: the engine's voice pool grows to the chord once.
        const std::vector<vyr::Event> chord{KeyDown(60), KeyDown(64), KeyDown(67), KeyDown(72)};
        const std::vector<vyr::Event> chordOff{KeyUp(60), KeyUp(64), KeyUp(67), KeyUp(72)};
        s.rig.Block(chord);
        s.rig.Run(0.1);
        s.rig.Block(chordOff);
        s.rig.Run(0.05);
        // The rig appends what it renders to this vector. The room for 48000 frames, taken before
        // counting starts, covers the roughly 9900 that follow, so growth of the test's own buffer
        // is not counted against the player.
        s.rig.out.reserve(s.rig.out.size() + 48000);
        vyr::test::AllocationCounter::Arm();
        s.rig.Block(chord);
        s.rig.Run(0.2);
        // The count is read and the counter disarmed before the check, so nothing the test
        // framework allocates is included.
        const std::size_t allocations = vyr::test::AllocationCounter::Count();
        vyr::test::AllocationCounter::Disarm();
        EXPECT_EQ(allocations, 0u);
    }
}
} // namespace
