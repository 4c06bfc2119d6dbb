// A script's block that lets go of the last references of many elements while the park is full (no release
// came for a long while): the script's own hold keeps them, nothing dies on the audio thread, and the next
// release destroys them elsewhere. Past the hold's room the release queue keeps them, for the same release.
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
        // Each note lets go of every probe: the call's own reference is then the last one.
        ASSERT_TRUE(rig.LoadSource(std::string(kPassThrough) +
                                   "function _processEvent(e)\n"
                                   "  if probes then for i = 1, #probes do _drop(probes[i]) end probes = nil end\n"
                                   "end"));
        lua_State* state = rig.script->GetLuaManager()->GetState();
        lua::RegisterGlobal<&DropTheFullParkOwner>(state, "_drop");
        FullParkTally tally;
        std::vector<std::weak_ptr<Element>> watched;
        lua_createtable(state, static_cast<int>(c.probes), 0);
        for (std::size_t i = 0; i < c.probes; ++i)
        {
            auto probe = std::make_shared<FullParkProbe>(tally);
            fullParkOwners.emplace(probe.get(), probe);
            watched.push_back(probe);
            lua::PushWeak(state, std::weak_ptr<Element>(probe));
            lua_rawseti(state, -2, static_cast<int>(i + 1));
        }
        lua_setglobal(state, "probes");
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
} // namespace
} // namespace vyr::test::script
