// Walks up the parents (the modified mark's, the memory size notice's, the tree lock's) on one thread while
// another takes part of that tree out and ends it, or holds the links' guard. The test thread is the message
// thread; it delivers the notification channel's queue itself, as the channel's timer would.
#include "Vyr/Engine/Elements/ElementTestSupport.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/ElementThreads.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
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
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override { AsyncParameterChannel::DeliverPending(); }
};

/** A top, "middle" under it and "leaf" under that, all clear and watched; an error's walk from "leaf" holds
    the links' guard inside the top until released. */
struct HeldGuardTree
{
    HeldGuardTree()
    {
        top.holdFirstWalk = true;
        middle = AddPlain(top, "T", "middle");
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
} // namespace
