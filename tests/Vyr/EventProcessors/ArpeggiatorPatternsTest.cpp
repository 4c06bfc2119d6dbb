// Arpeggiator patterns, measured as the notes the engine receives: the ordered modes with their repeat flags,
// octave copies in both octave modes, strikes, chords, "As Played" and "Mono Bassline" orders, the random
// modes by their rules, the Markov weights, and the trigger modes.
#include "Vyr/EventProcessors/ArpeggiatorTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace
{
using vyr::Arpeggiator;
using vyr::Event;
using vyr::test::arp::ArpNote;
using vyr::test::arp::ArpRig;

/** "1/64" at 120 bpm and 48 kHz: a step every 1,500 samples. */
constexpr std::int32_t kPatternResolution = 28;
constexpr std::int64_t kPatternStep = 1500;

struct PatternSetup
{
    std::int32_t mode = 0;
    std::vector<int> keys;
    bool bottom = false;
    bool top = false;
    std::int32_t octave = 0;
    std::int32_t octaveMode = Arpeggiator::kRepeatPattern;
    std::int32_t strikes = 1;
};

/** The pitches of the first `steps` steps (chords flattened in step order). */
std::vector<int> PatternPitches(const PatternSetup& setup, std::size_t steps, ArpRig& rig)
{
    const auto& ids = rig.Ids();
    rig.arp->SetParameter(ids.resolution, kPatternResolution);
    rig.arp->SetParameter(ids.mode, setup.mode);
    rig.arp->SetParameter(ids.repeatBottomNote, setup.bottom);
    rig.arp->SetParameter(ids.repeatTopNote, setup.top);
    rig.arp->SetParameter(ids.octave, setup.octave);
    rig.arp->SetParameter(ids.octaveMode, setup.octaveMode);
    rig.arp->SetParameter(ids.numStrike, setup.strikes);
    std::vector<Event> presses;
    for (int key : setup.keys)
        presses.push_back(ArpNote(true, key, 100, 0));
    rig.Run(static_cast<std::uint64_t>(kPatternStep * static_cast<std::int64_t>(steps) - 100), presses);
    return rig.Pitches();
}

/** Letters A, B, C, D for the held keys 60, 64, 67, 71. */
std::vector<int> PatternLetters(const std::string& letters)
{
    std::vector<int> pitches;
    for (char letter : letters)
        pitches.push_back(std::map<char, int>{{'A', 60}, {'B', 64}, {'C', 67}, {'D', 71}}.at(letter));
    return pitches;
}

TEST(ArpeggiatorPatternsTest, ModeRulesWithRepeatFlags)
{
    // Mode, plain, with "Repeat Bottom", with "Repeat Top", for the held keys A B C D.
    struct Row
    {
        std::int32_t mode;
        const char* plain;
        const char* bottom;
        const char* top;
    };
    const Row rows[] = {
        {0, "ABCD", "AABCD", "ABCDD"},
        {1, "DCBA", "DCBAA", "DDCBA"},
        {2, "ABCDCB", "ABCDCBA", "ABCDDCB"},
        {3, "DCBABC", "DCBAABC", "DCBABCD"},
        {4, "ACBD", "AACBD", "ACBDD"},
        {5, "DBCA", "DBCAA", "DDBCA"},
        {6, "ACBDBC", "ACBDBCA", "ACBDDBC"},
        {7, "DBCACB", "DBCAACB", "DBCACBD"},
        {8, "ADBC", "AADBC", "ADBCC"},
        {9, "CBDA", "CBDAA", "CCBDA"},
        {10, "ADBCCBDA", "AADBCCBDA", "ADBCCBDAC"},
        {11, "CBDAADBC", "CBDACADBC", "CCBDAADBC"},
        {12, "DADBDC", "DADBDCC", "DDADBDC"},
        {13, "DCDBDA", "DCDBDAA", "DDCDBDA"},
        {14, "DADBDCDCDBDA", "DADBDCCDCDBDA", "DDADBDCDCDBDA"},
        {15, "DCDBDADADBDC", "DCDBDAADADBDC", "DDCDBDADADBDC"},
        {16, "ABACAD", "AABACAD", "ABACADD"},
        {17, "ADACAB", "AADACAB", "ADACABB"},
        {18, "ABACADADACAB", "AABACADADACAB", "ABACADDADACAB"},
        {19, "ADACABABACAD", "AADACABABACAD", "ADACABBABACAD"},
        // Keys pressed at one sample; the repeat flags play no part in these.
        {24, "ABCD", "ABCD", "ABCD"},
        {25, "ABCD", "ABCD", "ABCD"},
        {26, "D", "D", "D"},
    };
    for (const Row& row : rows)
    {
        for (int variant = 0; variant < 3; ++variant)
        {
            const std::string expected = variant == 0 ? row.plain : variant == 1 ? row.bottom : row.top;
            PatternSetup setup;
            setup.mode = row.mode;
            setup.keys = {60, 64, 67, 71};
            setup.bottom = variant == 1;
            setup.top = variant == 2;
            ArpRig rig;
            // Two cycles: the second repeats the first. A chord is one step.
            const std::size_t cycle = row.mode == Arpeggiator::kChord ? 1 : expected.size();
            const auto pitches = PatternPitches(setup, cycle * 2, rig);
            EXPECT_EQ(pitches, PatternLetters(expected + expected))
                << "mode " << row.mode << " variant " << variant;
        }
    }
}

TEST(ArpeggiatorPatternsTest, OctaveCopiesStrikesChordsAndOrders)
{
    struct Row
    {
        const char* name;
        PatternSetup setup;
        std::vector<int> expected;
    };
    const Row rows[] = {
        {"up, octave +1, repeat pattern",
         {0, {60, 67}, false, false, 1, Arpeggiator::kRepeatPattern, 1},
         {60, 67, 72, 79}},
        {"down, octave +1, repeat keys",
         {1, {60, 67}, false, false, 1, Arpeggiator::kRepeatKeys, 1},
         {79, 72, 67, 60}},
        {"clamped at 127, repeat pattern",
         {0, {120}, false, false, 2, Arpeggiator::kRepeatPattern, 1},
         {120, 127, 127}},
        {"clamped at 127, repeat keys", {0, {120}, false, false, 2, Arpeggiator::kRepeatKeys, 1}, {120, 127}},
        {"duplicate copies skipped",
         {0, {60, 72}, false, false, 1, Arpeggiator::kRepeatKeys, 1},
         {60, 72, 84}},
        {"octave down", {0, {60}, false, false, -2, Arpeggiator::kRepeatPattern, 1}, {60, 48, 36}},
        {"spiral in & out, two keys", {10, {60, 64}, false, false, 0, 0, 1}, {60, 64, 64, 60}},
        {"spiral in & out, two keys, top", {10, {60, 64}, false, true, 0, 0, 1}, {60, 64, 64, 60, 64}},
        {"up & down, two keys", {2, {60, 64}, false, false, 0, 0, 1}, {60, 64}},
        {"up & down, two keys, bottom", {2, {60, 64}, true, false, 0, 0, 1}, {60, 64, 60}},
        {"up, one key, both flags", {0, {60}, true, true, 0, 0, 1}, {60, 60, 60}},
        {"pinky, one key", {14, {60}, true, true, 0, 0, 1}, {60}},
        {"three strikes", {0, {60, 64}, false, false, 0, 0, 3}, {60, 60, 60, 64, 64, 64}},
        {"as played, same sample", {24, {67, 60, 64}, false, false, 0, 0, 1}, {60, 64, 67}},
        {"chord, repeat keys, octave +1",
         {25, {60, 64}, false, false, 1, Arpeggiator::kRepeatKeys, 1},
         {60, 64, 72, 76}},
    };
    for (const Row& row : rows)
    {
        ArpRig rig;
        const std::size_t cycle = row.setup.mode == Arpeggiator::kChord ? 1 : row.expected.size();
        auto expected = row.expected;
        expected.insert(expected.end(), row.expected.begin(), row.expected.end());
        EXPECT_EQ(PatternPitches(row.setup, cycle * 2, rig), expected) << row.name;
    }
}

TEST(ArpeggiatorPatternsTest, ChordStrikesPlayEachOctaveGroupInTurn)
{
    PatternSetup setup{Arpeggiator::kChord, {60, 64}, false, false, 1, Arpeggiator::kRepeatPattern, 3};
    ArpRig rig;
    PatternPitches(setup, 7, rig);
    std::map<std::int64_t, std::set<int>> chords;
    for (const Event& on : rig.NoteOns())
        chords[on.time].insert(on.data1);
    const std::vector<std::set<int>> expected = {{60, 64}, {60, 64}, {60, 64}, {72, 76},
                                                 {72, 76}, {72, 76}, {60, 64}};
    std::vector<std::set<int>> played;
    for (const auto& [time, notes] : chords)
        played.push_back(notes);
    EXPECT_EQ(played, expected);
}

TEST(ArpeggiatorPatternsTest, PressOrderModes)
{
    struct Row
    {
        std::int32_t mode;
        std::int32_t octave;
        std::vector<int> expected;
    };
    // E, then C, then G, each pressed in a block of its own.
    for (const Row& row :
         {Row{Arpeggiator::kAsPlayed, 0, {64, 60, 67}}, Row{Arpeggiator::kMonoBassline, 0, {67}},
          Row{Arpeggiator::kMonoBassline, -1, {67, 55}}})
    {
        ArpRig rig;
        rig.arp->SetParameter(rig.Ids().resolution, kPatternResolution);
        rig.arp->SetParameter(rig.Ids().mode, row.mode);
        rig.arp->SetParameter(rig.Ids().octave, row.octave);
        rig.arp->SetParameter(rig.Ids().octaveMode, static_cast<std::int32_t>(Arpeggiator::kRepeatPattern));
        // Held before the first step sounds: the block ends before the clock reaches a step that plays them.
        rig.Block({ArpNote(true, 64, 100, 10), ArpNote(true, 60, 100, 20), ArpNote(true, 67, 100, 30)}, 40);
        rig.recorder->seen.clear();
        rig.Run(static_cast<std::uint64_t>(kPatternStep) * row.expected.size() * 2);
        const auto pitches = rig.Pitches();
        ASSERT_GE(pitches.size(), row.expected.size()) << row.mode;
        // Steps run from the first press on; compare one whole cycle from the first full one.
        std::vector<int> cycle(pitches.end() - static_cast<std::ptrdiff_t>(row.expected.size()),
                               pitches.end());
        std::rotate(cycle.begin(), std::find(cycle.begin(), cycle.end(), row.expected.front()), cycle.end());
        EXPECT_EQ(cycle, row.expected) << row.mode;
    }
}

TEST(ArpeggiatorPatternsTest, RandomModesFollowTheirRules)
{
    const std::vector<int> keys = {60, 62, 64, 65, 67};
    for (const std::int32_t mode : {Arpeggiator::kRandom, Arpeggiator::kRandomOctave,
                                    Arpeggiator::kRandomCycle, Arpeggiator::kRandomCycleOctave})
    {
        const std::int32_t octave = mode == Arpeggiator::kRandom || mode == Arpeggiator::kRandomCycle ? 0 : 1;
        PatternSetup setup{mode, keys, false, false, octave, Arpeggiator::kRepeatPattern, 1};
        std::multiset<int> allowed(keys.begin(), keys.end());
        if (octave != 0)
            for (int key : keys)
                allowed.insert(key + 12);
        const std::size_t cycle = allowed.size();
        ArpRig rig;
        const auto pitches = PatternPitches(setup, cycle * 20, rig);
        ASSERT_EQ(pitches.size(), cycle * 20) << mode;
        const bool cycles = mode == Arpeggiator::kRandomCycle || mode == Arpeggiator::kRandomCycleOctave;
        std::set<std::vector<int>> orders;
        for (std::size_t start = 0; start < pitches.size(); start += cycle)
        {
            const std::vector<int> run(pitches.begin() + static_cast<std::ptrdiff_t>(start),
                                       pitches.begin() + static_cast<std::ptrdiff_t>(start + cycle));
            orders.insert(run);
            for (int pitch : run)
            {
                EXPECT_GT(allowed.count(pitch), 0u) << mode << " pitch " << pitch;
            }
            if (cycles)
            {
                EXPECT_EQ(std::multiset<int>(run.begin(), run.end()), allowed)
                    << mode << " cycle at " << start;
                if (start > 0)
                {
                    EXPECT_NE(run.front(), pitches[start - 1]) << mode << " cycle at " << start;
                }
            }
        }
        EXPECT_GT(orders.size(), 5u) << mode;
    }
}

TEST(ArpeggiatorPatternsTest, RandomCycleOctaveOnOneClampedKeyKeepsPlaying)
{
    // Every entry is 127: no shuffle can avoid the last pitch; the rebuild gives up and plays on.
    PatternSetup setup{Arpeggiator::kRandomCycleOctave, {127}, false, false, 1,
                       Arpeggiator::kRepeatPattern,     1};
    ArpRig rig;
    EXPECT_EQ(PatternPitches(setup, 8, rig), std::vector<int>(8, 127));
}

TEST(ArpeggiatorPatternsTest, MarkovianFollowsItsWeights)
{
    {
        PatternSetup single{Arpeggiator::kMarkovian, {60}, false, false, 2, Arpeggiator::kRepeatKeys, 1};
        ArpRig rig;
        EXPECT_EQ(PatternPitches(single, 12, rig), std::vector<int>(12, 60));
    }
    PatternSetup triad{
        Arpeggiator::kMarkovian, {60, 64, 67}, false, false, 0, Arpeggiator::kRepeatPattern, 1};
    ArpRig rig;
    const auto pitches = PatternPitches(triad, 3000, rig);
    ASSERT_EQ(pitches.size(), 3000u);
    std::map<int, int> fromRoot;
    for (std::size_t i = 1; i < pitches.size(); ++i)
    {
        EXPECT_NE(pitches[i], pitches[i - 1]) << i;
        if (pitches[i - 1] == 60)
            ++fromRoot[pitches[i]];
    }
    // From the root: 64 weighs 4 and 67 weighs 5, and v = T(2x - 1) picks the first candidate for x <= 0.5,
    // so 64 follows with probability (9 + 4) / 18.
    const int total = fromRoot[64] + fromRoot[67];
    ASSERT_GT(total, 300);
    EXPECT_NEAR(static_cast<double>(fromRoot[64]) / total, 13.0 / 18.0, 0.06);
}

TEST(ArpeggiatorPatternsTest, TriggerModesOnAFurtherKey)
{
    struct Row
    {
        std::int32_t trigger;
        std::int64_t time;
        int pitch;
    };
    // Steps 0..3 add 0..3 semitones, so a note's pitch tells its step. C alone plays steps 0 and 1; E comes
    // at 7,000 and the pattern goes on after C with E: "Note" restarts at step 0 at once, "Legato" keeps the
    // running step (2, at 12,000).
    for (const Row& row :
         {Row{Arpeggiator::kTriggerNote, 7000, 64}, Row{Arpeggiator::kTriggerLegato, 12000, 66}})
    {
        ArpRig rig;
        rig.arp->SetParameter(rig.Ids().triggerMode, row.trigger);
        rig.arp->SetParameter(rig.Ids().numSteps, 4);
        for (std::size_t step = 0; step < 4; ++step)
            rig.arp->SetParameter(rig.Ids().stepOffset[step], static_cast<std::int32_t>(step));
        rig.Run(7000 - 7000 % ArpRig::kBlock, {ArpNote(true, 60, 100, 0)});
        rig.Block({ArpNote(true, 64, 100, 7000 % ArpRig::kBlock)});
        rig.Run(6000);
        const auto ons = rig.NoteOns();
        ASSERT_GE(ons.size(), 3u);
        EXPECT_EQ(ons[0].data1, 60);
        EXPECT_EQ(ons[1].data1, 61);
        EXPECT_EQ(ons[2].time, row.time) << row.trigger;
        EXPECT_EQ(ons[2].data1, row.pitch) << row.trigger;
    }
}
TEST(ArpeggiatorPatternsTest, SongPositionTriggerStartsAtTheStepTheHostIsAt)
{
    struct Row
    {
        double hostBeats;
        std::int64_t firstTime;
        int firstPitch;
    };
    // Steps 0..3 add 0..3 semitones. Pressed at 0 with the host half a beat in (two sixteenths): the next
    // boundary is step 3, a sixteenth later; at a beat and a sixteenth the next is step 2 (a four-step cycle
    // is one beat).
    for (const Row& row : {Row{0.5, 6000, 63}, Row{1.25, 6000, 62}, Row{0.0, 6000, 61}})
    {
        ArpRig rig;
        rig.position = row.hostBeats;
        rig.arp->SetParameter(rig.Ids().triggerMode, static_cast<std::int32_t>(Arpeggiator::kTriggerSongPosition));
        rig.arp->SetParameter(rig.Ids().numSteps, 4);
        for (std::size_t step = 0; step < 4; ++step)
            rig.arp->SetParameter(rig.Ids().stepOffset[step], static_cast<std::int32_t>(step));
        rig.Run(6000 * 2 + 100, {ArpNote(true, 60, 100, 0)});
        const auto ons = rig.NoteOns();
        ASSERT_EQ(ons.size(), 2u) << row.hostBeats;
        EXPECT_EQ(ons[0].time, row.firstTime) << row.hostBeats;
        EXPECT_EQ(ons[0].data1, row.firstPitch) << row.hostBeats;
        EXPECT_EQ(ons[1].time, row.firstTime + 6000) << row.hostBeats;
        EXPECT_EQ(ons[1].data1, 60 + (row.firstPitch - 60 + 1) % 4) << row.hostBeats;
    }
}
} // namespace
