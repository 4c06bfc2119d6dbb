// A script's block that lets go of the last references of many elements while the park is full (no release
// came for a long while): the script's own hold keeps them, nothing dies on the audio thread, and the next
// release destroys them elsewhere. Past the hold's room the release queue keeps them, for the same release;
// once the queue is past its reserve the script stops with a clear error, and only what comes after the whole
// queue is kept for good. The queue is shared: past its reserve only a script with a large share of it stops.
#include "ScriptTestSupport.h"

#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Utils/ReferencePark.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test::script
{
namespace
{
/** Where the elements of a full-park case were destroyed. */
struct FullParkTally
{
    std::size_t onAudioThread = 0;
    std::size_t elsewhere = 0;
};

/** A detached keygroup that tells the tally on which kind of thread it went. */
class FullParkProbe : public Keygroup
{
  public:
    explicit FullParkProbe(FullParkTally& into) : Keygroup(String("Probe")), tally(into) {}
    ~FullParkProbe() override { ++(LuaManager::IsRealtimeThread() ? tally.onAudioThread : tally.elsewhere); }

  private:
    FullParkTally& tally;
};

/** The only other owners of the probes, dropped one by one by the script's calls. */
std::map<const Element*, std::shared_ptr<Element>> fullParkOwners;

void DropTheFullParkOwner(Element* element)
{
    ASSERT_NE(element, nullptr);
    fullParkOwners.erase(element);
}

/** Fills every slot of the park with references nobody else holds; answers them, for the test to drop. */
std::vector<std::shared_ptr<void>> FillTheParkWhole()
{
    std::vector<std::shared_ptr<void>> kept;
    // The refused ones stay alive meanwhile, or the next filler would take the same address, and place.
    std::vector<std::shared_ptr<void>> refused;
    for (std::size_t offered = 0; kept.size() < ReferenceParkRoom() && offered < (std::size_t{1} << 22); ++offered)
    {
        std::shared_ptr<void> filler = std::make_shared<int>(0);
        std::shared_ptr<void> copy = filler;
        if (ParkReference(filler))
            kept.push_back(std::move(copy));
        else
            refused.push_back(std::move(filler));
    }
    return kept;
}

/** Loads a script whose every note lets go of every probe: the call's own reference is then the last one. */
::testing::AssertionResult LoadTheFullParkDropper(ScriptRig& rig)
{
    if (!rig.LoadSource(std::string(kPassThrough) +
                        "function _processEvent(e)\n"
                        "  if probes then for i = 1, #probes do _drop(probes[i]) end probes = nil end\n"
                        "end"))
        return ::testing::AssertionFailure() << "the script would not load";
    lua::RegisterGlobal<&DropTheFullParkOwner>(rig.script->GetLuaManager()->GetState(), "_drop");
    return ::testing::AssertionSuccess();
}

/** Hands the script `count` probes as weak handles, their only owners in fullParkOwners; answers them. */
std::vector<std::weak_ptr<Element>> GiveTheScriptFullParkProbes(ScriptRig& rig, std::size_t count,
                                                                FullParkTally& tally)
{
    lua_State* state = rig.script->GetLuaManager()->GetState();
    std::vector<std::weak_ptr<Element>> watched;
    lua_createtable(state, static_cast<int>(count), 0);
    for (std::size_t i = 0; i < count; ++i)
    {
        auto probe = std::make_shared<FullParkProbe>(tally);
        fullParkOwners.emplace(probe.get(), probe);
        watched.push_back(probe);
        lua::PushWeak(state, std::weak_ptr<Element>(probe));
        lua_rawseti(state, -2, static_cast<int>(i + 1));
    }
    lua_setglobal(state, "probes");
    return watched;
}

TEST(FullParkTest, LastReferencesABlockLetsGoWhileTheParkIsFullNeverDieOnTheAudioThread)
{
    struct FullParkCase
    {
        const char* name;
        std::size_t probes;
        /** Beyond the script's hold: queued for the same release rather than dropped on the audio thread. */
        std::size_t queued;
    };
    const FullParkCase cases[] = {
        {"within the script's hold", ReferenceHold::kRoom / 2, 0},
        {"past the script's hold", ReferenceHold::kRoom + 40, 40},
    };
    for (const FullParkCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogFolder logs;
        ScriptRig rig;
        ASSERT_TRUE(LoadTheFullParkDropper(rig));
        FullParkTally tally;
        const std::vector<std::weak_ptr<Element>> watched = GiveTheScriptFullParkProbes(rig, c.probes, tally);
        lua::ReleaseParkedReferences();
        std::vector<std::shared_ptr<void>> fillers = FillTheParkWhole();
        ASSERT_EQ(ParkedReferenceCount(), ReferenceParkRoom()) << "the park would not fill";
        fillers.clear();
        const std::size_t strandedBefore = StrandedReferenceCount();

        rig.Block({Note(true, 60)});
        EXPECT_TRUE(fullParkOwners.empty());
        EXPECT_EQ(tally.onAudioThread, 0u) << "the audio thread dropped last references itself";
        EXPECT_EQ(tally.elsewhere, 0u);
        EXPECT_EQ(rig.script->GetLuaManager()->HeldReferenceCount(), c.probes - c.queued);
        EXPECT_EQ(QueuedReferenceCount(), c.queued);
        EXPECT_EQ(StrandedReferenceCount() - strandedBefore, 0u) << "kept for good: never destroyed";

        rig.script->DeliverPendingMessages();
        EXPECT_EQ(tally.onAudioThread, 0u);
        EXPECT_EQ(tally.elsewhere, c.probes) << "the release left held or queued references behind";
        EXPECT_EQ(rig.script->GetLuaManager()->HeldReferenceCount(), 0u);
        EXPECT_EQ(QueuedReferenceCount(), 0u);
        EXPECT_EQ(ParkedReferenceCount(), 0u);
        std::size_t alive = 0;
        for (const std::weak_ptr<Element>& probe : watched)
            alive += probe.expired() ? 0 : 1;
        EXPECT_EQ(alive, 0u);
        // The script plays on; with room in the park again, its next block parks as before.
        rig.Block({Note(false, 60)});
        EXPECT_FALSE(rig.script->HasError()) << logs.Text();
    }
}

TEST(FullParkTest, AScriptLettingGoPastTheReleaseQueuesReserveStopsAndNothingDiesOnTheAudioThread)
{
    struct QueueReserveCase
    {
        const char* name;
        /** Queued before the block. */
        std::size_t queuedBefore;
    };
    const QueueReserveCase cases[] = {
        {"past the reserve", ReleaseQueueRoom() - ReleaseQueueReserve()},
        {"past the whole queue", ReleaseQueueRoom() - 10},
    };
    for (const QueueReserveCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogFolder logs;
        ScriptRig rig;
        ASSERT_TRUE(LoadTheFullParkDropper(rig));
        FullParkTally tally;
        // Enough past the hold to run the script's stop: it comes within a thousand instructions.
        const std::size_t probes = ReferenceHold::kRoom + 2000;
        const std::vector<std::weak_ptr<Element>> watched = GiveTheScriptFullParkProbes(rig, probes, tally);
        lua::ReleaseParkedReferences();
        std::vector<std::shared_ptr<void>> fillers = FillTheParkWhole();
        ASSERT_EQ(ParkedReferenceCount(), ReferenceParkRoom()) << "the park would not fill";
        fillers.clear();
        for (std::size_t i = 0; i < c.queuedBefore; ++i)
        {
            std::shared_ptr<void> filler = std::make_shared<int>(0);
            ASSERT_TRUE(QueueReference(filler));
        }
        const std::size_t strandedBefore = StrandedReferenceCount();

        rig.Block({Note(true, 60)});
        const std::size_t dropped = probes - fullParkOwners.size();
        EXPECT_GT(dropped, ReferenceHold::kRoom) << "the block let go of nothing past the hold";
        EXPECT_LT(dropped, probes) << "the script went on letting go after it should have stopped";
        EXPECT_EQ(tally.onAudioThread, 0u) << "the audio thread dropped last references itself";
        EXPECT_EQ(tally.elsewhere, 0u);
        // Past the hold the queue takes what it has room for; only the rest is kept for good.
        const std::size_t queueRoomLeft = ReleaseQueueRoom() - c.queuedBefore;
        const std::size_t pastHold = dropped - ReferenceHold::kRoom;
        const std::size_t stranded = pastHold > queueRoomLeft ? pastHold - queueRoomLeft : 0;
        EXPECT_EQ(StrandedReferenceCount() - strandedBefore, stranded);
        EXPECT_TRUE(rig.script->HasError());

        rig.script->DeliverPendingMessages();
        EXPECT_TRUE(logs.Text().contains("let go of more element references than could be released in time"))
            << logs.Text();
        EXPECT_EQ(tally.onAudioThread, 0u);
        EXPECT_EQ(tally.elsewhere, dropped - stranded) << "the release left queued references behind";
        EXPECT_EQ(QueuedReferenceCount(), 0u);
        EXPECT_EQ(ParkedReferenceCount(), 0u);
        std::size_t alive = 0;
        for (const std::weak_ptr<Element>& probe : watched)
            alive += probe.expired() ? 0 : 1;
        EXPECT_EQ(alive, probes - dropped + stranded);
        // Stopped, the script lets go of nothing more.
        rig.Block({Note(false, 60)});
        EXPECT_EQ(QueuedReferenceCount(), 0u);
        EXPECT_EQ(tally.onAudioThread, 0u);
        fullParkOwners.clear();
    }
}

TEST(FullParkTest, PastTheReleaseQueuesReserveOnlyAScriptLettingGoOfALargeShareStops)
{
    // The queue is the whole process's: a script flooding it past its reserve stops, while the scripts playing
    // after it (other instances, other programs) are stopped only for a large share of their own, or when they
    // find the queue full.
    struct SharedQueueCase
    {
        const char* name;
        /** What each script after the flooder lets go of past its hold, one block each, in turn. */
        std::vector<std::size_t> followers;
        /** Together they queue past the whole room the flood left. */
        bool fillTheQueue;
    };
    const std::size_t share = ReleaseQueueFloodShare();
    const SharedQueueCase cases[] = {
        {"a few after another's flood", {40}, false},
        {"a flood's share of its own", {share + 600}, false},
        {"moderate ones until the queue is full", std::vector<std::size_t>(10, share - 100), true},
    };
    for (const SharedQueueCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogFolder logs;
        // Thousands of drops a block: a loaded machine must not stop the flooder by its budget instead.
        ScopedBlockBudget budget(10.0);
        FullParkTally tally;
        ScriptRig flooder;
        ASSERT_TRUE(LoadTheFullParkDropper(flooder));
        const std::size_t floodProbes = ReferenceHold::kRoom + ReleaseQueueRoom() - ReleaseQueueReserve() + 2000;
        GiveTheScriptFullParkProbes(flooder, floodProbes, tally);
        std::vector<std::unique_ptr<ScriptRig>> followers;
        for (const std::size_t pastHold : c.followers)
        {
            followers.push_back(std::make_unique<ScriptRig>());
            ASSERT_TRUE(LoadTheFullParkDropper(*followers.back()));
            GiveTheScriptFullParkProbes(*followers.back(), ReferenceHold::kRoom + pastHold, tally);
        }
        lua::ReleaseParkedReferences();
        std::vector<std::shared_ptr<void>> fillers = FillTheParkWhole();
        ASSERT_EQ(ParkedReferenceCount(), ReferenceParkRoom()) << "the park would not fill";
        fillers.clear();
        const std::size_t strandedBefore = StrandedReferenceCount();

        std::size_t owned = fullParkOwners.size();
        flooder.Block({Note(true, 60)});
        EXPECT_TRUE(flooder.script->HasError());
        ASSERT_TRUE(IsReleaseQueuePastReserve()) << "the flood stopped short of the reserve";
        std::size_t dropped = owned - fullParkOwners.size();
        EXPECT_LT(dropped, floodProbes) << "the flooder went on letting go after it should have stopped";
        std::size_t stranded = 0;
        for (std::size_t i = 0; i < followers.size(); ++i)
        {
            SCOPED_TRACE("script " + std::to_string(i + 1) + " after the flooder");
            const std::size_t pastHold = c.followers[i];
            const std::size_t roomLeft = ReleaseQueueRoom() - QueuedReferenceCount();
            owned = fullParkOwners.size();
            followers[i]->Block({Note(true, 60)});
            const std::size_t droppedHere = owned - fullParkOwners.size();
            dropped += droppedHere;
            const bool stops = pastHold >= share || pastHold > roomLeft;
            EXPECT_EQ(followers[i]->script->HasError(), stops) << logs.Text();
            if (stops)
                EXPECT_LT(droppedHere, ReferenceHold::kRoom + pastHold) << "it went on after it should have stopped";
            else
                EXPECT_EQ(droppedHere, ReferenceHold::kRoom + pastHold);
            ASSERT_GT(droppedHere, ReferenceHold::kRoom) << "the block let go of nothing past the hold";
            const std::size_t queuedHere = droppedHere - ReferenceHold::kRoom;
            stranded += queuedHere > roomLeft ? queuedHere - roomLeft : 0;
        }
        if (c.fillTheQueue)
            EXPECT_EQ(QueuedReferenceCount(), ReleaseQueueRoom()) << "the moderate scripts never filled the queue";
        EXPECT_EQ(tally.onAudioThread, 0u) << "the audio thread dropped last references itself";
        EXPECT_EQ(tally.elsewhere, 0u);
        EXPECT_EQ(StrandedReferenceCount() - strandedBefore, stranded);

        flooder.script->DeliverPendingMessages();
        for (const std::unique_ptr<ScriptRig>& follower : followers)
            follower->script->DeliverPendingMessages();
        EXPECT_TRUE(logs.Text().contains("let go of more element references than could be released in time"))
            << logs.Text();
        EXPECT_EQ(tally.onAudioThread, 0u);
        EXPECT_EQ(tally.elsewhere, dropped - stranded) << "the release left queued references behind";
        EXPECT_EQ(QueuedReferenceCount(), 0u);
        // Those that played on go on playing, and a stopped one stays stopped.
        for (const std::unique_ptr<ScriptRig>& follower : followers)
        {
            const bool stopped = follower->script->HasError();
            follower->Block({Note(false, 60)});
            EXPECT_EQ(follower->script->HasError(), stopped) << logs.Text();
        }
        EXPECT_EQ(tally.onAudioThread, 0u);
        fullParkOwners.clear();
    }
}
} // namespace
} // namespace vyr::test::script
