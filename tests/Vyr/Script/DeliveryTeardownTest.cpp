// A script processor's timer round, on the message thread, against a loading thread that holds the engine's
// lock while it lets the processor or its parents go: the loading thread never waits for a text's listener
// (also one that waits for a lock the loading thread holds), an element a round holds is let go without the
// parent the loading thread freed, and what the round owes still arrives.
#include "ScriptTestSupport.h"
#include "support/TestMessageManager.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Modulation/ConstantModulation.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/ScriptTextWrites.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vyr::test::script
{
namespace
{
/** Ends the test program when a case still runs after its time: a deadlocked message thread never returns
    to the test to fail it. */
class DeliveryTeardownWatch
{
  public:
    explicit DeliveryTeardownWatch(const char* what)
        : watcher(
              [this, what]
              {
                  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                  while (!done.load() && std::chrono::steady_clock::now() < deadline)
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  if (!done.load())
                  {
                      std::fprintf(stderr, "deadlock: %s\n", what);
                      std::_Exit(EXIT_FAILURE);
                  }
              })
    {
    }
    ~DeliveryTeardownWatch()
    {
        done.store(true);
        watcher.join();
    }
    DeliveryTeardownWatch(const DeliveryTeardownWatch&) = delete;
    DeliveryTeardownWatch& operator=(const DeliveryTeardownWatch&) = delete;

  private:
    std::atomic<bool> done{false};
    std::thread watcher;
};

/** Waits, polling, until `done` holds or `seconds` have passed. */
template <typename Done> void WaitForTeardownStep(const Done& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

/** A keygroup in another part's program, which outlives the processor's: what the script's texts change. */
Keygroup* AddDeliveryMarkerPart(ScriptRig& made)
{
    auto* otherPart = new Part(0, 0, false);
    made.synth->AddPart(otherPart);
    auto* otherProgram = new Program();
    otherPart->SetProgram(otherProgram);
    auto* otherLayer = new Layer(String("Layer 1"));
    otherProgram->AddLayer(otherLayer);
    auto* marker = new Keygroup(String("Keygroup 1"));
    otherLayer->AddKeygroup(marker);
    return marker;
}

/** Loads a script whose every event sets the marker's display name to each of `names`, with the marker as
    the script's global "marker". */
bool LoadMarkerScript(ScriptRig& rig, Keygroup& marker, std::initializer_list<const char*> names)
{
    std::string source = std::string(kPassThrough) + "function _processEvent(e)\n";
    for (const char* name : names)
        source += std::string("  marker:setParameter('DisplayName', '") + name + "')\n";
    if (!rig.LoadSource(source + "  __LuaManager:postEvent(e, 0)\nend"))
        return false;
    lua_State* state = rig.script->GetLuaManager()->GetState();
    lua::PushWeak(state, marker.weak_from_this());
    lua_setglobal(state, "marker");
    return true;
}

/** A listener of the marker's display name that takes the marker's tree lock when first told of a change
    (as a view that reloads under the lock does): the round then waits in that notice for a lock another
    thread may hold. Its flag says the round got there. */
struct DeliveryTeardownListener : Trackable
{
    void Changed(const Element& element, unsigned int id)
    {
        if (id != BasicSynthElement::GetDisplayNameId() || applying.exchange(true))
            return;
        const ScopedRecursiveLock tree(const_cast<Element&>(element).GetLock());
    }
    std::atomic<bool> applying{false};
};

TEST(DeliveryTeardownTest, ALoadingThreadLetsTheProcessorGoUnderATreeLockItsRoundWaitsFor)
{
    struct TeardownCase
    {
        const char* name;
        /** Whether the marker sits in another part's program, and the processor's whole program goes. */
        bool wholeProgram;
    };
    const TeardownCase cases[] = {
        {"removed from its program", false},
        {"its program torn down", true},
    };
    const TestMessageManager messageManager;
    for (const TeardownCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DeliveryTeardownWatch watch(c.name);
        LogFolder logs;
        Keygroup* marker = nullptr;
        // Made on this (the message) thread: the processor's timer runs here.
        ScriptRig rig(-1,
                      [&](ScriptRig& made)
                      {
                          marker = c.wholeProgram ? AddDeliveryMarkerPart(made) : made.keygroup;
                      });
        ASSERT_TRUE(LoadMarkerScript(rig, *marker, {"first", "second"}));
        DeliveryTeardownListener listener;
        marker->GetSignals().ParameterChanged.Connect(&listener, &DeliveryTeardownListener::Changed);
        rig.Block({Note(true, 60)});
        ASSERT_FALSE(rig.script->GetTextWrites().IsEmpty()) << "the block queued its texts";
        const std::weak_ptr<Element> processor = rig.script->weak_from_this();

        std::atomic<bool> holding{false};
        std::atomic<bool> finished{false};
        std::atomic<bool> goneWithTheLoader{false};
        std::thread loader(
            [&]
            {
                // As a document load that replaces elements: the engine's lock, and the marker's tree lock.
                const ScopedRecursiveLock engine(rig.engine->GetLock());
                const ScopedRecursiveLock tree(marker->GetLock());
                holding.store(true);
                // The round applies the first text; its listener waits for us.
                while (!listener.applying.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (c.wholeProgram)
                    rig.part->SetProgram(new Program());
                else
                    rig.program->RemoveEventProcessor(rig.script);
                goneWithTheLoader.store(processor.expired());
                finished.store(true);
            });
        while (!holding.load())
            std::this_thread::yield();
        TestMessageManager::RunUntil([&] { return finished.load() && marker->GetDisplayName() == String("second"); },
                             20.0);
        loader.join();
        rig.script = nullptr;
        EXPECT_TRUE(finished.load());
        EXPECT_TRUE(goneWithTheLoader.load()) << "the processor outlived the teardown that let it go";
        EXPECT_EQ(marker->GetDisplayName(), String("second")) << "the text after the wait was dropped";
        if (c.wholeProgram)
        {
            rig.recorder = new Recorder();
            rig.part->GetProgram()->AddEventProcessor(rig.recorder);
        }
        rig.Block({Note(false, 60)});
    }
}

/** The listeners of the parent cases. The marker's, told in a round (on the message thread), waits for the
    loading thread's end and notes whether it came (a teardown that waited for the round would only end after
    the wait gave up). The window's, on the loading thread between the count that decides whether the
    processor keeps its parent and the processor's release (the program telling of its removal, or a later
    sibling's end), waits for that round. The processor's Destroyed says whether it went after the teardown
    still pointing at its parent. */
struct DeliveryParentWatch : Trackable
{
    void MarkerChanged(const Element&, unsigned int id)
    {
        if (id != BasicSynthElement::GetDisplayNameId() || std::this_thread::get_id() != messageThread ||
            delivered.exchange(true))
            return;
        WaitForTeardownStep([this] { return finished.load(); }, 5.0);
        teardownEndedInTheRound.store(finished.load());
    }
    void ChildRemoved(Element*, Element* child)
    {
        if (child == processor)
            WaitForRound();
    }
    void SiblingDestroyed(Element*) { WaitForRound(); }
    void WaitForRound() const
    {
        WaitForTeardownStep([this] { return delivered.load(); }, 5.0);
    }
    void ProcessorDestroyed(Element* element)
    {
        if (finished.load() && element->GetParent() != nullptr)
            danglingParent.store(true);
    }
    const Element* processor = nullptr;
    const std::thread::id messageThread = std::this_thread::get_id();
    std::atomic<bool> delivered{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> teardownEndedInTheRound{false};
    std::atomic<bool> danglingParent{false};
};

TEST(DeliveryTeardownTest, ATeardownOnALoadingThreadGoesOnWhileARoundsTextListenerWaitsForIt)
{
    enum class Way
    {
        /** Its program goes on a loading thread, which removes its processors first. */
        programTornDown,
        /** A plain parent goes on a loading thread: it counts its children, then lets them go from the back. */
        parentTornDown,
    };
    struct ParentCase
    {
        const char* name;
        Way way;
    };
    const ParentCase cases[] = {
        {"program torn down", Way::programTornDown},
        {"plain parent torn down while a later sibling goes", Way::parentTornDown},
    };
    const TestMessageManager messageManager;
    for (const ParentCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DeliveryTeardownWatch watch(c.name);
        LogFolder logs;
        Keygroup* marker = nullptr;
        ScriptRig rig(-1, [&](ScriptRig& made) { marker = AddDeliveryMarkerPart(made); });
        ASSERT_TRUE(LoadMarkerScript(rig, *marker, {"delivered"}));
        DeliveryParentWatch parentWatch;
        parentWatch.processor = rig.script;
        const std::weak_ptr<Element> processor = rig.script->weak_from_this();
        rig.Block({Note(true, 60)});
        ASSERT_FALSE(rig.script->GetTextWrites().IsEmpty()) << "the block queued its text";

        // The plain parent holds the processor, named to sort before its sibling, and the sibling.
        std::shared_ptr<Element> plainParent;
        if (c.way == Way::parentTornDown)
        {
            plainParent = std::make_shared<Element>(String("Holder"), String("Holder"));
            const ElementPtr kept = processor.lock();
            rig.program->RemoveEventProcessor(rig.script);
            kept->SetName(String("EventProcessor0"));
            plainParent->InsertOwnedChild(kept);
            auto sibling = std::make_shared<Element>(String("Holder"), String("Layer 1"));
            plainParent->InsertOwnedChild(sibling);
            ASSERT_EQ(plainParent->GetOwnedChildren().front().get(), rig.script) << "the processor sorts first";
            sibling->GetSignals().Destroyed.Connect(&parentWatch, &DeliveryParentWatch::SiblingDestroyed);
            rig.recorder = new Recorder();
            rig.program->AddEventProcessor(rig.recorder);
        }
        else
            rig.program->GetSignals().ChildRemoved.Connect(&parentWatch, &DeliveryParentWatch::ChildRemoved);
        marker->GetSignals().ParameterChanged.Connect(&parentWatch, &DeliveryParentWatch::MarkerChanged);
        rig.script->GetSignals().Destroyed.Connect(&parentWatch, &DeliveryParentWatch::ProcessorDestroyed);
        std::thread loader(
            [&]
            {
                {
                    const ScopedRecursiveLock engine(rig.engine->GetLock());
                    if (c.way == Way::parentTornDown)
                        plainParent.reset();
                    else
                        rig.part->SetProgram(new Program());
                }
                parentWatch.finished.store(true);
            });
        TestMessageManager::RunUntil([&] { return parentWatch.finished.load() && processor.expired(); }, 20.0);
        loader.join();
        rig.script = nullptr;
        EXPECT_TRUE(parentWatch.finished.load());
        EXPECT_TRUE(processor.expired());
        EXPECT_FALSE(parentWatch.danglingParent.load()) << "a round kept the processor past its parent";
        EXPECT_TRUE(parentWatch.delivered.load()) << "no round delivered while the parent went";
        EXPECT_TRUE(parentWatch.teardownEndedInTheRound.load()) << "the teardown waited for the round's text";
        if (c.way == Way::programTornDown)
        {
            rig.layer = nullptr;
            rig.recorder = new Recorder();
            rig.part->GetProgram()->AddEventProcessor(rig.recorder);
        }
        rig.Block({Note(false, 60)});
    }
}

/** The listener of the keygroup in the processor's own layer. Told in a round (on the message thread), it
    waits for the loading thread to have torn the processor's program down, and notes whether that came while
    it waited and whether the keygroup, which the round holds meanwhile, still pointed at its freed parent. */
struct DeliveryOwnLayerWatch : Trackable
{
    void Changed(const Element& element, unsigned int id)
    {
        if (id != BasicSynthElement::GetDisplayNameId() || std::this_thread::get_id() != messageThread ||
            told.exchange(true))
            return;
        WaitForTeardownStep([this] { return finished.load(); }, 5.0);
        tornDownMeanwhile.store(finished.load());
        parentLeft.store(finished.load() && element.GetParent() != nullptr);
    }
    const std::thread::id messageThread = std::this_thread::get_id();
    std::atomic<bool> told{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> tornDownMeanwhile{false};
    std::atomic<bool> parentLeft{false};
};

TEST(DeliveryTeardownTest, AKeygroupOfTheProcessorsOwnLayerThatARoundHoldsGoesWithoutItsFreedParent)
{
    const TestMessageManager messageManager;
    const DeliveryTeardownWatch watch("the processor's own layer torn down");
    LogFolder logs;
    ScriptRig rig;
    ASSERT_TRUE(LoadMarkerScript(rig, *rig.keygroup, {"delivered"}));
    DeliveryOwnLayerWatch ownLayer;
    rig.keygroup->GetSignals().ParameterChanged.Connect(&ownLayer, &DeliveryOwnLayerWatch::Changed);
    const std::weak_ptr<Element> keygroup = rig.keygroup->weak_from_this();
    const std::weak_ptr<Element> processor = rig.script->weak_from_this();
    rig.Block({Note(true, 60)});
    ASSERT_FALSE(rig.script->GetTextWrites().IsEmpty()) << "the block queued its text";

    std::thread loader(
        [&]
        {
            {
                // As a program change on a loading thread, once a round has set the keygroup's text.
                const ScopedRecursiveLock engine(rig.engine->GetLock());
                WaitForTeardownStep([&ownLayer] { return ownLayer.told.load(); }, 10.0);
                rig.part->SetProgram(new Program());
            }
            ownLayer.finished.store(true);
        });
    TestMessageManager::RunUntil([&] { return ownLayer.finished.load() && keygroup.expired(); }, 20.0);
    loader.join();
    rig.script = nullptr;
    rig.layer = nullptr;
    rig.keygroup = nullptr;
    EXPECT_TRUE(ownLayer.told.load()) << "no round told the keygroup's listener";
    EXPECT_TRUE(ownLayer.tornDownMeanwhile.load()) << "the teardown waited for the round's text listener";
    EXPECT_FALSE(ownLayer.parentLeft.load()) << "the keygroup the round held kept its freed parent";
    EXPECT_TRUE(processor.expired());
    EXPECT_TRUE(keygroup.expired()) << "the round kept the keygroup";
    rig.recorder = new Recorder();
    rig.part->GetProgram()->AddEventProcessor(rig.recorder);
    rig.Block({Note(false, 60)});
}

/** The ids a text's listeners hear. */
struct HeardTextIds
{
    void Changed(const Element&, unsigned int id) { heard.push_back(id); }
    std::vector<unsigned int> heard;
};

TEST(DeliveryTeardown, AScriptsTextNamedByAGenericIdIsAnnouncedUnderTheParametersOwnId)
{
    const TestMessageManager messageManager;
    auto macro = std::make_shared<ConstantModulation>(String("Macro"));
    const ParameterId generic = Element::GetGenericIds().GetId(0);
    ASSERT_NE(macro->GetStringParameterInfo(generic), nullptr) << "the generic id names a text";
    HeardTextIds listener;
    macro->GetSignals().ParameterChanged.Connect(&listener, &HeardTextIds::Changed);
    ScriptTextWrites writes;
    ASSERT_EQ(writes.Push(*macro, generic, "renamed", 7), ScriptTextWrites::Result::Queued);
    writes.Apply();
    EXPECT_EQ(macro->GetParameter<String>(ControlSignalSource::GetDisplayNameId()), String("renamed"));
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0], ControlSignalSource::GetDisplayNameId()) << "heard under the generic id";
}
} // namespace
} // namespace vyr::test::script
