// A script's block that lets go of last references while the park, its hold and the release queue have all
// filled (no release came for a long while): once the queue is past its reserve the script stops with a
// clear error, nothing dies on the audio thread, and the next release destroys what the reserve took.
// Only what comes after the whole queue is kept for good.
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
/** Where the elements of a reserve case were destroyed. */
struct QueueReserveTally
{
    std::size_t onAudioThread = 0;
    std::size_t elsewhere = 0;
};

/** A detached keygroup that tells the tally on which kind of thread it went. */
class QueueReserveProbe : public Keygroup
{
  public:
    explicit QueueReserveProbe(QueueReserveTally& into) : Keygroup(String("Probe")), tally(into) {}
    ~QueueReserveProbe() override
    {
        ++(LuaManager::IsRealtimeThread() ? tally.onAudioThread : tally.elsewhere);
    }

  private:
    QueueReserveTally& tally;
};

/** The only other owners of the probes, dropped one by one by the script's calls. */
std::map<const Element*, std::shared_ptr<Element>> queueReserveOwners;

void DropTheQueueReserveOwner(Element* element)
{
    ASSERT_NE(element, nullptr);
    queueReserveOwners.erase(element);
}

/** Fills the park whole and the queue with `queued` references nobody else holds. */
void FillTheParkAndQueue(std::size_t queued)
{
    std::vector<std::shared_ptr<void>> kept;
    std::vector<std::shared_ptr<void>> refused;
    for (std::size_t offered = 0; kept.size() < ReferenceParkRoom() && offered < (std::size_t{1} << 22);
         ++offered)
    {
        std::shared_ptr<void> filler = std::make_shared<int>(0);
        std::shared_ptr<void> copy = filler;
        if (ParkReference(filler))
            kept.push_back(std::move(copy));
        else
            refused.push_back(std::move(filler));
    }
    for (std::size_t i = 0; i < queued; ++i)
    {
        std::shared_ptr<void> filler = std::make_shared<int>(0);
        ASSERT_TRUE(QueueReference(filler));
    }
}

TEST(ReleaseQueueReserveTest, AScriptLettingGoPastTheQueuesReserveStopsAndNothingDiesOnTheAudioThread)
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
        ASSERT_TRUE(
            rig.LoadSource(std::string(kPassThrough) +
                           "function _processEvent(e)\n"
                           "  if probes then for i = 1, #probes do _drop(probes[i]) end probes = nil end\n"
                           "end"));
        lua_State* state = rig.script->GetLuaManager()->GetState();
        lua::RegisterGlobal<&DropTheQueueReserveOwner>(state, "_drop");
        QueueReserveTally tally;
        // Enough past the hold to run the script's stop: it comes within a thousand instructions.
        const std::size_t probes = ReferenceHold::kRoom + 2000;
        std::vector<std::weak_ptr<Element>> watched;
        lua_createtable(state, static_cast<int>(probes), 0);
        for (std::size_t i = 0; i < probes; ++i)
        {
            auto probe = std::make_shared<QueueReserveProbe>(tally);
            queueReserveOwners.emplace(probe.get(), probe);
            watched.push_back(probe);
            lua::PushWeak(state, std::weak_ptr<Element>(probe));
            lua_rawseti(state, -2, static_cast<int>(i + 1));
        }
        lua_setglobal(state, "probes");
        lua::ReleaseParkedReferences();
        FillTheParkAndQueue(c.queuedBefore);
        ASSERT_EQ(ParkedReferenceCount(), ReferenceParkRoom()) << "the park would not fill";
        const std::size_t strandedBefore = StrandedReferenceCount();

        rig.Block({Note(true, 60)});
        const std::size_t dropped = probes - queueReserveOwners.size();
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
        queueReserveOwners.clear();
    }
}
} // namespace
} // namespace vyr::test::script
