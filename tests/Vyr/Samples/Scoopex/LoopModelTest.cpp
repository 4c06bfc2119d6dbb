// The loop model: tempo, the simple tempo heuristic, slicing by markers, sensitivity, playback rates, the
// declick gates, and loop data that is out of range.
#include "LoopTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using vyr::Scoopex::ComputeTempo;
using vyr::Scoopex::Loop;
using vyr::Scoopex::LoopTiming;
using vyr::Scoopex::SliceMarker;
using vyr::Scoopex::SliceSettings;
using vyr::test::loops::LoopDataBlock;
using vyr::test::loops::LoopSampleSpec;
using vyr::test::loops::MakeLoopSample;

// Silence is enough here because these tests look at positions, lengths and timing, not at the
// audio.
float LoopModelSilence(std::uint32_t, std::uint32_t)
{
    return 0.0f;
}

TEST(LoopModel, TempoOfTheRegionIsWorkedOutInSixtyFourBits)
{
    SliceSettings settings;
    settings.regionEnd = 88200;
    // 88,200 frames at 44.1 kHz last 2 s; one bar of 4 beats in 2 s is 120 beats per minute.
    EXPECT_DOUBLE_EQ(ComputeTempo(44100, settings, LoopTiming{1, 0, 4, 4, 0.0f, false}), 120.0);
    // 2^30 bars of 4 beats make 2^32 beats: a 32-bit product would wrap to no beats at all.
    EXPECT_GT(ComputeTempo(44100, settings, LoopTiming{1u << 30, 0, 4, 4, 0.0f, false}), 1e9);
    // Without a sample rate or without any beats there is no tempo, and the result is exactly 0
    // rather than infinite or undefined.
    EXPECT_EQ(ComputeTempo(0, settings, LoopTiming{1, 0, 4, 4, 0.0f, false}), 0.0);
    EXPECT_EQ(ComputeTempo(44100, settings, LoopTiming{0, 0, 4, 4, 0.0f, false}), 0.0);
}

TEST(LoopModel, SimpleTempoHeuristicDoublesTheBarsUpToSixtyBeatsPerMinute)
{
    LoopSampleSpec spec;
    // Eight seconds as one bar of 4 beats is 30 beats per minute. Doubling to two bars gives 60,
    // where the heuristic stops; without it the 30 stands.
    spec.frames = 8 * 44100;
    spec.slicePoints = {1000};
    auto sample = MakeLoopSample(spec, LoopModelSilence);
    Loop with(sample.get(), true);
    EXPECT_EQ(with.timing.bars, 2u);
    EXPECT_FLOAT_EQ(with.timing.tempo, 60.0f);
    EXPECT_FLOAT_EQ(with.stretchRatio, 1.0f);
    EXPECT_EQ(with.stretchedLength, spec.frames);
    Loop without(sample.get(), false);
    EXPECT_EQ(without.timing.bars, 1u);
    EXPECT_FLOAT_EQ(without.timing.tempo, 30.0f);
}

TEST(LoopModel, HeuristicEndsOnALoopWithoutTempo)
{
    // A tempo that stays 0 however many bars are assumed would keep the doubling going without
    // end. The rate of 0.5 is expected to count as no rate too: taken literally, 1000 frames would
    // last 2000 s, or 0.12 beats per minute, and the bars would be doubled.
    for (const auto& [frames, rate] : {std::pair{0u, 44100.0f}, std::pair{1000u, 0.0f}, std::pair{1000u, 0.5f}})
    {
        LoopSampleSpec spec;
        spec.frames = frames;
        spec.rate = rate;
        spec.slicePoints = {10};
        auto sample = MakeLoopSample(spec, LoopModelSilence);
        Loop loop(sample.get(), true);
        EXPECT_EQ(loop.timing.bars, 1u) << frames << " " << rate;
    }
}

TEST(LoopModel, MusicalLengthOfTheDescription)
{
    LoopSampleSpec spec;
    spec.frames = 44100;
    spec.slicePoints = {100};
    // The length is given in beats alone, so bars stay 0 instead of taking the usual 1. 44,100
    // frames last 1 s, and 2 beats in that time make 120 beats per minute.
    spec.beats = 2;
    spec.beatsPerBar = 4;
    spec.beatUnit = 4;
    auto sample = MakeLoopSample(spec, LoopModelSilence);
    Loop loop(sample.get(), true);
    EXPECT_EQ(loop.timing.bars, 0u);
    EXPECT_EQ(loop.timing.beats, 2u);
    EXPECT_FLOAT_EQ(loop.timing.tempo, 120.0f);
}

TEST(LoopModel, SlicePointsAreSortedAndADuplicateCutsNothing)
{
    LoopSampleSpec spec;
    spec.frames = 3000;
    // The points are out of order, 1000 occurs twice and 5000 lies past the 3000 frames, so just
    // two distinct cuts fall inside the sample.
    spec.slicePoints = {1000, 500, 1000, 5000};
    auto sample = MakeLoopSample(spec, LoopModelSilence);
    Loop loop(sample.get(), false);
    ASSERT_EQ(loop.settings.markers.size(), 3u);
    EXPECT_EQ(loop.settings.markers[0].position, 500u);
    ASSERT_EQ(loop.slices.size(), 3u);
    // Start and length of the slices, which cover the region without a gap: 0 to 500, 500 to 1000
    // and 1000 to 3000.
    const std::uint32_t expected[][2] = {{0, 500}, {500, 500}, {1000, 2000}};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(loop.slices[i].start, expected[i][0]);
        EXPECT_EQ(loop.slices[i].length, expected[i][1]);
    }
    // The sample brought its own slice points, so the loop does not count as analysed.
    EXPECT_FALSE(loop.IsAnalysed());
    EXPECT_EQ(loop.GetSampleRate(), 44100.0f);
}

TEST(LoopModel, SensitivityDecidesWhichTransientsCut)
{
    LoopSampleSpec spec;
    spec.frames = 4000;
    // This point only shapes the loop as first built; ApplySettings below replaces the whole
    // marker list, so it plays no part in the counts.
    spec.slicePoints = {100};
    auto sample = MakeLoopSample(spec, LoopModelSilence);
    Loop loop(sample.get(), false);
    SliceSettings settings;
    settings.useTransients = true;
    settings.useSampleSlices = true;
    settings.regionEnd = spec.frames;
    settings.markers.push_back({SliceMarker::Transient, 1000, 1000, false, false, false, 0.2f});
    settings.markers.push_back({SliceMarker::SampleSlice, 2000, 2000, true, true, false, 1.0f});
    settings.markers.push_back({SliceMarker::SampleSlice, 3000, 3000, true, false, true, 1.0f});
    // The transient of strength 0.2 is left out at sensitivity 0.5 and cuts at 0.6. With the
    // forced cut at 2000 that makes 2 slices, then 3.
    for (const auto& [sensitivity, cuts] : {std::pair{0.5f, 2u}, std::pair{0.6f, 3u}})
    {
        settings.sensitivity = sensitivity;
        loop.ApplySettings(settings, loop.timing, loop.playback);
        // The forced hidden marker cuts; the disabled one never does.
        EXPECT_EQ(loop.slices.size(), cuts) << sensitivity;
    }
}

TEST(LoopModel, PlaybackRateFollowsTheRenderRateAndTransposition)
{
    LoopSampleSpec spec;
    spec.frames = 44100;
    spec.slicePoints = {22050};
    auto sample = MakeLoopSample(spec, LoopModelSilence);
    Loop loop(sample.get(), false);
    EXPECT_DOUBLE_EQ(loop.slices[0].playbackRate, 1.0);
    loop.SetSampleRate(48000.0f);
    // A source frame step of 44100 / 48000 = 0.91875 keeps the pitch at the higher render rate.
    EXPECT_NEAR(loop.slices[0].playbackRate, 0.91875, 1e-7);
    // Writing the field does not reach the slices by itself; RefreshSlices recomputes them. Twelve
    // semitones up double the rate to 1.8375.
    loop.playback.transpose = 12.0f;
    loop.RefreshSlices();
    EXPECT_NEAR(loop.slices[0].playbackRate, 2 * 0.91875, 1e-6);
    EXPECT_EQ(loop.GetSampleRate(), 48000.0f);
}

TEST(LoopModel, GatesOfAHundredMillisecondSlice)
{
    // 4,410 frames at 44.1 kHz: 100 ms slices.
    LoopSampleSpec spec;
    spec.frames = 8820;
    spec.slicePoints = {4410};
    auto sample = MakeLoopSample(spec, LoopModelSilence);
    Loop loop(sample.get(), false);
    // Read before the loop below, because UpdateTiming overwrites the tempo that the ratios are
    // measured against.
    const double natural = loop.timing.tempo;
    struct GateCase
    {
        double ratio;
        std::int32_t fadeIn, sustain, fadeOut;
    };
    // Ratio 2: fade-in 0.2 ms, release 104 ms, total 200 ms. Ratio 0.5: release 1.5 ms, total 51.5 ms.
    for (const GateCase& c : {GateCase{2.0, 9, 8820 - 9 - 4586, 4586}, GateCase{0.5, 9, 2271 - 9 - 66, 66}})
    {
        LoopTiming timing = loop.timing;
        // The stretch ratio is the natural tempo over the wanted one, so half the tempo gives
        // ratio 2.
        timing.tempo = static_cast<float>(natural / c.ratio);
        loop.UpdateTiming(timing);
        EXPECT_FLOAT_EQ(loop.stretchRatio, static_cast<float>(c.ratio));
        EXPECT_EQ(loop.slices[0].fadeInFrames, c.fadeIn) << c.ratio;
        EXPECT_EQ(loop.slices[0].gateSustainFrames, c.sustain) << c.ratio;
        EXPECT_EQ(loop.slices[0].fadeOutFrames, c.fadeOut) << c.ratio;
    }
    // The last case leaves ratio 0.5 in force: 8820 frames shrink to 4410.
    EXPECT_EQ(loop.stretchedLength, 4410u);
}

TEST(LoopModel, OutOfRangeLoopDataLoadsWithoutACrash)
{
    struct BadData
    {
        const char* name;
        LoopTiming timing;
        std::uint32_t regionStart;
        std::uint32_t regionEnd;
        std::int32_t kind;
    };
    const BadData cases[] = {
        {"beat unit 0", {1, 0, 4, 0, 120.0f, false}, 0, 1000, 0},
        {"no bars, no beats", {0, 0, 4, 4, 0.0f, false}, 0, 1000, 0},
        {"region beyond the sample", {1, 0, 4, 4, 120.0f, false}, 5000, 9000, 0},
        {"region ending before it starts", {1, 0, 4, 4, 120.0f, false}, 800, 100, 0},
        {"marker kind 7", {1, 0, 4, 4, 120.0f, false}, 0, 1000, 7},
    };
    for (const BadData& c : cases)
    {
        SliceSettings settings;
        // All three marker groups are switched on, so no case passes merely because its marker was
        // filtered out by a group switch.
        settings.useSampleSlices = settings.useTransients = settings.useOtherMarkers = true;
        settings.markers.push_back({c.kind, 400, 400, true, false, false, 1.0f});
        settings.regionStart = c.regionStart;
        settings.regionEnd = c.regionEnd;
        std::vector<std::uint8_t> block;
        // The bad values go through the regular writer, so the block itself is well formed and
        // only its contents are out of range.
        Loop::WriteLoopData(settings, c.timing, {}, block);
        LoopSampleSpec spec;
        spec.frames = 1000;
        spec.chunk = block;
        auto sample = MakeLoopSample(spec, LoopModelSilence);
        Loop loop(sample.get(), true);
        // Whatever slices come out must hold at least one frame and end within the 1000 frames of
        // the sample.
        for (const auto& slice : loop.slices)
        {
            EXPECT_GE(slice.length, 1u) << c.name;
            EXPECT_LE(slice.start + slice.length, spec.frames) << c.name;
        }
        // An acquired table has to be given back with ReleaseTable; it must exist even for the
        // worst of these inputs.
        const vyr::Scoopex::SliceTable* table = loop.AcquireTable();
        ASSERT_NE(table, nullptr) << c.name;
        // The ratio has to stay finite even where the loop data gives no usable tempo to divide
        // by.
        EXPECT_TRUE(std::isfinite(vyr::Scoopex::ComputeStretch(*table, 90.0f).ratio)) << c.name;
        Loop::ReleaseTable(table);
    }
}

TEST(LoopModel, ChunkSettingsWinOverTheSample)
{
    LoopSampleSpec spec;
    spec.frames = 8000;
    spec.slicePoints = {4000};
    // Cuts at 2000 and 6000 give three slices, 0 to 2000, 2000 to 6000 and 6000 to 8000. The
    // sample's own point at 4000 would give two, so the count tells which source was used.
    spec.chunk = LoopDataBlock({2000, 6000}, 8000, LoopTiming{1, 0, 4, 4, 100.0f, false});
    auto sample = MakeLoopSample(spec, LoopModelSilence);
    Loop loop(sample.get(), false);
    ASSERT_EQ(loop.slices.size(), 3u);
    EXPECT_EQ(loop.slices[1].start, 2000u);
    EXPECT_EQ(loop.settings.regionEnd, 8000u);
    EXPECT_FALSE(loop.IsAnalysed());
}
} // namespace
