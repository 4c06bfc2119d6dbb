/*
 * Checks the plain data behind a sample: the defaults of SampleInfo, the tempo derived from a
 * musical length, the crossfade tables of SampleLoop and the way SamplePlaybackOptions follows
 * edits. The edit tests are driven by tables: each row sets up a play region or loop, calls
 * AdjustForEdit once and compares the result. Positions are in frames, and an edit is described by
 * where it starts, how many frames it covers, whether they were inserted, and the frame count
 * afterwards.
 */
#include "Vyr/Samples/SampleInfo.h"

#include <gtest/gtest.h>

using vyr::SampleInfo;
using vyr::SampleLoop;
using vyr::SamplePlaybackOptions;

TEST(SampleInfo, DescriptionStartsWithTheDefaults)
{
    const SampleInfo info(SampleInfo::FormatWav, 2, 1000, 16, 44100.0f);
    const SamplePlaybackOptions& options = info.playbackOptions;
    EXPECT_EQ(options.start, 0u);
    // The stop equals the frame count given above, so by default the whole sample plays.
    EXPECT_EQ(options.stop, 1000);
    EXPECT_EQ(options.playDirection, 0);
    EXPECT_EQ(options.playRelease, 1);
    EXPECT_FALSE(options.loopEnabled);
    EXPECT_EQ(options.loop.type, SampleLoop::Forward);
    EXPECT_EQ(options.loop.start, 0u);
    EXPECT_EQ(options.loop.end, 0u);
    EXPECT_EQ(options.loop.crossfadeMidpoint, 0.5f);
    EXPECT_EQ(options.loop.crossfadeMidpointGain, 0.6666f);
    EXPECT_EQ(options.loop.crossfadeLength, 0u);
    EXPECT_TRUE(options.loop.fadeIn.empty());
    EXPECT_TRUE(options.loop.fadeOut.empty());
    EXPECT_EQ(info.tempo, 0.0f);
    EXPECT_EQ(info.gain, 1.0f);
    EXPECT_EQ(info.fineTune, 0);
    EXPECT_EQ(info.rootKey, 60);
    EXPECT_EQ(info.lowKey, 0);
    EXPECT_EQ(info.highKey, 127);
    EXPECT_EQ(info.lowVelocity, 0);
    EXPECT_EQ(info.highVelocity, 127);
    // The four fields are unsigned, so one sum of zero stands for four separate checks.
    EXPECT_EQ(info.bars + info.beats + info.beatsPerBar + info.beatUnit, 0u);
    EXPECT_TRUE(info.interleaved);
    EXPECT_FALSE(info.HasMusicalLength());
}

TEST(SampleInfo, MusicalLengthGivesTheTempo)
{
    // 352800 frames at 44100 Hz last 8 seconds. Two bars of four beats are 8 beats, which makes 60
    // beats per minute.
    SampleInfo info(SampleInfo::FormatWav, 2, 352800, 16, 44100.0f);
    info.SetMusicalLength(2, 0, 4, 4);
    EXPECT_FLOAT_EQ(info.tempo, 60.0f);
    EXPECT_TRUE(info.HasMusicalLength());

    // With neither bars nor beats there is nothing to count, and the earlier tempo of 60 must be
    // cleared rather than kept.
    info.SetMusicalLength(0, 0, 4, 4);
    EXPECT_EQ(info.tempo, 0.0f);
    EXPECT_FALSE(info.HasMusicalLength());

    // The tempo needs the number of beats but not the beat unit, so it is still worked out here.
    // The musical length counts as incomplete without the unit.
    info.SetMusicalLength(1, 0, 4, 0);
    EXPECT_GT(info.tempo, 0.0f);
    EXPECT_FALSE(info.HasMusicalLength());
}

TEST(SampleInfo, MusicalLengthOfAnEmptySampleLeavesNoTempo)
{
    // Zero frames mean zero duration, so no tempo can be divided out. The bars and beats are
    // stored all the same.
    SampleInfo info(SampleInfo::FormatWav, 1, 0, 16, 44100.0f);
    info.SetMusicalLength(2, 1, 4, 4);
    EXPECT_EQ(info.tempo, 0.0f);
    EXPECT_EQ(info.bars, 2u);
    EXPECT_EQ(info.beats, 1u);
}

TEST(SampleLoop, CrossfadeTablesOfFourEntries)
{
    SampleLoop loop;
    loop.SetCrossfadeLength(4, true);
    // Entry i lies at i/4 of the fade, on a power curve that passes through the default gain
    // 0.6666 at the midpoint 0.5. At 0.25 that gives 0.6666 squared, or 0.444356.
    const float fadeIn[] = {0.0f, 0.444356f, 0.6666f, 0.845079f};
    // The mirror image of the fade-in: entry i equals fade-in entry 4 - i, and entry 0 is the full
    // gain that the fade-in table stops just short of.
    const float fadeOut[] = {1.0f, 0.845079f, 0.6666f, 0.444356f};
    ASSERT_EQ(loop.fadeIn.size(), 4u);
    ASSERT_EQ(loop.fadeOut.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(loop.fadeIn[i], fadeIn[i], 1e-5f) << i;
        EXPECT_NEAR(loop.fadeOut[i], fadeOut[i], 1e-5f) << i;
    }
    EXPECT_FALSE(loop.stale);
    // The pointers lead into the loop's own vectors, not to copies, so a later rebuild may
    // invalidate them.
    float* in = nullptr;
    float* out = nullptr;
    loop.GetCrossfadeTables(in, out);
    EXPECT_EQ(in, loop.fadeIn.data());
    EXPECT_EQ(out, loop.fadeOut.data());
}

TEST(SampleLoop, SettersWithoutRebuildOnlyMarkStale)
{
    SampleLoop loop;
    loop.SetCrossfadeLength(4, true);
    // The new length is noted but the tables keep their four entries until something rebuilds
    // them; stale records that gap.
    loop.SetCrossfadeLength(8, false);
    EXPECT_TRUE(loop.stale);
    EXPECT_EQ(loop.fadeIn.size(), 4u);
    // A changed gain waits in the same way: the midpoint entry still holds the old 0.6666.
    loop.SetCrossfadeMidpointGain(0.5f, false);
    EXPECT_EQ(loop.fadeIn[2], 0.6666f);
    // Length 0 with a rebuild empties both tables and clears the mark, which also settles the two
    // changes left pending above.
    loop.SetCrossfadeLength(0, true);
    EXPECT_TRUE(loop.fadeIn.empty());
    EXPECT_TRUE(loop.fadeOut.empty());
    EXPECT_FALSE(loop.stale);
}

namespace
{
// One edit of a play region. The stop is signed because zero is counted from the end of the
// sample, unlike the start.
struct RegionCase
{
    const char* name;
    uint32_t start;
    int32_t stop;
    uint32_t position;
    uint32_t count;
    bool inserted;
    uint32_t newFrames;
    uint32_t expectedStart;
    int32_t expectedStop;
};

// One edit of a loop. Both points are plain frame positions here, and the loop may also come out
// disabled.
struct LoopCase
{
    const char* name;
    uint32_t start;
    uint32_t end;
    uint32_t position;
    uint32_t count;
    bool inserted;
    uint32_t newFrames;
    bool expectedEnabled;
    uint32_t expectedStart;
    uint32_t expectedEnd;
};
} // namespace

TEST(SamplePlaybackOptions, EditsMoveThePlayRegion)
{
    // An insertion moves the start when it lies before the region; at the start itself it
    // lengthens the region. A removal of 100..200 pulls a point inside it back to 100 and moves
    // later points down by 100, so 150..400 becomes 100..300. A region removed completely falls
    // back to the whole sample, 0..900. A stop of 0 already means the end, so it stays while the
    // start moves from 10 to 110.
    const RegionCase cases[] = {
        {"insert 100 at 0 into 0..1000", 0, 1000, 0, 100, true, 1100, 0, 1100},
        {"insert at 500 into 200..800", 200, 800, 500, 100, true, 1100, 200, 900},
        {"insert at 200 into 200..800", 200, 800, 200, 100, true, 1100, 200, 900},
        {"insert before the region", 200, 800, 100, 50, true, 1050, 250, 850},
        {"insert after the region", 200, 800, 900, 50, true, 1050, 200, 800},
        {"remove around both ends", 150, 180, 100, 100, false, 900, 0, 900},
        {"remove around the start", 150, 400, 100, 100, false, 900, 100, 300},
        {"remove around the stop", 50, 150, 100, 100, false, 900, 50, 100},
        {"remove before the region", 300, 500, 100, 100, false, 900, 200, 400},
        {"remove after the region", 10, 50, 100, 100, false, 900, 10, 50},
        {"stop counted from the end stays", 10, 0, 0, 100, true, 1100, 110, 0},
    };
    for (const RegionCase& c : cases)
    {
        SamplePlaybackOptions options(c.start, c.stop);
        options.AdjustForEdit(c.position, c.count, c.inserted, c.newFrames);
        EXPECT_EQ(options.start, c.expectedStart) << c.name;
        EXPECT_EQ(options.stop, c.expectedStop) << c.name;
    }
}

TEST(SamplePlaybackOptions, EditsMoveTheLoop)
{
    // Partial overlaps behave as for the play region. A loop removed completely differs: it is
    // switched off and keeps its old points, 120 and 180, instead of growing to the whole sample.
    const LoopCase cases[] = {
        {"remove around both points", 120, 180, 100, 100, false, 900, false, 120, 180},
        {"remove around the start", 150, 400, 100, 100, false, 900, true, 100, 300},
        {"remove around the end", 50, 150, 100, 100, false, 900, true, 50, 100},
        {"remove before the loop", 300, 500, 100, 100, false, 900, true, 200, 400},
        {"insert before the loop", 300, 500, 100, 10, true, 1010, true, 310, 510},
        {"insert inside the loop", 300, 500, 400, 10, true, 1010, true, 300, 510},
        {"insert at the loop start", 300, 500, 300, 10, true, 1010, true, 300, 510},
    };
    for (const LoopCase& c : cases)
    {
        SamplePlaybackOptions options(0, 1000);
        // Must be set, since a loop that is off is left alone by edits.
        options.loopEnabled = true;
        options.loop = SampleLoop(SampleLoop::Forward, c.start, c.end);
        options.AdjustForEdit(c.position, c.count, c.inserted, c.newFrames);
        EXPECT_EQ(options.loopEnabled, c.expectedEnabled) << c.name;
        EXPECT_EQ(options.loop.start, c.expectedStart) << c.name;
        EXPECT_EQ(options.loop.end, c.expectedEnd) << c.name;
    }
}

TEST(SamplePlaybackOptions, AlternateCrossfadeShrinksToTheFramesAfterTheLoop)
{
    for (const SampleLoop::Type type : {SampleLoop::Alternate, SampleLoop::Forward})
    {
        SamplePlaybackOptions options(0, 1000);
        options.loopEnabled = true;
        options.loop = SampleLoop(type, 400, 900);
        options.loop.crossfadeEnabled = true;
        options.loop.SetCrossfadeLength(300, true);
        // Removing the last 50 of 1000 frames leaves 950, so 50 frames remain behind the loop end
        // at 900. That is too few for a crossfade of 300.
        options.AdjustForEdit(950, 50, false, 950);
        EXPECT_EQ(options.loop.start, 400u);
        EXPECT_EQ(options.loop.end, 900u);
        if (type == SampleLoop::Alternate)
        {
            EXPECT_EQ(options.loop.crossfadeLength, 50u);
            // The tables are rebuilt along with the length; otherwise they would still have 300
            // entries.
            EXPECT_EQ(options.loop.fadeIn.size(), 50u);
        }
        else
        {
            // A forward loop keeps its crossfade length through the same edit.
            EXPECT_EQ(options.loop.crossfadeLength, 300u);
        }
    }
}

TEST(SamplePlaybackOptions, OneShotAndDisabledLoopsKeepTheirPoints)
{
    SamplePlaybackOptions oneShot(0, 1000);
    oneShot.loopEnabled = true;
    oneShot.loop = SampleLoop(SampleLoop::OneShot, 300, 500);
    // The same removal moves a forward loop from 300..500 to 200..400; a one-shot loop stays where
    // it is.
    oneShot.AdjustForEdit(100, 100, false, 900);
    EXPECT_EQ(oneShot.loop.start, 300u);
    EXPECT_EQ(oneShot.loop.end, 500u);

    SamplePlaybackOptions disabled(0, 1000);
    // loopEnabled keeps its default of false here, so an insertion at 0 that would push an active
    // loop to 400 changes nothing.
    disabled.loop = SampleLoop(SampleLoop::Forward, 300, 500);
    disabled.AdjustForEdit(0, 100, true, 1100);
    EXPECT_EQ(disabled.loop.start, 300u);
}
