// The asynchronous channel: deferred emissions delivered in order on the message thread, guarded by their
// anchors, bounded by the channel's capacity, and dropped once the channel has shut down. The test thread is
// the message thread; most tests deliver the queue themselves, as the channel's timer does.
#include "Vyr/Engine/Elements/AsyncSignal.h"

#include "support/AllocationCounter.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace juce
{
// The Linux message loop's single step (JUCE's own; modal loops are off, so runDispatchLoopUntil is absent).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace vyr;

/** JUCE's shutdown at the end of the test program: the channels and JUCE's timer thread go before the
    process exits. */
class JuceShutdown : public ::testing::Environment
{
  public:
    void TearDown() override
    {
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};

[[maybe_unused]] ::testing::Environment* const juceShutdown =
    ::testing::AddGlobalTestEnvironment(new JuceShutdown);

using IntSignal = AsyncSignal<int, unsigned int>;
using IntChannel = IntSignal::Channel;

struct Receiver : Trackable
{
    void OnValue(int value, unsigned int tag) { received.emplace_back(value, tag); }
    std::vector<std::pair<int, unsigned int>> received;
};

class AsyncSignalTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        ASSERT_TRUE(IntChannel::Open());
        IntChannel::DeliverPending();
    }
    void TearDown() override
    {
        IntChannel::Open();
        IntChannel::DeliverPending();
    }
};

TEST_F(AsyncSignalTest, DeliversEveryEmissionInOrderAtTheNextDelivery)
{
    IntSignal signal;
    Receiver receiver;
    signal.Connect(&receiver, &Receiver::OnValue);

    for (int index = 0; index < 10; ++index)
        signal.Emit(index, 7);
    EXPECT_TRUE(receiver.received.empty());

    IntChannel::DeliverPending();
    ASSERT_EQ(receiver.received.size(), 10u);
    for (int index = 0; index < 10; ++index)
        EXPECT_EQ(receiver.received[index], std::make_pair(index, 7u));
}

TEST_F(AsyncSignalTest, OnlySlotsConnectedAtEmissionAndStillConnectedAtDeliveryAreCalled)
{
    IntSignal signal;
    Receiver early;
    Receiver late;
    signal.Emit(1, 0);
    signal.Connect(&late, &Receiver::OnValue);
    IntChannel::DeliverPending();
    EXPECT_TRUE(late.received.empty()) << "no slot when it was emitted: nothing queued";

    signal.Connect(&early, &Receiver::OnValue);
    signal.Emit(2, 0);
    signal.Disconnect(&early, &Receiver::OnValue);
    IntChannel::DeliverPending();
    EXPECT_TRUE(early.received.empty());
    EXPECT_EQ(late.received, (std::vector<std::pair<int, unsigned int>>{{2, 0}}));
}

TEST_F(AsyncSignalTest, AnEmissionFromAnotherThreadReachesOnlyTheSlotsConnectedWhenItWasMade)
{
    IntSignal signal;
    Receiver first;
    Receiver second;
    Receiver third;
    const auto emitElsewhere = [&signal](int value)
    { std::thread([&signal, value] { signal.Emit(value, 0); }).join(); };

    // Off the message thread nothing can tell whether a slot exists, so even an emission without any is
    // queued.
    emitElsewhere(1);
    signal.Connect(&first, &Receiver::OnValue);
    IntChannel::DeliverPending();
    EXPECT_TRUE(first.received.empty()) << "connected after the emission";

    emitElsewhere(2);
    signal.Connect(&second, &Receiver::OnValue);
    // Disconnected and connected again: a new connection, made after the emission.
    signal.Disconnect(&first, &Receiver::OnValue);
    signal.Connect(&first, &Receiver::OnValue);
    emitElsewhere(3);
    signal.Connect(&third, &Receiver::OnValue);
    IntChannel::DeliverPending();

    using Values = std::vector<std::pair<int, unsigned int>>;
    EXPECT_EQ(first.received, (Values{{3, 0}}));
    EXPECT_EQ(second.received, (Values{{3, 0}}));
    EXPECT_TRUE(third.received.empty());
}

TEST_F(AsyncSignalTest, ASignalDestroyedBeforeDeliveryIsNotCalled)
{
    Receiver receiver;
    {
        IntSignal signal;
        signal.Connect(&receiver, &Receiver::OnValue);
        signal.Emit(1, 0);
    }
    auto anchor = std::make_shared<int>(0);
    IntSignal signal;
    signal.Connect(&receiver, &Receiver::OnValue);
    signal.EmitAnchored(anchor, 2, 0);
    anchor.reset();
    signal.EmitAnchored(std::weak_ptr<const void>(), 3, 0);

    IntChannel::DeliverPending();

    EXPECT_TRUE(receiver.received.empty());
}

TEST_F(AsyncSignalTest, AFullChannelDropsTheNextEmissionAndKeepsTheEarlierOnes)
{
    IntSignal signal;
    Receiver receiver;
    signal.Connect(&receiver, &Receiver::OnValue);

    for (std::uint32_t index = 0; index < IntChannel::kCapacity; ++index)
        ASSERT_TRUE(signal.EmitAnchored(signal.GetToken(), static_cast<int>(index), 0));
    EXPECT_FALSE(signal.EmitAnchored(signal.GetToken(), -1, 0));
    EXPECT_EQ(IntChannel::GetPendingCount(), IntChannel::kCapacity);

    IntChannel::DeliverPending();

    ASSERT_EQ(receiver.received.size(), IntChannel::kCapacity);
    for (std::uint32_t index = 0; index < IntChannel::kCapacity; ++index)
        ASSERT_EQ(receiver.received[index].first, static_cast<int>(index));
    EXPECT_TRUE(signal.EmitAnchored(signal.GetToken(), 1, 0)) << "delivered records are free again";
}

TEST_F(AsyncSignalTest, EmittingNeitherAllocatesNorWaitsOnAnyThread)
{
    IntSignal signal;
    Receiver receiver;
    signal.Connect(&receiver, &Receiver::OnValue);
    signal.Emit(0, 0); // warm-up
    IntChannel::DeliverPending();
    receiver.received.clear();

    std::thread audio(
        [&]
        {
            test::ScopedAllocationCheck check;
            for (int index = 0; index < 1000; ++index)
                signal.Emit(index, 1);
        });
    audio.join();
    {
        test::ScopedAllocationCheck check;
        signal.Emit(1000, 1);
    }

    IntChannel::DeliverPending();
    ASSERT_EQ(receiver.received.size(), 1001u);
    EXPECT_EQ(receiver.received.back().first, 1000);
}

TEST_F(AsyncSignalTest, OnlyTheMessageThreadOpensTheChannelAndAfterShutdownEmissionsAreDropped)
{
    IntSignal signal;
    Receiver receiver;
    signal.Connect(&receiver, &Receiver::OnValue);
    signal.Emit(1, 0);

    IntChannel::Close(); // what JUCE's shutdown does: pending notifications go with it
    EXPECT_FALSE(IntChannel::IsOpen());

    std::atomic<bool> openedElsewhere{true};
    std::atomic<bool> postedElsewhere{true};
    std::thread other(
        [&]
        {
            openedElsewhere = IntChannel::Open();
            postedElsewhere = signal.EmitAnchored(signal.GetToken(), 2, 0);
        });
    other.join();
    EXPECT_FALSE(openedElsewhere.load());
    EXPECT_FALSE(postedElsewhere.load());
    EXPECT_FALSE(signal.EmitAnchored(signal.GetToken(), 3, 0));
    IntChannel::DeliverPending();
    EXPECT_TRUE(receiver.received.empty());

    ASSERT_TRUE(IntChannel::Open());
    signal.Emit(4, 0);
    IntChannel::DeliverPending();
    EXPECT_EQ(receiver.received, (std::vector<std::pair<int, unsigned int>>{{4, 0}}));
}

TEST_F(AsyncSignalTest, TheTimerDeliversSixtyTimesASecondOnTheMessageLoop)
{
    EXPECT_EQ(IntChannel::GetTimerPeriod(), 16);
    IntSignal signal;
    Receiver receiver;
    signal.Connect(&receiver, &Receiver::OnValue);
    signal.Emit(5, 5);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (receiver.received.empty() && std::chrono::steady_clock::now() < deadline)
    {
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(receiver.received, (std::vector<std::pair<int, unsigned int>>{{5, 5}}));
}

TEST_F(AsyncSignalTest, PostsFromManyThreadsAllArrive)
{
    IntSignal signal;
    Receiver receiver;
    signal.Connect(&receiver, &Receiver::OnValue);
    constexpr int kThreads = 4;
    constexpr int kPosts = 2000;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
    {
        threads.emplace_back(
            [&signal, thread]
            {
                for (int index = 0; index < kPosts; ++index)
                    signal.Emit(index, static_cast<unsigned int>(thread));
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    IntChannel::DeliverPending();

    ASSERT_EQ(receiver.received.size(), static_cast<std::size_t>(kThreads * kPosts));
    std::vector<int> next(kThreads, 0);
    for (const auto& [value, thread] : receiver.received)
        EXPECT_EQ(value, next[thread]++) << "each thread's posts arrive in its order";
}
} // namespace
