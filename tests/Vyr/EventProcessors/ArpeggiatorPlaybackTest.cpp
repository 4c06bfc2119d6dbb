// The arpeggiator's step clock through the engine: step times against the host tempo, gate lengths, linked
// and tied steps, groove, bypass, re-alignment after a rebuild, pitches past 127, and a render without heap
// allocation while a large pattern rebuilds every block.
#include "Vyr/EventProcessors/ArpeggiatorTestSupport.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
using vyr::Event;
using vyr::EventType;
using vyr::test::arp::ArpController;
using vyr::test::arp::ArpNote;
using vyr::test::arp::ArpRig;

// Runs the arpeggiator inside a full ArpRig engine and compares the events and audio that come out
// with times worked out in samples. Each test builds its own rig, sets parameters by id, holds
// keys by sending note-ons without note-offs, and then reads the recorder placed after the
// arpeggiator or the rendered audio. Held keys, host position and recorded events carry over
// between Run calls on one rig, so later checks see everything since the first block. At 48 kHz
// and 120 BPM a quarter note is 24000 samples and a sixteenth 6000, the base of most expected
// times.
constexpr std::int32_t kArpResolution16th = 22;
constexpr std::int32_t kArpResolution8th = 19;

TEST(ArpeggiatorPlaybackTest, StepTimesAndGateLengthsFollowTheHostTempo)
{
    // period is the distance between step starts and length the gate, both in samples. At 90 BPM a
    // beat lasts 60 / 90 * 48000 = 32000 samples, so a sixteenth is 8000 and a step size of 0.5
    // gives a gate of 4000. Step size and stepLength multiply: 1.0 * 0.5 of 6000 is 3000.
    struct Case
    {
        double tempo;
        std::int32_t resolution;
        float size;
        float stepLength;
        std::int64_t period;
        std::int64_t length;
    };
    const Case cases[] = {
        {120.0, kArpResolution16th, 0.5f, 1.0f, 6000, 3000},
        {120.0, kArpResolution16th, 1.0f, 1.0f, 6000, 6000},
        {90.0, kArpResolution16th, 0.5f, 1.0f, 8000, 4000},
        {120.0, kArpResolution8th, 0.25f, 1.0f, 12000, 3000},
        {120.0, kArpResolution16th, 1.0f, 0.5f, 6000, 3000},
    };
    for (const Case& c : cases)
    {
        ArpRig rig;
        rig.tempo = c.tempo;
        rig.arp->SetParameter(rig.Ids().resolution, c.resolution);
        rig.arp->SetParameter(rig.Ids().stepLength, c.stepLength);
        for (std::size_t step = 0; step < 16; ++step)
            rig.arp->SetParameter(rig.Ids().stepSize[step], c.size);
        // The extra 100 samples reach past the start of the ninth step, so the eight periods
        // compared below lie wholly inside the run.
        rig.Run(static_cast<std::uint64_t>(c.period * 8 + 100), {ArpNote(true, 60, 100, 0)});
        const auto ons = rig.NoteOns();
        const auto offs = rig.NoteOffs();
        ASSERT_GE(ons.size(), 8u) << c.tempo;
        ASSERT_GE(offs.size(), 7u) << c.tempo;
        for (std::size_t i = 0; i < 8; ++i)
        {
            EXPECT_EQ(ons[i].time, static_cast<std::int64_t>(i) * c.period) << c.tempo << " step " << i;
            EXPECT_EQ(ons[i].data1, 60);
        }
        for (std::size_t i = 0; i < 7; ++i)
            EXPECT_EQ(offs[i].time - ons[i].time, c.length) << c.tempo << " step " << i;
    }
}

TEST(ArpeggiatorPlaybackTest, RenderedNotesStartOnTheSteps)
{
    // Only key 64 sounds: with C E G held, the output starts at every third step, when E plays.
    ArpRig rig(64, 64);
    // The short gate of 1500 samples leaves E silent long before its next turn 18000 samples
    // later, so the 1000 silent samples Onsets asks for separate the notes.
    for (std::size_t step = 0; step < 16; ++step)
        rig.arp->SetParameter(rig.Ids().stepSize[step], 0.25f);
    // Ten steps hold E at steps 1, 4 and 7, which start at 6000, 24000 and 42000; an eleventh step
    // would start just past the end.
    rig.Run(6000 * 10, {ArpNote(true, 60, 100, 0), ArpNote(true, 64, 100, 0), ArpNote(true, 67, 100, 0)});
    const auto onsets = rig.Onsets(1000);
    ASSERT_GE(onsets.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(onsets[i], 6000u + 18000u * i) << i;
}

TEST(ArpeggiatorPlaybackTest, VelocitiesBlendStepLevelAndPlayedVelocity)
{
    // The step level scales to 127 and the blend moves from that value to the played velocity. For
    // the last case 0.5 * 127 = 63.5, and halfway from there to 100 is 81.75, expected as 82.
    // Level 0 still gives 1, because a note-on with velocity 0 means a note-off in MIDI.
    struct Case
    {
        float level;
        float blend;
        int played;
        int velocity;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 40, 127}, {0.0f, 0.0f, 40, 1}, {1.0f, 1.0f, 40, 40}, {0.5f, 0.5f, 100, 82}};
    for (const Case& c : cases)
    {
        ArpRig rig;
        rig.arp->SetParameter(rig.Ids().stepLevel[0], c.level);
        rig.arp->SetParameter(rig.Ids().velocityBlend, c.blend);
        // 1000 samples end well before the second step at 6000, so exactly one note-on, that of
        // step 0, may appear.
        rig.Run(1000, {ArpNote(true, 60, c.played, 0)});
        const auto ons = rig.NoteOns();
        ASSERT_EQ(ons.size(), 1u);
        EXPECT_EQ(ons[0].data2, c.velocity) << c.level << " " << c.blend;
    }
}

TEST(ArpeggiatorPlaybackTest, LinkedStepsExtendTheGateAndSendTheirControllerValues)
{
    ArpRig rig;
    rig.arp->SetParameter(rig.Ids().numSteps, 4);
    // Steps 1 and 2 are linked to step 0: they start no note of their own but lengthen its gate to
    // three steps, 3 * 6000 = 18000.
    rig.arp->SetParameter(rig.Ids().stepState[1], 2);
    rig.arp->SetParameter(rig.Ids().stepState[2], 2);
    rig.arp->SetParameter(rig.Ids().stepCCId, 74);
    rig.arp->SetParameter(rig.Ids().stepState[3], 0);
    for (std::size_t step = 0; step < 4; ++step)
        rig.arp->SetParameter(rig.Ids().stepCC[step], static_cast<std::int32_t>(10 + step));
    // Four steps take 24000 samples; the last 100 let the pattern wrap, so step 0 plays again and
    // sends its controller value 10 a second time.
    rig.Run(24000 + 100, {ArpNote(true, 60, 100, 0)});
    const auto ons = rig.NoteOns();
    const auto offs = rig.NoteOffs();
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0].time, 0);
    EXPECT_EQ(ons[1].time, 24000);
    ASSERT_GE(offs.size(), 1u);
    EXPECT_EQ(offs[0].time, 18000);
    std::vector<std::pair<std::int64_t, int>> controllers;
    for (const Event& event : rig.Seen(EventType::Controller))
        if (event.data1 == 74)
            controllers.emplace_back(event.time, event.data2);
    // Step 3 is off: no value there.
    const std::vector<std::pair<std::int64_t, int>> expected = {
        {0, 10}, {6000, 11}, {12000, 12}, {24000, 10}};
    EXPECT_EQ(controllers, expected);
}

TEST(ArpeggiatorPlaybackTest, TiedAndZeroLengthNotesKeepTheirOrder)
{
    struct Case
    {
        std::int32_t state;
        float size;
        std::int64_t offTime;
        bool offBeforeNextOn;
    };
    // A tied full-length note ends at the next step, after that step's note-on; a plain one before it.
    const Case cases[] = {{3, 1.0f, 6000, false}, {1, 1.0f, 6000, true}, {1, 0.0f, 0, false}};
    for (const Case& c : cases)
    {
        ArpRig rig;
        for (std::size_t step = 0; step < 16; ++step)
        {
            rig.arp->SetParameter(rig.Ids().stepState[step], c.state);
            rig.arp->SetParameter(rig.Ids().stepSize[step], c.size);
        }
        rig.Run(7000, {ArpNote(true, 60, 100, 0)});
        // The raw list is read because NoteOns and NoteOffs split events by type, which would lose
        // the order of an on and an off that share the time 6000.
        const auto& seen = rig.recorder->seen;
        std::vector<std::pair<EventType, std::int64_t>> notes;
        for (const Event& event : seen)
            if (event.IsNote())
                notes.emplace_back(event.type, event.time);
        ASSERT_GE(notes.size(), 3u) << c.state;
        EXPECT_EQ(notes[0], std::make_pair(EventType::NoteOn, std::int64_t{0}));
        // A zero-length note must still send its on before its off, both at time 0; the reverse
        // order would leave the note sounding.
        if (c.size == 0.0f)
        {
            EXPECT_EQ(notes[1], std::make_pair(EventType::NoteOff, std::int64_t{0}));
            continue;
        }
        if (c.offBeforeNextOn)
        {
            EXPECT_EQ(notes[1], std::make_pair(EventType::NoteOff, c.offTime));
            EXPECT_EQ(notes[2], std::make_pair(EventType::NoteOn, std::int64_t{6000}));
        }
        else
        {
            EXPECT_EQ(notes[1], std::make_pair(EventType::NoteOn, std::int64_t{6000}));
            EXPECT_EQ(notes[2], std::make_pair(EventType::NoteOff, c.offTime));
        }
    }
}

TEST(ArpeggiatorPlaybackTest, GrooveDelaysEverySecondStep)
{
    // The delay is amount times half a sixteenth and moves odd steps only. With 0.5 the first four
    // notes fall at 0, 7500, 12000 and 19500, so the delay does not add up over the pattern.
    struct Case
    {
        float amount;
        std::int64_t late;
    };
    for (const Case c : {Case{0.0f, 0}, Case{1.0f, 3000}, Case{0.5f, 1500}})
    {
        ArpRig rig;
        rig.arp->SetParameter(rig.Ids().grooveAmount, c.amount);
        rig.Run(6000 * 6 + 100, {ArpNote(true, 60, 100, 0)});
        const auto ons = rig.NoteOns();
        ASSERT_GE(ons.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(ons[i].time, static_cast<std::int64_t>(i) * 6000 + (i % 2 == 1 ? c.late : 0))
                << c.amount << " step " << i;
    }
}

TEST(ArpeggiatorPlaybackTest, BypassEndsSoundingNotesOnTime)
{
    ArpRig rig;
    rig.Run(100, {ArpNote(true, 60, 100, 0)});
    rig.arp->SetParameter(vyr::Element::GetBypassId(), true);
    // The key stays down and steps would be due at 6000, 12000 and 18000, so a single note-on at
    // the end shows that bypass starts no further steps.
    rig.Run(6000 * 3);
    const auto ons = rig.NoteOns();
    const auto offs = rig.NoteOffs();
    // Only the arpeggio note started before the bypass sounds, and it ends at its time.
    std::size_t arpeggioOffs = 0;
    for (const Event& off : offs)
        if (off.time == 6000)
            ++arpeggioOffs;
    EXPECT_EQ(ons.size(), 1u);
    EXPECT_EQ(arpeggioOffs, 1u);
    EXPECT_TRUE(rig.Seen(EventType::Controller).empty());
}

TEST(ArpeggiatorPlaybackTest, UpArpeggioContinuesAfterTheLastPlayedNote)
{
    ArpRig rig;
    rig.Run(6000 + 100, {ArpNote(true, 60, 100, 0), ArpNote(true, 64, 100, 0), ArpNote(true, 67, 100, 0)});
    ASSERT_EQ(rig.Pitches(), (std::vector<int>{60, 64}));
    // The new key arrives at sample 6100, after 60 and 64 have played. The steps at 12000 and
    // 18000 must go on with 67 and 71; a pattern that started over on the rebuild would play 60
    // again.
    rig.Run(6000 * 2, {ArpNote(true, 71, 100, 0)});
    EXPECT_EQ(rig.Pitches(), (std::vector<int>{60, 64, 67, 71}));
}

TEST(ArpeggiatorPlaybackTest, PitchOffsetsPastTheKeyRangeAreSentAndRenderSafely)
{
    ArpRig rig;
    // Only step 0 is shifted: 120 + 12 = 132 goes out unclamped, and step 1 returns to 120. The
    // keygroup covers 0 to 127, so the first note lies outside its range while the blocks render.
    rig.arp->SetParameter(rig.Ids().stepOffset[0], 12);
    rig.Run(6000 * 2, {ArpNote(true, 120, 100, 0)});
    const auto pitches = rig.Pitches();
    ASSERT_GE(pitches.size(), 2u);
    EXPECT_EQ(pitches[0], 132);
    EXPECT_EQ(pitches[1], 120);
}

TEST(ArpeggiatorPlaybackTest, NoTempoHoldsTheClockAndSoundingNotesStillEnd)
{
    ArpRig rig;
    rig.Run(100, {ArpNote(true, 60, 100, 0)});
    // Block writes this value into the context after BeginBlock, so the arpeggiator sees tempo 0
    // while the rig's own position goes on at 120 BPM. The note-off set for 6000 must not depend
    // on the step clock.
    rig.forcedTempo = 0.0f;
    rig.Run(6000 * 3);
    EXPECT_EQ(rig.NoteOns().size(), 1u);
    ASSERT_EQ(rig.NoteOffs().size(), 1u);
    EXPECT_EQ(rig.NoteOffs()[0].time, 6000);
    rig.forcedTempo.reset();
    // Two periods are enough for at least one new step once the tempo is back; its exact time is
    // left open.
    rig.Run(6000 * 2);
    EXPECT_GE(rig.NoteOns().size(), 2u);
}

TEST(ArpeggiatorPlaybackTest, LargePatternsRebuildEveryBlockWithoutAllocating)
{
    for (const std::int32_t mode : {vyr::Arpeggiator::kRandomCycleOctave, vyr::Arpeggiator::kMarkovian})
    {
        ArpRig rig;
        rig.arp->SetParameter(rig.Ids().mode, mode);
        rig.arp->SetParameter(rig.Ids().octaveMode,
                              static_cast<std::int32_t>(vyr::Arpeggiator::kRepeatPattern));
        rig.arp->SetParameter(rig.Ids().octave, 6);
        rig.arp->SetParameter(rig.Ids().numStrike, 4);
        rig.arp->SetParameter(rig.Ids().resolution, 29);
        std::vector<Event> chord;
        for (int key = 0; key < 10; ++key)
            chord.push_back(ArpNote(true, 30 + key * 3, 100, 0));
        rig.Run(ArpRig::kBlock * 8, chord);
        // An extra key goes down and up in turn, so every block rebuilds the pattern.
        std::vector<std::vector<Event>> blocks;
        // The events are built up front, since filling vectors inside the measured scope would
        // allocate. Times run from 0 to 300 and so stay within a block of 512.
        for (int block = 0; block < 80; ++block)
            blocks.push_back({ArpNote(block % 2 == 0, 100, 90, static_cast<std::int64_t>(block % 7) * 50)});
        // Sixteen unmeasured blocks go through both key-down and key-up rebuilds first, so
        // one-time allocations on those paths are not counted.
        for (int block = 0; block < 16; ++block)
            rig.Block(blocks[static_cast<std::size_t>(block)]);
        {
            // Block is called directly because Run makes a vector for every block. The recorder
            // and audio buffers were reserved by the rig, and the scope closes before NoteOns
            // builds its result.
            vyr::test::ScopedAllocationCheck check;
            for (int block = 16; block < 80; ++block)
                rig.Block(blocks[static_cast<std::size_t>(block)]);
        }
        EXPECT_GT(rig.NoteOns().size(), 40u) << mode;
        // The capacity must still be the fixed maximum after all rebuilds; another value would
        // mean the pattern storage had been reallocated.
        EXPECT_EQ(rig.arp->GetPatternCapacity(), vyr::Arpeggiator::kMaxPatternEntries);
    }
}
} // namespace
