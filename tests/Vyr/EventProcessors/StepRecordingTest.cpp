// Live step recording through a program: notes land on the nearest step of their track (quantised or
// shifted), controller 115 clears the held key's track, replace mode clears what the playhead reaches, and a
// key counts as held exactly while it is.
#include "Vyr/EventProcessors/SequencerTestSupport.h"

#include "Vyr/EventProcessors/SequencerControlEvent.h"
#include "Vyr/EventProcessors/StepSequencer.h"
#include "Vyr/EventProcessors/TrackPlayer.h"

#include <gtest/gtest.h>

namespace
{
using vyr::Event;
using vyr::EventType;
using vyr::stepseq::Step;
using vyr::stepseq::StepSequencer;
using vyr::test::arp::ArpController;
using vyr::test::arp::ArpNote;
using vyr::test::seq::SequencerRig;

constexpr std::uint32_t kStep = 6000; // 120 bpm, "16", 48 kHz

struct RecordingSetup
{
    RecordingSetup() : sequencer(Make()), rig(sequencer, 36, 36)
    {
        sequencer->GetPattern(0)->SetNumSteps(16);
        for (std::uint32_t track = 0; track < 16; ++track)
            sequencer->GetPattern(0)->GetTrack(track)->SetCurrentNumSteps(16);
        rig.Block();
        sequencer->QueueEvent(vyr::MakeSequencerEvent(EventType::RecordOn, 0));
    }
    static StepSequencer* Make()
    {
        vyr::test::arp::RegisterArpeggiatorUnits();
        return new StepSequencer(16, 16, 4);
    }
    const Step& At(std::uint32_t track, std::uint32_t step) { return *sequencer->GetStep(track, step); }

    StepSequencer* sequencer;
    SequencerRig rig;
};

TEST(StepRecordingTest, NotesLandOnTheNearestStep)
{
    struct Case
    {
        bool quantize;
        std::uint32_t after; // samples into step 3 of the note-on
        std::uint32_t step;
        double shift;
    };
    const Case cases[] = {
        {false, 2999, 3, 2999.0 / kStep}, {true, 2999, 3, 0.0}, {false, 3001, 4, 3001.0 / kStep - 1.0},
        {true, 3001, 4, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.after);
        RecordingSetup setup;
        setup.sequencer->SetParameter(vyr::SequencerBase::GetParameterIds().quantize, c.quantize);
        setup.rig.Run(3 * kStep - SequencerRig::kBlock);
        const std::uint32_t before = 2560;
        setup.rig.Run(before);
        setup.rig.Block({ArpNote(true, 36, 64, c.after - before)});
        EXPECT_FALSE(setup.At(0, c.step).GetState()) << "the playing and the next step wait";
        setup.rig.Run(3 * kStep);
        const Step& step = setup.At(0, c.step);
        EXPECT_TRUE(step.GetState());
        EXPECT_NEAR(step.GetTimeShift(), c.shift, 1e-6);
        EXPECT_DOUBLE_EQ(step.GetVelocity(0), 0.5) << "velocity 64";
        EXPECT_EQ(step.GetNumFillEvents(), 1u);
    }
}

TEST(StepRecordingTest, AKeyOfTwoTracksRecordsIntoBoth)
{
    RecordingSetup setup;
    setup.sequencer->GetPlayer(5)->SetNote(36);
    setup.rig.Run(8 * kStep);
    setup.rig.Block({ArpNote(true, 36, 127, 0)}); // step 8; written when the players leave it
    setup.rig.Run(2 * kStep);
    EXPECT_TRUE(setup.At(0, 8).GetState());
    EXPECT_TRUE(setup.At(5, 8).GetState());
    EXPECT_FALSE(setup.At(1, 8).GetState());
    EXPECT_DOUBLE_EQ(setup.At(5, 8).GetVelocity(0), 1.0);
}

TEST(StepRecordingTest, Controller115ClearsTheTracksOfTheHeldKey)
{
    RecordingSetup setup;
    setup.sequencer->GetPlayer(5)->SetNote(36);
    for (const std::uint32_t track : {0u, 1u, 5u})
        for (std::uint32_t s = 0; s < 16; s += 3)
            *setup.sequencer->GetPattern(0)->GetTrack(track)->GetStep(s) = Step(true, 0, 1, 1.0, 0.0, 0.0, 0.0);
    setup.rig.Block({ArpController(115, 127, 10)});
    EXPECT_TRUE(setup.At(0, 0).GetState()) << "no key held: nothing changes";

    // Held across a block of three spans, released in a block of one: afterwards nothing is held.
    setup.rig.Block({ArpNote(true, 36, 100, 50), ArpController(1, 5, 100), ArpController(1, 6, 200)});
    setup.rig.Block({ArpNote(false, 36, 0, 30)});
    setup.rig.Block({ArpController(115, 127, 10)});
    EXPECT_TRUE(setup.At(0, 3).GetState()) << "the key was let go";

    setup.rig.Block({ArpNote(true, 36, 100, 5), ArpController(115, 127, 10)});
    // The note itself lands on the playing step, so it waits until the players leave it.
    for (std::uint32_t s = 0; s < 16; ++s)
    {
        EXPECT_FALSE(setup.At(0, s).GetState()) << s;
        EXPECT_FALSE(setup.At(5, s).GetState()) << s;
        EXPECT_EQ(setup.At(1, s).GetState(), s % 3 == 0) << "another key's track stays";
    }
}

TEST(StepRecordingTest, ReplaceModeClearsTheStepsThePlayheadReaches)
{
    RecordingSetup setup;
    setup.sequencer->SetParameter(vyr::SequencerBase::GetParameterIds().overdub, false);
    for (std::uint32_t track = 0; track < 16; ++track)
    {
        *setup.sequencer->GetPattern(0)->GetTrack(track)->GetStep(8) = Step(true, 0, 1, 1.0, 0.0, 0.0, 0.0);
        *setup.sequencer->GetPattern(0)->GetTrack(track)->GetStep(12) = Step(true, 0, 1, 1.0, 0.0, 0.0, 0.0);
    }
    setup.rig.Run(8 * kStep + 100);
    for (std::uint32_t track = 0; track < 16; ++track)
    {
        EXPECT_FALSE(setup.At(track, 8).GetState()) << track;
        EXPECT_TRUE(setup.At(track, 12).GetState()) << track;
    }
}
} // namespace
