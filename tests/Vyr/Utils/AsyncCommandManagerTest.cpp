// The process-wide command worker: order, cancellation, channels that go away, idleness.
#include "Vyr/Utils/AsyncCommandManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vyr
{
namespace
{
using namespace std::chrono_literals;

struct Recording : AsyncCommandManager::Command
{
    Recording(std::vector<int>* log, int tag) : log(log), tag(tag) {}
    void Execute() override
    {
        log->push_back(tag);
        SetSuccess(true);
    }
    std::vector<int>* log;
    int tag;
};

struct Blocking : AsyncCommandManager::Command
{
    void Execute() override
    {
        started = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
        SetSuccess(true);
    }
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
};

AsyncCommandManager::CommandPtr WaitFor(AsyncCommandManager::Channel& channel)
{
    for (int i = 0; i < 5000 && !channel.HasFinished(); ++i)
        std::this_thread::sleep_for(1ms);
    return channel.Pop();
}

TEST(AsyncCommandManagerTest, CommandsRunAndComeBackInPostingOrder)
{
    auto channel = AsyncCommandManager::Channel::Create();
    EXPECT_FALSE(channel->HasFinished());
    std::vector<int> log;
    AsyncCommandManager::CommandPtr first = new Recording(&log, 1);
    AsyncCommandManager::CommandPtr second = new Recording(&log, 2);
    EXPECT_LT(first->GetId(), second->GetId());
    channel->Post(first.get());
    channel->Post(second.get());
    EXPECT_EQ(WaitFor(*channel), first);
    EXPECT_EQ(WaitFor(*channel), second);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_EQ(first->GetState(), AsyncCommandManager::Command::Finished);
    EXPECT_TRUE(first->IsSuccessful());
    EXPECT_DOUBLE_EQ(first->GetProgress(), 1.0);
    EXPECT_FALSE(channel->HasFinished());
}

TEST(AsyncCommandManagerTest, ACancelledCommandComesBackWithoutRunning)
{
    auto channel = AsyncCommandManager::Channel::Create();
    std::vector<int> log;
    AsyncCommandManager::CommandPtr blocker = new Blocking();
    AsyncCommandManager::CommandPtr cancelled = new Recording(&log, 1);
    auto* blocking = static_cast<Blocking*>(blocker.get());
    channel->Post(blocker.get());
    while (!blocking->started)
        std::this_thread::sleep_for(1ms);
    channel->Post(cancelled.get());
    EXPECT_TRUE(cancelled->RequestCancel());
    blocking->release = true;
    AsyncCommandManager::Instance().WaitUntilIdle();
    EXPECT_EQ(WaitFor(*channel), blocker);
    EXPECT_EQ(WaitFor(*channel), cancelled);
    EXPECT_EQ(cancelled->GetState(), AsyncCommandManager::Command::Cancelled);
    EXPECT_FALSE(cancelled->IsSuccessful());
    EXPECT_TRUE(log.empty());
}

TEST(AsyncCommandManagerTest, ACommandOfAChannelThatWentAwayNeverRuns)
{
    auto keeper = AsyncCommandManager::Channel::Create();
    AsyncCommandManager::CommandPtr blocker = new Blocking();
    auto* blocking = static_cast<Blocking*>(blocker.get());
    keeper->Post(blocker.get());
    while (!blocking->started)
        std::this_thread::sleep_for(1ms);
    std::vector<int> log;
    AsyncCommandManager::CommandPtr orphan = new Recording(&log, 1);
    {
        auto gone = AsyncCommandManager::Channel::Create();
        gone->Post(orphan.get());
    }
    blocking->release = true;
    AsyncCommandManager::Instance().WaitUntilIdle();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(orphan->GetState(), AsyncCommandManager::Command::Pending);
    EXPECT_EQ(orphan->getReferenceCount(), 1) << "the queue's reference was released";
}

TEST(AsyncCommandManagerTest, CommandMemoryComesFromThePool)
{
    void* memory = AsyncCommandManager::Allocate(128);
    ASSERT_NE(memory, nullptr);
    AsyncCommandManager::Deallocate(memory);
    EXPECT_EQ(AsyncCommandManager::Allocate(2'000'000), nullptr) << "larger than a region";
}
} // namespace
} // namespace vyr
