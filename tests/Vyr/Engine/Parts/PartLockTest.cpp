// A part (or program) whose lock another thread holds, as a loader swapping the program does: the audio
// thread never waits, the part sits the block out, its events wait, and every note-off arrives.
#include "Vyr/Engine/Parts/SynthPartsTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vyr::test::parts
{
namespace
{
class PartLockTest : public ::testing::Test
{
  protected:
    PartLockTest()
    {
        part = new Part(0, 0, false);
        part->SetProgram(MakeProgramWithLayer(&layer).get());
        synth->AddPart(part);
    }

    std::shared_ptr<Synth> synth = Make<Synth>();
    Part* part = nullptr;
    TestLayer* layer = nullptr;
    PartsRig rig{synth};
};
} // namespace

TEST_F(PartLockTest, ABusyPartSkipsItsBlockAndTakesItsEventsLater)
{
    rig.Block({Note(true, 60)});
    const int rendersBefore = layer->renders;
    ASSERT_GT(rig.Out(), 0.0f);
    {
        LockHolder loader(part->GetLock());
        rig.Block({Note(true, 62), Note(false, 60)});
        EXPECT_EQ(layer->renders, rendersBefore) << "the part's subtree sat the block out";
        EXPECT_EQ(rig.Out(), 0.0f);
        EXPECT_EQ(layer->NoteKeys(), (std::vector<int>{60})) << "nothing reached the program";
    }
    rig.Block({Note(true, 64, 100, 0, 0, 10)});
    EXPECT_EQ(layer->NoteKeys(), (std::vector<int>{60, 62, -1 - 60, 64})) << "parked first, in order";
    EXPECT_EQ(layer->events[1].time, 0) << "late events are taken at the block's start";
    EXPECT_EQ(layer->events[3].time, 10);
    EXPECT_EQ(part->GetMidiState().notes[60].count, 0);
}

TEST_F(PartLockTest, NoteOffsSurviveAStoreFullOfParkedEvents)
{
    rig.Block({Note(true, 60), Note(true, 61, 100, 0, 0)});
    std::vector<Event> flood;
    for (std::size_t i = 0; i < PartEventParking::kPartCapacity; ++i)
        flood.push_back(Controller(1, static_cast<int>(i % 128)));
    {
        LockHolder loader(part->GetLock());
        rig.Block(flood);
        // The store is full: these arrive during the same lock and find no room.
        rig.Block({Note(false, 60), Controller(7, 10), Note(false, 61), Note(false, 61)});
    }
    rig.Block();
    const std::vector<int> keys = layer->NoteKeys();
    ASSERT_EQ(keys.size(), 4u) << "both note-offs arrived, each once";
    EXPECT_EQ(keys[2], -1 - 60);
    EXPECT_EQ(keys[3], -1 - 61);
    EXPECT_EQ(layer->held, 0);
    EXPECT_NE(part->GetMidiState().controllers[7], 10) << "other events that found no room were dropped";
    EXPECT_FALSE(part->GetMidiState().HasHeldNotes());
}

TEST_F(PartLockTest, ABusyProgramSkipsItsBlockAndTakesItsEventsLater)
{
    Program* program = part->GetProgram();
    {
        LockHolder editor(program->GetLock());
        rig.Block({Note(true, 60)});
        EXPECT_TRUE(layer->NoteKeys().empty());
        EXPECT_EQ(part->GetMidiState().notes[60].count, 1) << "the part took the note; its program waits";
    }
    rig.Block();
    EXPECT_EQ(layer->NoteKeys(), (std::vector<int>{60}));
    EXPECT_GT(rig.Out(), 0.0f);
}

TEST_F(PartLockTest, LockingThroughAnElementBelowLocksItsProgram)
{
    Program* program = part->GetProgram();
    EXPECT_EQ(&layer->GetLock(), &program->GetLock());
    EXPECT_NE(&part->GetLock(), &program->GetLock());
    EXPECT_NE(&part->GetLock(), &synth->GetLock()) << "the synth has the engine's (or the shared) lock";
}

TEST_F(PartLockTest, AProgramSwappedByAnotherThreadTakesOverCleanly)
{
    rig.Block({Note(true, 60)});
    TestLayer* next = nullptr;
    std::shared_ptr<Program> incoming = MakeProgramWithLayer(&next, 0.5f);
    {
        // A loader holds the part while it swaps; the audio thread meanwhile parks a note-off.
        LockHolder loader(part->GetLock());
        rig.Block({Note(false, 60), Note(true, 65)});
        std::thread swap([&] { part->SetProgram(incoming.get()); });
        loader.Release();
        swap.join();
    }
    incoming.reset();
    rig.Block();
    EXPECT_EQ(next->NoteKeys(), (std::vector<int>{-1 - 60, 65})) << "the new program gets what waited";
    EXPECT_GT(rig.Out(), 0.0f);
}
} // namespace vyr::test::parts
