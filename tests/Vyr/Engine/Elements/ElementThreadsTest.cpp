// Which thread holds the message thread's role, as the audio thread reads it without a lock. The role moves
// as JUCE moves it (a plug-in wrapper hands it between its own thread and the host's): the new holder takes it
// with setCurrentThreadAsMessageThread and publishes it. Each test gives the role back to the test thread.
#include "Vyr/Engine/Elements/AsyncSignal.h"
#include "Vyr/Engine/Elements/ElementThreads.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace vyr;

void TakeRole()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

class ElementThreadsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        TakeRole();
        ASSERT_TRUE(PublishMessageThreadRole());
    }
    void TearDown() override
    {
        TakeRole();
        PublishMessageThreadRole();
        EXPECT_TRUE(IsMessageThread());
        EXPECT_TRUE(IsElementOwnerThread());
    }
};

TEST_F(ElementThreadsTest, TheRoleMovesBetweenThreadsAndTheThreadThatLostItReadsSoOnceTheMoveIsPublished)
{
    // Two threads hand the role to each other; a third only reads. Each, on its turn, must first read that
    // it lost the role (published by the other), then takes it and reads that it holds it.
    constexpr int kTurns = 2000;
    std::atomic<int> turn{0};
    std::atomic<bool> done{false};
    std::atomic<int> staleReads{0};
    std::atomic<int> readerYes{0};

    auto player = [&](int parity)
    {
        for (int t = parity; t < kTurns; t += 2)
        {
            while (turn.load(std::memory_order_acquire) != t)
                std::this_thread::yield();
            if (t > 0 && IsMessageThread())
                staleReads.fetch_add(1);
            TakeRole();
            if (!PublishMessageThreadRole() || !IsMessageThread() || !IsElementOwnerThread())
                staleReads.fetch_add(1);
            turn.store(t + 1, std::memory_order_release);
        }
    };
    std::thread reader(
        [&]
        {
            while (!done.load(std::memory_order_acquire))
                if (IsMessageThread() || IsElementOwnerThread())
                    readerYes.fetch_add(1);
        });
    std::thread even(player, 0);
    std::thread odd(player, 1);
    even.join();
    odd.join();
    done.store(true, std::memory_order_release);
    reader.join();

    EXPECT_EQ(turn.load(), kTurns);
    EXPECT_EQ(staleReads.load(), 0);
    EXPECT_EQ(readerYes.load(), 0);
    // The last holder has ended; the test thread, not named by JUCE, reads no.
    EXPECT_FALSE(IsMessageThread());
}

TEST_F(ElementThreadsTest, ARecordEndsWithItsThreadAndTheNextHolderIsFoundWithoutPublishing)
{
    std::thread holder(
        []
        {
            TakeRole();
            EXPECT_TRUE(PublishMessageThreadRole());
        });
    holder.join();

    // JUCE hands the role on without telling us: with the ended thread's record withdrawn, the new holder
    // is asked of JUCE and answers yes; a record naming the ended thread would have answered no.
    TakeRole();
    EXPECT_TRUE(IsMessageThread());
    std::thread other([] { EXPECT_FALSE(IsMessageThread()); });
    other.join();
}

TEST_F(ElementThreadsTest, AHolderThatLostTheRoleWithoutBeingToldReadsSoAfterTheChannelsNextTick)
{
    using Channel = AsyncSignal<int>::Channel;
    ASSERT_TRUE(Channel::Open());
    std::atomic<int> step{0};
    std::atomic<bool> heldAfterTick{true};
    std::thread holder(
        [&]
        {
            TakeRole();
            EXPECT_TRUE(PublishMessageThreadRole());
            step.store(1, std::memory_order_release);
            while (step.load(std::memory_order_acquire) != 2)
                std::this_thread::yield();
            heldAfterTick.store(IsMessageThread());
        });
    while (step.load(std::memory_order_acquire) != 1)
        std::this_thread::yield();

    // The role comes back to the test thread unpublished, as a wrapper moves it; the channel's timer, run by
    // the message loop, publishes it before it delivers.
    TakeRole();
    AsyncSignal<int> signal;
    struct Receiver : Trackable
    {
        void OnValue(int) { ++heard; }
        int heard = 0;
    } receiver;
    signal.Connect(&receiver, &Receiver::OnValue);
    signal.Emit(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (receiver.heard == 0 && std::chrono::steady_clock::now() < deadline)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(receiver.heard, 1);
    EXPECT_TRUE(IsMessageThread());

    step.store(2, std::memory_order_release);
    holder.join();
    EXPECT_FALSE(heldAfterTick.load());
}
} // namespace
