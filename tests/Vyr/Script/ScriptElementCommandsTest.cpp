// Element commands from a program's running script: moving a layer to another output; purging and unpurging
// the sample data of a layer's oscillators through its keygroups, the progress's equal shares, a table of mixed
// values, the refusals, unpurging what is not purged, and a purge cancelled before the worker reached it or
// left without a target.
#include "ScriptCommandRig.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"
#include "support/TestMessageManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace vyr::test::script
{
namespace
{
class ScriptElementCommandsTest : public ::testing::Test
{
  protected:
    ScriptElementCommandsTest()
    {
        // A second keygroup, and a sample player beside the noise in each.
        second = new Keygroup(String("Keygroup 2"));
        commands.rig.layer->AddKeygroup(second);
        for (Keygroup* keygroup : {commands.rig.keygroup, second})
        {
            auto player = std::make_shared<SamplePlayer>(String("Sample"));
            players.push_back(player.get());
            keygroup->AddOscillator(player);
        }
        SetGlobal("layer", *commands.rig.layer);
        SetGlobal("player", *players[0]);
        SetGlobal("script", *commands.rig.script);
    }

    void SetGlobal(const char* name, Element& element)
    {
        lua_State* state = commands.rig.script->GetLuaManager()->GetState();
        lua::PushWeak(state, element.weak_from_this());
        lua_setglobal(state, name);
    }

    ScriptCommandRig commands;
    Keygroup* second = nullptr;
    std::vector<SamplePlayer*> players;
};

TEST_F(ScriptElementCommandsTest, WritingOutputMovesAnElementToAnEngineOutputOrBackToTheMain)
{
    // Outputs below 2 are the main one; the member reads back what the move made, once it has run.
    const struct
    {
        int output;
        const char* name;
        int readBack;
    } cases[] = {{3, "$Engine/Out 3", 3}, {1, "", 1}, {12, "$Engine/Out 12", 12}, {0, "", 1}, {-4, "", 1}};
    for (const auto& c : cases)
    {
        commands.Must("layer.output = " + std::to_string(c.output));
        commands.Settle();
        EXPECT_EQ(std::string(commands.rig.layer->GetOutputName().CStr()), c.name) << c.output;
        commands.Must("assert(layer.output == " + std::to_string(c.readBack) + ")");
    }
    EXPECT_NE(commands.Run("player.output = 2").find("this element can't change its output"), std::string::npos);
    EXPECT_NE(commands.Run("script.output = 2").find("this element can't change its output"), std::string::npos);
    // The program still renders through the rebound routing, and the moves' completions, for which the script
    // stored no callback, were delivered without an error.
    commands.rig.Block({Note(true, 60)});
    commands.rig.script->DeliverPendingMessages();
    EXPECT_FALSE(commands.rig.script->HasError());
}

TEST_F(ScriptElementCommandsTest, PurgingALayerPurgesTheSampleOscillatorsOfEveryKeygroup)
{
    commands.Must("done = nil\npurge(layer, function(c) done = c end)");
    commands.Settle();
    commands.Must("assert(done.success and done.progress == 1 and done.state == 'finished')");
    EXPECT_TRUE(players[0]->IsPurged());
    EXPECT_TRUE(players[1]->IsPurged());
    commands.Must("again = _purge(layer, false)");
    commands.Settle();
    commands.Must("assert(again.success)");
    EXPECT_FALSE(players[0]->IsPurged());
    EXPECT_FALSE(players[1]->IsPurged());
    // Unpurging what is not purged changes nothing and still succeeds.
    commands.Must("still = _purge(player, false)");
    commands.Settle();
    commands.Must("assert(still.success)");
    EXPECT_FALSE(players[0]->IsPurged());
}

TEST_F(ScriptElementCommandsTest, PurgingTwoLayersAnnouncesTheNewMemorySizeOnTheFirstAndItsAncestorsOnly)
{
    auto* other = new Layer(String("Layer 2"));
    auto* otherKeygroup = new Keygroup(String("Keygroup 3"));
    auto otherPlayer = std::make_shared<SamplePlayer>(String("Sample"));
    otherKeygroup->AddOscillator(otherPlayer);
    other->AddKeygroup(otherKeygroup);
    {
        ScopedRecursiveLock guard(commands.rig.program->GetLock());
        commands.rig.program->AddLayer(other);
    }
    SetGlobal("other", *other);
    /** The elements that announced a new memory size, in order. */
    struct Announcements : Trackable
    {
        void OnChanged(const Element& element, unsigned int id)
        {
            if (id == Element::GetMemorySizeId())
                heard.push_back(&element);
        }
        std::vector<const Element*> heard;
    } announcements;
    for (Element* element : std::vector<Element*>{commands.rig.layer, other, commands.rig.program})
        element->GetSignals().ParameterChanged.Connect(&announcements, &Announcements::OnChanged);
    // The worker's announcements reach the message thread through the asynchronous channel: this thread is
    // the message thread for the test.
    const TestMessageManager messageManager;
    const bool wasOpen = AsyncParameterChannel::IsOpen();
    ASSERT_TRUE(AsyncParameterChannel::Open());
    const auto settle = [this]
    {
        commands.Settle();
        AsyncParameterChannel::DeliverPending();
    };

    commands.Must("both = _purge({layer, other}, true)");
    settle();
    commands.Must("assert(both.success and both.progress == 1)");
    EXPECT_TRUE(players[0]->IsPurged());
    EXPECT_TRUE(players[1]->IsPurged());
    EXPECT_TRUE(otherPlayer->IsPurged());
    EXPECT_EQ(announcements.heard, (std::vector<const Element*>{commands.rig.layer, commands.rig.program}));

    // Nothing changed, nothing is announced.
    announcements.heard.clear();
    commands.Must("again = _purge({layer, other}, true)");
    settle();
    commands.Must("assert(again.success)");
    EXPECT_TRUE(announcements.heard.empty());
    if (!wasOpen)
        AsyncParameterChannel::Close();
}

TEST_F(ScriptElementCommandsTest, ATableTakesOnlyItsOscillatorsAndSynthElementsAndSingleTargetsAreChecked)
{
    commands.Must("mixed = _purge({player, 5, 'x', script}, true)");
    commands.Settle();
    commands.Must("assert(mixed.success)");
    EXPECT_TRUE(players[0]->IsPurged());
    EXPECT_FALSE(players[1]->IsPurged());
    EXPECT_NE(commands.Run("_purge(script, true)").find("This kind of Element can't be purged"), std::string::npos);
    EXPECT_NE(commands.Run("_purge(5, true)").find("unknown object, can't be purged"), std::string::npos);
    EXPECT_NE(commands.Run("_purge(nil, true)").find("unknown object, can't be purged"), std::string::npos);
}

TEST_F(ScriptElementCommandsTest, APurgeCancelledBeforeItRunsPurgesNothing)
{
    {
        WorkerGate gate;
        commands.Must("c = _purge(layer, true)\nc:cancel()");
    }
    commands.Settle();
    commands.Must("assert(c.state == 'cancelled' and c.success == false and c.progress == 1)");
    EXPECT_FALSE(players[0]->IsPurged());
}

/** A sample player whose purge waits until the test lets it go: the purge command is then known to run. */
class HeldSamplePlayer final : public SamplePlayer
{
  public:
    using SamplePlayer::SamplePlayer;
    bool SetPurged(bool purged) override
    {
        entered = true;
        while (!release)
            std::this_thread::yield();
        return SamplePlayer::SetPurged(purged);
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
};

TEST_F(ScriptElementCommandsTest, APurgeCancelledWhileItRunsStopsBeforeItsNextOscillator)
{
    auto held = std::make_shared<HeldSamplePlayer>(String("Held"));
    {
        ScopedRecursiveLock guard(commands.rig.program->GetLock());
        commands.rig.keygroup->AddOscillator(held);
    }
    commands.Must("c = _purge(layer, true)");
    while (!held->entered)
        std::this_thread::yield();
    commands.Must("c:cancel()\nassert(c.finished == false)");
    held->release = true;
    commands.Settle();
    commands.Must("assert(c.state == 'cancelled' and c.finished and c.success == false and c.progress == 1)");
    EXPECT_TRUE(held->IsPurged()) << "the oscillator being purged finishes";
    EXPECT_FALSE(players[1]->IsPurged()) << "the next keygroup's is never reached";
}

TEST_F(ScriptElementCommandsTest, APurgesProgressGivesEachTargetAnEqualShareAndEachOscillatorAnEqualPartOfIt)
{
    // Two targets: a held player alone, and a layer of two held players. Each purge waits in its oscillator,
    // where the script reads the progress the worker set before it.
    std::vector<std::shared_ptr<HeldSamplePlayer>> held;
    for (const char* name : {"Alone", "First", "Second"})
        held.push_back(std::make_shared<HeldSamplePlayer>(String(name)));
    auto* other = new Layer(String("Layer 2"));
    auto* otherKeygroup = new Keygroup(String("Keygroup 3"));
    otherKeygroup->AddOscillator(held[1]);
    otherKeygroup->AddOscillator(held[2]);
    other->AddKeygroup(otherKeygroup);
    {
        ScopedRecursiveLock guard(commands.rig.program->GetLock());
        commands.rig.program->AddLayer(other);
    }
    SetGlobal("alone", *held[0]);
    SetGlobal("other", *other);
    commands.Must("c = _purge({alone, other}, true)");
    const double expected[] = {0.0, 0.5, 0.75};
    for (std::size_t i = 0; i < held.size(); ++i)
    {
        while (!held[i]->entered)
            std::this_thread::yield();
        commands.Must("assert(c.state == 'running' and c.progress == " + std::to_string(expected[i]) +
                      ", c.progress)");
        held[i]->release = true;
    }
    commands.Settle();
    commands.Must("assert(c.state == 'finished' and c.success and c.progress == 1)");
    for (const auto& player : held)
        EXPECT_TRUE(player->IsPurged());
}

TEST_F(ScriptElementCommandsTest, APurgeWhoseScriptGoesWhileItRunsEndsItsWorkAndIsNeverDelivered)
{
    auto held = std::make_shared<HeldSamplePlayer>(String("Held"));
    {
        ScopedRecursiveLock guard(commands.rig.program->GetLock());
        commands.rig.keygroup->AddOscillator(held);
    }
    commands.Must("purge(layer, function() end)");
    while (!held->entered)
        std::this_thread::yield();
    {
        ScopedRecursiveLock guard(commands.rig.program->GetLock());
        commands.rig.program->RemoveEventProcessor(commands.rig.script);
        commands.rig.script = nullptr;
    }
    held->release = true;
    EXPECT_TRUE(AsyncCommandManager::Instance().WaitUntilIdle(10.0));
    // The blocks that would have delivered it find no script; the work itself went to its end.
    commands.rig.Block({Note(true, 60)});
    commands.rig.Block();
    EXPECT_TRUE(held->IsPurged());
    EXPECT_TRUE(players[1]->IsPurged());
}

TEST_F(ScriptElementCommandsTest, ALayerDeletedWhileItsPurgeWaitsIsSkipped)
{
    {
        WorkerGate gate;
        commands.Must("gone = _purge(layer, true)");
        ScopedRecursiveLock guard(commands.rig.program->GetLock());
        commands.rig.program->RemoveLayer(commands.rig.layer);
        commands.rig.layer = nullptr;
        commands.rig.keygroup = nullptr;
    }
    commands.Settle();
    commands.Must("assert(gone.success)");
}
} // namespace
} // namespace vyr::test::script
