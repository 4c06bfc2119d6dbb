// Which thread hears an element's notifications. The test thread is the message thread (the test creates
// the message manager); other threads play the audio and automation threads, and the test delivers the
// channel's queue itself, as the channel's timer would.
#include "Vyr/Engine/Elements/ElementTestSupport.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/ElementThreads.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace vyr;
using vyr::test::AddPlain;
using vyr::test::AwaitRaisedFlag;
using vyr::test::ProbeElement;
using vyr::test::ProbeIds;

struct Heard
{
    std::string what;
    const Element* element;
    unsigned int id;
    std::thread::id thread;
};

/** Records every parameter and modified notification of the elements it watches. */
struct Listener : Trackable
{
    void Watch(Element& element)
    {
        ElementSignals& block = element.GetSignals();
        block.ParameterChanged.Connect(this, &Listener::OnChanged);
        block.ParameterChangedAsync.Connect(this, &Listener::OnChangedAsync);
        block.ModifiedChanged.Connect(this, &Listener::OnModified);
    }
    void OnChanged(const Element& element, unsigned int id)
    {
        heard.push_back({"sync", &element, id, std::this_thread::get_id()});
    }
    void OnChangedAsync(const Element& element, unsigned int id)
    {
        heard.push_back({"async", &element, id, std::this_thread::get_id()});
    }
    void OnModified(Element* element)
    {
        heard.push_back({"modified", element, 0, std::this_thread::get_id()});
    }

    std::vector<std::string> Kinds() const
    {
        std::vector<std::string> kinds;
        for (const Heard& entry : heard)
            kinds.push_back(entry.what);
        return kinds;
    }

    std::vector<Heard> heard;
};

class ElementSignalsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        ASSERT_TRUE(AsyncParameterChannel::Open());
        AsyncParameterChannel::DeliverPending();
    }
    void TearDown() override { AsyncParameterChannel::DeliverPending(); }

    template <typename Work> static void OnOtherThread(Work work)
    {
        std::thread thread(
            [&]
            {
                EXPECT_FALSE(IsElementOwnerThread());
                work();
            });
        thread.join();
    }
};

TEST_F(ElementSignalsTest, AChangeOnTheMessageThreadIsHeardAtOnceAndAgainWhenTheQueueIsDelivered)
{
    ASSERT_TRUE(IsElementOwnerThread());
    auto probe = std::make_shared<ProbeElement>();
    probe->ClearModified();
    Listener listener;
    listener.Watch(*probe);

    probe->SetParameterDeferred(ProbeIds::Get().gain, 0.5f, true);
    EXPECT_EQ(listener.Kinds(), (std::vector<std::string>{"modified", "sync"}));

    AsyncParameterChannel::DeliverPending();
    ASSERT_EQ(listener.Kinds(), (std::vector<std::string>{"modified", "sync", "async"}));
    EXPECT_EQ(listener.heard[2].element, probe.get());
    EXPECT_EQ(listener.heard[2].id, ProbeIds::Get().gain);
}

TEST_F(ElementSignalsTest, AChangeOnAnotherThreadIsHeardOnlyOnTheMessageThread)
{
    test::PlainElement root("Root", "root");
    auto* probe = new ProbeElement();
    root.AdoptChild(probe);
    root.ClearModified();
    probe->ClearModified();
    Listener listener;
    listener.Watch(*probe);
    listener.Watch(root);

    OnOtherThread(
        [&]
        {
            probe->SetParameterDeferred(ProbeIds::Get().gain, 0.25f, true);
            probe->SetParameterDeferred(ProbeIds::Get().mode, std::int32_t{2}, false);
        });

    EXPECT_TRUE(listener.heard.empty()) << "nothing may run on the changing thread";
    EXPECT_TRUE(probe->IsModified()) << "the flags are set at once";
    EXPECT_TRUE(root.IsModified());

    AsyncParameterChannel::DeliverPending();
    EXPECT_EQ(listener.Kinds(),
              (std::vector<std::string>{"modified", "modified", "sync", "async", "sync", "async"}));
    for (const Heard& entry : listener.heard)
        EXPECT_EQ(entry.thread, std::this_thread::get_id());
    EXPECT_EQ(listener.heard[0].element, probe);
    EXPECT_EQ(listener.heard[1].element, &root);
    EXPECT_EQ(listener.heard[4].id, ProbeIds::Get().mode);
}

TEST_F(ElementSignalsTest, AChangeOnAnotherThreadReachesOnlyListenersThatWereThereWhenItHappened)
{
    ProbeElement probe;
    probe.ClearModified();
    Listener early;
    early.Watch(probe);

    OnOtherThread([&] { probe.SetParameterDeferred(ProbeIds::Get().gain, 0.25f, true); });
    Listener late;
    late.Watch(probe);
    AsyncParameterChannel::DeliverPending();

    EXPECT_EQ(early.Kinds(), (std::vector<std::string>{"modified", "sync", "async"}));
    EXPECT_TRUE(late.heard.empty()) << "it started listening after the change";
}

TEST_F(ElementSignalsTest, NothingIsDeliveredForAnElementThatDiedMeanwhile)
{
    Listener listener;
    {
        auto shared = std::make_shared<ProbeElement>("shared");
        listener.Watch(*shared);
        OnOtherThread([&] { shared->SetParameterDeferred(ProbeIds::Get().gain, 0.1f, true); });
    }
    {
        // Not owned by a shared pointer: its signal block's token guards the post.
        ProbeElement onStack("stack");
        listener.Watch(onStack);
        OnOtherThread([&] { onStack.SetParameterDeferred(ProbeIds::Get().gain, 0.1f, true); });
    }
    EXPECT_EQ(AsyncParameterChannel::GetPendingCount(), 2u);

    AsyncParameterChannel::DeliverPending();

    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(AsyncParameterChannel::GetPendingCount(), 0u);
}

TEST_F(ElementSignalsTest, AnElementNobodyObservesPostsNothing)
{
    ProbeElement probe;
    OnOtherThread(
        [&]
        {
            for (int index = 0; index < 100; ++index)
                probe.SetParameterDeferred(ProbeIds::Get().gain, 0.1f, true);
        });
    EXPECT_EQ(AsyncParameterChannel::GetPendingCount(), 0u);
    EXPECT_EQ(probe.GetSignalsIfAny(), nullptr);
}

TEST_F(ElementSignalsTest, AMemoryChangeIsAnnouncedByTheElementAndEveryAncestor)
{
    test::PlainElement root("Root", "root");
    Element* middle = AddPlain(root, "T", "middle");
    Element* leaf = AddPlain(*middle, "T", "leaf");
    Listener listener;
    for (Element* element : std::vector<Element*>{leaf, middle, &root})
        listener.Watch(*element);

    leaf->NotifyMemorySizeChanged();

    ASSERT_EQ(listener.Kinds(), (std::vector<std::string>{"sync", "sync", "sync"}));
    EXPECT_EQ(listener.heard[0].element, leaf);
    EXPECT_EQ(listener.heard[1].element, middle);
    EXPECT_EQ(listener.heard[2].element, &root);
    for (const Heard& entry : listener.heard)
        EXPECT_EQ(entry.id, Element::GetMemorySizeId());
}

TEST_F(ElementSignalsTest, DestroyedGoesOutOnce)
{
    int destroyed = 0;
    struct Counter : Trackable
    {
        int* count;
        void OnDestroyed(Element*) { ++*count; }
    } counter;
    counter.count = &destroyed;
    {
        test::PlainElement element("T", "e");
        element.GetSignals().Destroyed.Connect(&counter, &Counter::OnDestroyed);
        element.EmitDestroyed();
    }
    EXPECT_EQ(destroyed, 1);
}

/** The three threads' meeting points. The loading thread lets child "a" go (`letGo`); a signal it raises before
    it lets go of its own reference (the end of sibling "b", or ChildRemoved) waits until the message thread's
    delivery of a notice of "a" holds "a". The delivery starts only once that
    signal is under way, and holds "a" until the parent is gone. */
struct EndRaceStage : Trackable
{
    void OnNoticeDelivered(const Element& element, unsigned int)
    {
        taken.store(true, std::memory_order_release);
        parentEndedInTime = AwaitRaisedFlag(parentGone);
        parentSeenAfterParentEnded = element.GetParent();
    }
    void OnLetGoUnderWay()
    {
        letGoUnderWay.store(true, std::memory_order_release);
        deliveryHeldChildInTime = AwaitRaisedFlag(taken);
    }
    void OnSiblingDestroyed(Element*) { OnLetGoUnderWay(); }
    void OnChildRemoved(Element*, Element*) { OnLetGoUnderWay(); }
    void OnChildDestroyed(Element* element)
    {
        parentSeenOnChildEnd = element->GetParent();
        childEnded = true;
    }

    std::atomic<bool> letGoUnderWay{false};
    std::atomic<bool> taken{false};
    std::atomic<bool> parentGone{false};
    bool deliveryHeldChildInTime = false;
    bool parentEndedInTime = false;
    bool childEnded = false;
    const Element* parentSeenAfterParentEnded = nullptr;
    const Element* parentSeenOnChildEnd = nullptr;
};

/** The delivery keeps the child alive past its parent, which a loading thread ends: the child then ends on
    the message thread, and must neither point at the parent nor look for voices through it. With
    `byWorker`, a worker thread takes the child up from a weak reference instead, as the sample dialog, the
    script commands and the script's text writes do, and the child ends there. */
void RunEndRace(void (*letGo)(Element& parent, Element& child), bool byWorker = false)
{
    EndRaceStage stage;
    auto* parent = new test::PlainElement("Root", "root");
    auto* child = new ProbeElement("a");
    parent->AdoptChild(child);
    Element* sibling = AddPlain(*parent, "T", "b");
    child->GetSignals().ParameterChangedAsync.Connect(&stage, &EndRaceStage::OnNoticeDelivered);
    child->GetSignals().Destroyed.Connect(&stage, &EndRaceStage::OnChildDestroyed);
    sibling->GetSignals().Destroyed.Connect(&stage, &EndRaceStage::OnSiblingDestroyed);
    parent->GetSignals().ChildRemoved.Connect(&stage, &EndRaceStage::OnChildRemoved);

    std::thread posting([&] { child->SetParameterDeferred(ProbeIds::Get().gain, 0.5f, true); });
    posting.join();
    ASSERT_GT(AsyncParameterChannel::GetPendingCount(), 0u);

    std::thread loading(
        [&]
        {
            {
                const ScopedRecursiveLock hold(parent->GetLock());
                letGo(*parent, *child);
                delete parent;
            }
            stage.parentGone.store(true, std::memory_order_release);
        });
    const bool letGoUnderWayInTime = AwaitRaisedFlag(stage.letGoUnderWay);
    if (byWorker)
    {
        std::thread worker(
            [&stage, watch = std::weak_ptr<Element>(child->weak_from_this())]
            {
                if (const ElementPtr held = watch.lock())
                    stage.OnNoticeDelivered(*held, 0);
            });
        worker.join();
    }
    else
    {
        AsyncParameterChannel::DeliverPending();
    }
    loading.join();

    EXPECT_TRUE(letGoUnderWayInTime);
    EXPECT_TRUE(stage.deliveryHeldChildInTime);
    EXPECT_TRUE(stage.parentEndedInTime);
    EXPECT_EQ(stage.parentSeenAfterParentEnded, nullptr);
    EXPECT_TRUE(stage.childEnded) << "the delivery held the child's last owner";
    EXPECT_EQ(stage.parentSeenOnChildEnd, nullptr);
}

TEST_F(ElementSignalsTest, AChildADeliveryHoldsWhileALoadingThreadEndsItsParentForgetsTheParent)
{
    // The children end last one first: "b", whose end waits for the delivery to hold "a", then "a".
    RunEndRace([](Element&, Element&) {});
}

// The removal's own signal (ChildRemoved) waits for the delivery to hold "a", which outlives the parent.
TEST_F(ElementSignalsTest, AChildADeliveryHoldsWhileALoadingThreadRemovesItThenEndsItsParentForgetsTheParent)
{
    RunEndRace([](Element& parent, Element& child) { parent.RemoveOwnedChild(&child); });
}

TEST_F(ElementSignalsTest, AChildAWorkerTakesUpFromAWeakReferenceWhileALoadingThreadLetsItGoForgetsTheParent)
{
    {
        SCOPED_TRACE("the parent ends");
        RunEndRace([](Element&, Element&) {}, true);
    }
    {
        SCOPED_TRACE("the parent removes it, then ends");
        RunEndRace([](Element& parent, Element& child) { parent.RemoveOwnedChild(&child); }, true);
    }
}
} // namespace
