// Walks up the parents (the modified mark's, the memory size notice's, the tree lock's, the release of voice
// states', the lookups of the root, an ancestor and a mapper, and the paths) on one thread while another
// takes a subtree of that tree out and ends it, or holds the links' guard. The test thread is the message
// thread; it delivers the notification channel's queue itself, as the channel's timer would.
#include "Vyr/Engine/Elements/ElementTestSupport.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/ElementThreads.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalMapper.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace vyr;
using vyr::test::AddPlain;
using vyr::test::AwaitRaisedFlag;
using vyr::test::ErrorWalkTop;
using vyr::test::LockOwner;
using vyr::test::MakePlain;

/** Records the ModifiedChanged signals of the elements it watches, by name, in order. */
struct ModifiedLog : Trackable
{
    void Watch(Element& element)
    {
        element.GetSignals().ModifiedChanged.Connect(this, &ModifiedLog::OnModified);
    }
    void OnModified(Element* element) { heard.push_back(element->GetName().Get().ToStdString()); }

    std::vector<std::string> heard;
};

class ElementParentWalk : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        ControlSignalMapper::RegisterParameters();
    }
    void TearDown() override { AsyncParameterChannel::DeliverPending(); }
};

/** Lists a new mapper named "Curve" on the element and answers it. */
ControlSignalMapper* AddCurve(Element& element)
{
    auto* curve = new ControlSignalMapper("Curve");
    element.AddMapper(curve);
    return curve;
}

/** A top, "middle" under it (with a mapper "Curve" when asked) and "leaf" under that, all clear and watched;
    an error's walk from "leaf" holds the links' guard inside the top until released. */
struct HeldGuardTree
{
    explicit HeldGuardTree(bool withCurve = false)
    {
        top.holdFirstWalk = true;
        middle = AddPlain(top, "T", "middle");
        if (withCurve)
            curve = AddCurve(*middle);
        middle->InsertOwnedChild(leaf);
        leaf->InsertOwnedChild(below);
        for (Element* element : {static_cast<Element*>(&top), middle, leaf.get(), below.get()})
        {
            element->ClearModified();
            log.Watch(*element);
        }
        reporting = std::thread([this] { leaf->ReportError("Script", "held"); });
    }
    ~HeldGuardTree()
    {
        Release();
        AsyncParameterChannel::DeliverPending();
    }
    void Release()
    {
        top.releaseWalk.store(true, std::memory_order_release);
        if (reporting.joinable())
            reporting.join();
    }

    ErrorWalkTop top;
    Element* middle = nullptr;
    ControlSignalMapper* curve = nullptr;
    ElementPtr leaf = MakePlain("T", "leaf");
    ElementPtr below = MakePlain("T", "below");
    ModifiedLog log;
    std::thread reporting;
};

/** Marks the element on a thread of its own that runs an audio callback; answers once the mark returned. */
void MarkInAudioCallback(Element& element)
{
    std::thread audio(
        [&element]
        {
            const ScopedAudioCallback callback;
            element.MarkModified();
        });
    audio.join();
}

struct OwedMarksPayment
{
    const char* name;
    /** What pays the marks "leaf" owes, once the guard is free again (on the message thread). */
    void (*pay)(HeldGuardTree& tree);
    /** Whether "below" is marked too. */
    bool marksBelow;
};

const OwedMarksPayment kOwedMarksPayments[] = {
    {"the posted walk, delivered", [](HeldGuardTree&) { AsyncParameterChannel::DeliverPending(); }, false},
    {"the element's next mark", [](HeldGuardTree& tree) { tree.leaf->MarkModified(); }, false},
    {"a mark from below it", [](HeldGuardTree& tree) { tree.below->MarkModified(); }, true},
};

TEST_F(ElementParentWalk, OnTheAudioThreadABusyGuardLeavesTheMarkOnTheElementAndItsAncestorsGetTheirsLater)
{
    for (const OwedMarksPayment& payment : kOwedMarksPayments)
    {
        SCOPED_TRACE(payment.name);
        HeldGuardTree tree;
        ASSERT_TRUE(AwaitRaisedFlag(tree.top.inWalk));

        // The audio thread never waits for the guard: the element it holds keeps the mark at once.
        MarkInAudioCallback(*tree.leaf);
        EXPECT_TRUE(tree.leaf->IsModified());
        EXPECT_TRUE(tree.leaf->HasFlag(ElementFlag::marksOwed));
        EXPECT_FALSE(tree.middle->IsModified()) << "the walk went up without the guard";
        EXPECT_FALSE(tree.top.IsModified());

        tree.Release();
        EXPECT_TRUE(tree.top.walkReleasedInTime);
        payment.pay(tree);
        AsyncParameterChannel::DeliverPending();

        EXPECT_TRUE(tree.middle->IsModified());
        EXPECT_TRUE(tree.top.IsModified());
        EXPECT_FALSE(tree.leaf->HasFlag(ElementFlag::marksOwed));
        EXPECT_EQ(tree.below->IsModified(), payment.marksBelow);
        // The leaf's own notice was posted by the audio thread: its order among the others is the payment's.
        std::vector<std::string> heard = tree.log.heard;
        std::sort(heard.begin(), heard.end());
        std::vector<std::string> expected{"leaf", "middle", "top"};
        if (payment.marksBelow)
            expected.insert(expected.begin(), "below");
        EXPECT_EQ(heard, expected) << "each element is heard once";
    }
}

TEST_F(ElementParentWalk, ListenersOnTheMessageThreadRunOnceTheWalkLetTheGuardGoAndMayUseIt)
{
    test::PlainElement top("Top", "top");
    Element* middle = AddPlain(top, "T", "middle");
    ElementPtr leaf = MakePlain("T", "leaf");
    middle->InsertOwnedChild(leaf);
    for (Element* element : {static_cast<Element*>(&top), middle, leaf.get()})
        element->ClearModified();
    ModifiedLog log;
    log.Watch(*leaf);
    log.Watch(top);
    // A listener that reports an error walks under the guard itself: called under the mark's, it would wait
    // for ever.
    struct Reporter : Trackable
    {
        void OnModified(Element* element) { element->ReportError("Listener", "heard"); }
    } reporter;
    middle->GetSignals().ModifiedChanged.Connect(&reporter, &Reporter::OnModified);

    leaf->MarkModified();

    EXPECT_EQ(log.heard, (std::vector<std::string>{"leaf", "top"}));
    EXPECT_TRUE(top.IsModified());
    EXPECT_EQ(top.GetKeptErrorCount(), 1u);
}

struct ParentWalkRace
{
    const char* name;
    /** Asked over and over of "leaf", on a thread of its own, while the test thread takes its parent out. */
    void (*walk)(Element& leaf);
};

const ParentWalkRace kParentWalkRaces[] = {
    {"a loader's modified mark", [](Element& leaf) { leaf.MarkModified(); }},
    {"the audio thread's modified mark",
     [](Element& leaf)
     {
         const ScopedAudioCallback callback;
         leaf.MarkModified();
     }},
    {"a worker's memory size notice", [](Element& leaf) { leaf.NotifyMemorySizeChanged(); }},
    {"a loader's release of voice states", [](Element& leaf) { leaf.ReleaseVoiceStates(); }},
    {"a loader's root lookup", [](Element& leaf) { leaf.GetRoot(); }},
    {"a worker's ancestor lookup", [](Element& leaf) { leaf.FindAncestorOfType("Top"); }},
    {"a loader's mapper lookup",
     [](Element& leaf)
     {
         std::weak_ptr<Element> owner;
         leaf.FindMapper("Curve", &owner);
     }},
    {"a loading script's engine lookup",
     [](Element& leaf)
     {
         std::weak_ptr<Element> owner;
         leaf.FindAncestor([](const Element& up) { return up.GetTypeName().Get() == String("Top"); }, &owner);
     }},
    // Reads each ancestor's name on its way.
    {"a loading script's path", [](Element& leaf) { leaf.GetPath(); }},
    {"a binding's path from the root", [](Element& leaf) { leaf.GetPathFromRoot(); }},
};

TEST_F(ElementParentWalk, WalksOffTheMessageThreadWhileTheParentIsTakenOutAndEndsStopAtWholeElements)
{
    constexpr int kRounds = 100;
    // The walks go on until the removal is done: a bound, not a count the race needs.
    constexpr int kMostWalks = 100000;
    for (const ParentWalkRace& race : kParentWalkRaces)
    {
        SCOPED_TRACE(race.name);
        for (int round = 0; round < kRounds; ++round)
        {
            test::PlainElement top("Top", "top");
            Element* middle = AddPlain(top, "T", "middle");
            // Read by the mapper lookup on its way, and ended with the middle.
            AddCurve(*middle);
            ElementPtr leaf = MakePlain("T", "leaf");
            middle->InsertOwnedChild(leaf);
            // Watched and clear, so that a walk has a notice to post for the levels it marks.
            for (Element* element : {static_cast<Element*>(&top), middle, leaf.get()})
            {
                element->GetSignals();
                element->ClearModified();
            }
            std::atomic<bool> started{false};
            std::atomic<bool> removed{false};
            std::thread walking(
                [&]
                {
                    started.store(true, std::memory_order_release);
                    for (int walk = 0; walk < kMostWalks && !removed.load(std::memory_order_acquire); ++walk)
                    {
                        if (walk % 2 == 0)
                            leaf->ClearModified();
                        race.walk(*leaf);
                    }
                });
            ASSERT_TRUE(AwaitRaisedFlag(started));
            // Cleared meanwhile, as a save clears them, so that the walks keep marking (and posting) there.
            for (int clear = 0; clear < 20; ++clear)
            {
                middle->ClearModified();
                top.ClearModified();
            }
            {
                const ScopedRecursiveLock hold(top.GetLock());
                top.RemoveOwnedChild(middle);
            }
            removed.store(true, std::memory_order_release);
            walking.join();
            EXPECT_EQ(leaf->GetParent(), nullptr);
            AsyncParameterChannel::DeliverPending();
        }
    }
}

TEST_F(ElementParentWalk, AWorkerHoldsItsAncestorsLockWhileTheAncestorIsTakenOutAndEndsMeanwhile)
{
    constexpr int kRounds = 100;
    constexpr int kMostHolds = 100000;
    for (int round = 0; round < kRounds; ++round)
    {
        test::PlainElement top("Top", "top");
        auto* owner = new LockOwner("Program", "owner");
        top.AdoptChild(owner);
        Element* middle = AddPlain(*owner, "T", "middle");
        ElementPtr leaf = MakePlain("T", "leaf");
        middle->InsertOwnedChild(leaf);

        std::atomic<bool> started{false};
        std::atomic<bool> removed{false};
        std::thread worker(
            [&]
            {
                started.store(true, std::memory_order_release);
                // Each hold keeps the owner whose lock it took, which may then end here as the hold lets go.
                for (int hold = 0; hold < kMostHolds && !removed.load(std::memory_order_acquire); ++hold)
                    const ScopedElementLock held(*leaf);
            });
        ASSERT_TRUE(AwaitRaisedFlag(started));
        {
            const ScopedRecursiveLock hold(top.GetLock());
            top.RemoveOwnedChild(owner);
        }
        removed.store(true, std::memory_order_release);
        worker.join();

        EXPECT_EQ(leaf->GetParent(), nullptr);
        // Parentless now, the leaf answers the lock every parentless element shares.
        EXPECT_EQ(&leaf->GetLock(), &top.GetLock());
    }
}

struct HeldGuardLookup
{
    const char* name;
    /** Asked of the tree's "leaf". */
    const void* (*lookup)(HeldGuardTree& tree);
    const void* (*expected)(HeldGuardTree& tree);
};

const HeldGuardLookup kHeldGuardLookups[] = {
    {"the root", [](HeldGuardTree& tree) -> const void* { return tree.leaf->GetRoot(); },
     [](HeldGuardTree& tree) -> const void* { return static_cast<Element*>(&tree.top); }},
    {"the ancestor of a type",
     [](HeldGuardTree& tree) -> const void* { return tree.leaf->FindAncestorOfType("Top"); },
     [](HeldGuardTree& tree) -> const void* { return static_cast<Element*>(&tree.top); }},
    {"a mapper", [](HeldGuardTree& tree) -> const void* { return tree.leaf->FindMapper("Curve"); },
     [](HeldGuardTree& tree) -> const void* { return tree.curve; }},
    {"the ancestor of a class",
     [](HeldGuardTree& tree) -> const void* { return tree.leaf->FindAncestorOfClass<test::ErrorWalkTop>(); },
     [](HeldGuardTree& tree) -> const void* { return static_cast<Element*>(&tree.top); }},
};

/** A walk that answers text, as a path does. */
struct HeldGuardPath
{
    const char* name;
    /** Asked of the tree's "below". */
    std::string (*lookup)(HeldGuardTree& tree);
    std::string (*expected)(HeldGuardTree& tree);
};

const HeldGuardPath kHeldGuardPaths[] = {
    {"the path", [](HeldGuardTree& tree) { return tree.below->GetPath().ToStdString(); },
     [](HeldGuardTree&) { return std::string("top/middle/leaf/below"); }},
    {"the path from the root",
     [](HeldGuardTree& tree) { return tree.below->GetPathFromRoot().ToStdString(); },
     [](HeldGuardTree&) { return std::string("/middle/leaf/below"); }},
};

/** Asks the row's lookup on a worker and on a thread that runs an audio callback, each time while an error's
    walk holds the links' guard. */
template <typename Row> void AskWhileTheGuardIsHeld(const Row& row)
{
    SCOPED_TRACE(row.name);
    for (const bool audio : {false, true})
    {
        SCOPED_TRACE(audio ? "audio thread" : "worker");
        HeldGuardTree tree(true);
        ASSERT_TRUE(AwaitRaisedFlag(tree.top.inWalk));
        // Written before the flag is raised, read once the asking thread was joined.
        decltype(row.lookup(tree)) answer{};
        std::atomic<bool> answered{false};
        std::thread asking(
            [&]
            {
                std::optional<ScopedAudioCallback> callback;
                if (audio)
                    callback.emplace();
                answer = row.lookup(tree);
                answered.store(true, std::memory_order_release);
            });
        if (audio)
        {
            // The render holds the locks the tree changes under: the walk it always had stays safe.
            asking.join();
            EXPECT_EQ(answer, row.expected(tree)) << "answered while the guard is held";
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(answered.load(std::memory_order_acquire)) << "the walk went up without the guard";
        tree.Release();
        asking.join();
        EXPECT_TRUE(tree.top.walkReleasedInTime);
        EXPECT_EQ(answer, row.expected(tree));
    }
}

TEST_F(ElementParentWalk, LookupsUpTheParentsWaitForTheGuardButOnTheAudioThreadAnswerAtOnce)
{
    for (const HeldGuardLookup& lookup : kHeldGuardLookups)
        AskWhileTheGuardIsHeld(lookup);
    for (const HeldGuardPath& path : kHeldGuardPaths)
        AskWhileTheGuardIsHeld(path);
}

TEST_F(ElementParentWalk, AnAncestorFoundByClassComesWithItsWeakReferenceAndNoneLeavesItEmpty)
{
    test::ErrorWalkTop top;
    auto* owner = new LockOwner("Program", "owner");
    top.AdoptChild(owner);
    ElementPtr leaf = MakePlain("T", "leaf");
    AddPlain(*owner, "T", "middle")->InsertOwnedChild(leaf);

    std::weak_ptr<Element> held = leaf;
    EXPECT_EQ(leaf->FindAncestorOfClass<LockOwner>(&held), owner)
        << "the nearest of the class, above the parent";
    EXPECT_EQ(held.lock().get(), owner);
    // The top is no shared pointer's: found, with an empty reference.
    EXPECT_EQ(leaf->FindAncestorOfClass<test::ErrorWalkTop>(&held), &top);
    EXPECT_TRUE(held.expired());
    held = leaf;
    EXPECT_EQ(owner->FindAncestorOfClass<LockOwner>(&held), nullptr) << "the element itself is not asked";
    EXPECT_TRUE(held.expired());
}

/** What a voice keeper's asks and end left, outside it: the test reads it after the keeper is gone. */
struct KeeperLog
{
    std::atomic<int> asks{0};
    std::atomic<bool> firstAsked{false};
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    bool releasedInTime = false;
};

/** Keeps voices as a layer does; its first ReleaseVoiceStatesOf waits until the log's release is raised. */
class VoiceKeeper : public test::PlainElement
{
  public:
    explicit VoiceKeeper(KeeperLog& keeperLog) : PlainElement("Layer", "keeper"), log(keeperLog) {}
    ~VoiceKeeper() override { log.ended.store(true, std::memory_order_release); }

    bool ReleaseVoiceStatesOf(const Element&) override
    {
        if (log.asks.fetch_add(1) == 0)
        {
            log.firstAsked.store(true, std::memory_order_release);
            log.releasedInTime = AwaitRaisedFlag(log.release);
        }
        return true;
    }

  private:
    KeeperLog& log;
};

TEST_F(ElementParentWalk, AReleaseOfVoiceStatesOffTheMessageThreadAsksItsAncestorHeldAndWithoutTheGuard)
{
    KeeperLog log;
    test::PlainElement top("Top", "top");
    auto* keeper = new VoiceKeeper(log);
    top.AdoptChild(keeper);
    ElementPtr leaf = MakePlain("T", "leaf");
    keeper->InsertOwnedChild(leaf);

    std::thread loader([&] { leaf->ReleaseVoiceStates(); });
    ASSERT_TRUE(AwaitRaisedFlag(log.firstAsked));
    // The removal sets links under the guard: it would wait for a walk that asked holding it.
    {
        const ScopedRecursiveLock hold(top.GetLock());
        top.RemoveOwnedChild(keeper);
    }
    EXPECT_FALSE(log.ended.load(std::memory_order_acquire)) << "the keeper ended while it was being asked";
    log.release.store(true, std::memory_order_release);
    loader.join();

    EXPECT_TRUE(log.releasedInTime) << "the removal waited for the ask";
    EXPECT_TRUE(log.ended.load(std::memory_order_acquire)) << "the walk's hold was the keeper's last";
    EXPECT_EQ(leaf->GetParent(), nullptr);
}

TEST_F(ElementParentWalk, AMapperLookupOffTheMessageThreadWhileTheOwnerListsAndTakesOutMappersSeesWholeOnes)
{
    constexpr int kRounds = 2000;
    constexpr int kMostLookups = 1000000;
    test::PlainElement top("Top", "top");
    Element* middle = AddPlain(top, "T", "middle");
    ElementPtr leaf = MakePlain("T", "leaf");
    middle->InsertOwnedChild(leaf);

    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread binding(
        [&]
        {
            started.store(true, std::memory_order_release);
            for (int lookup = 0; lookup < kMostLookups && !done.load(std::memory_order_acquire); ++lookup)
            {
                std::weak_ptr<Element> owner;
                ControlSignalMapper* found = leaf->FindMapper("Curve", &owner);
                // The weak reference is the mapper's own: once held, the mapper can be read.
                if (const ElementPtr held = owner.lock())
                {
                    if (held.get() != static_cast<Element*>(found) ||
                        held->GetName().Get() != String("Curve"))
                        wrong.fetch_add(1);
                }
            }
        });
    ASSERT_TRUE(AwaitRaisedFlag(started));
    for (int round = 0; round < kRounds; ++round)
    {
        const ScopedRecursiveLock hold(top.GetLock());
        AddCurve(*middle);
        middle->RemoveAllMappers();
    }
    done.store(true, std::memory_order_release);
    binding.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(middle->FindMapper("Curve"), nullptr);
}
} // namespace
