// The process-wide command worker: order, cancellation, channels that go away, idleness, and what a poster on
// the audio thread relies on: a full channel refuses instead of waiting, command memory comes from reserved
// slots, and posting allocates nothing (run under ThreadSanitizer too).
#include "support/AllocationCounter.h"

#include "Vyr/Utils/AsyncCommandManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <set>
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

struct Quiet : AsyncCommandManager::Command
{
    void Execute() override { SetSuccess(true); }
};

/** A command in a slot of the manager, as the script interface makes them; null when no slot is free. */
struct Pooled : AsyncCommandManager::Command
{
    explicit Pooled(std::uint32_t tag) : tag(tag) {}
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept
    {
        return AsyncCommandManager::Allocate(size);
    }
    static void operator delete(void* memory) noexcept { AsyncCommandManager::Deallocate(memory); }
    void Execute() override { SetSuccess(true); }
    std::uint32_t tag;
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
    EXPECT_TRUE(channel->Post(first.get()));
    EXPECT_TRUE(channel->Post(second.get()));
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
    EXPECT_TRUE(channel->Post(blocker.get()));
    while (!blocking->started)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(channel->Post(cancelled.get()));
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
    EXPECT_TRUE(keeper->Post(blocker.get()));
    while (!blocking->started)
        std::this_thread::sleep_for(1ms);
    std::vector<int> log;
    AsyncCommandManager::CommandPtr orphan = new Recording(&log, 1);
    {
        auto gone = AsyncCommandManager::Channel::Create();
        EXPECT_TRUE(gone->Post(orphan.get()));
    }
    blocking->release = true;
    AsyncCommandManager::Instance().WaitUntilIdle();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(orphan->GetState(), AsyncCommandManager::Command::Pending);
    EXPECT_EQ(orphan->getReferenceCount(), 1) << "the queue's reference was released";
}

TEST(AsyncCommandManagerTest, CommandMemoryComesFromReservedSlotsUntilTheyRunOut)
{
    EXPECT_EQ(AsyncCommandManager::Allocate(AsyncCommandManager::kLargeCommandSlotBytes + 1), nullptr)
        << "larger than a slot";
    std::vector<void*> taken;
    taken.reserve(AsyncCommandManager::kCommandSlots);
    // The manager reserves its slots when it is first used: that happens before the count starts.
    AsyncCommandManager::Deallocate(AsyncCommandManager::Allocate(AsyncCommandManager::kCommandSlotBytes));
    {
        vyr::test::ScopedAllocationCheck check;
        while (void* memory = AsyncCommandManager::Allocate(AsyncCommandManager::kCommandSlotBytes))
            taken.push_back(memory);
    }
    EXPECT_EQ(taken.size(), AsyncCommandManager::kCommandSlots);
    EXPECT_EQ(std::set<void*>(taken.begin(), taken.end()).size(), taken.size()) << "each slot once";
    EXPECT_EQ(new (std::nothrow) Pooled(0), nullptr) << "no slot left: the command is not made";
    AsyncCommandManager::Deallocate(taken.back());
    taken.pop_back();
    AsyncCommandManager::CommandPtr made = new (std::nothrow) Pooled(1);
    EXPECT_NE(made, nullptr) << "a slot given back serves the next command";
    made = nullptr;
    for (void* memory : taken)
        AsyncCommandManager::Deallocate(memory);
}

TEST(AsyncCommandManagerTest, AFullChannelRefusesACommandWithoutWaitingAndTakesOneOnceACommandIsCollected)
{
    auto channel = AsyncCommandManager::Channel::Create();
    std::vector<AsyncCommandManager::CommandPtr> commands;
    commands.reserve(AsyncCommandManager::Channel::kCapacity + 1);
    for (std::size_t i = 0; i <= AsyncCommandManager::Channel::kCapacity; ++i)
        commands.emplace_back(new Quiet());
    {
        // Nothing collected: the worker hands every command back, and the channel holds them all.
        vyr::test::ScopedAllocationCheck check;
        for (std::size_t i = 0; i < AsyncCommandManager::Channel::kCapacity; ++i)
            ASSERT_TRUE(channel->Post(commands[i].get())) << i;
    }
    AsyncCommandManager::Command& refused = *commands.back();
    EXPECT_FALSE(channel->Post(&refused));
    EXPECT_EQ(refused.getReferenceCount(), 1) << "a refused command is left as it was";
    EXPECT_EQ(channel->GetNumHeld(), AsyncCommandManager::Channel::kCapacity);

    EXPECT_EQ(WaitFor(*channel), commands.front());
    EXPECT_TRUE(channel->Post(&refused));
    AsyncCommandManager::Instance().WaitUntilIdle();
    std::size_t collected = 0;
    while (channel->Pop() != nullptr)
        ++collected;
    EXPECT_EQ(collected, AsyncCommandManager::Channel::kCapacity);
    EXPECT_EQ(channel->GetNumHeld(), 0u);
}

TEST(AsyncCommandManagerTest, AClientThreadPostsAndCollectsPooledCommandsWhileTheWorkerRunsThem)
{
    // The client plays an audio thread: it posts from slots, collects what came back, and never allocates or
    // waits; every command comes back once, in posting order, and every slot is given back.
    constexpr std::uint32_t kCommands = 50'000;
    constexpr std::uint32_t kInFlight = 64;
    auto channel = AsyncCommandManager::Channel::Create();
    std::uint32_t made = 0;
    std::uint32_t next = 0;
    bool inOrder = true;
    std::size_t allocations = 0;
    std::thread client(
        [&]
        {
            vyr::test::AllocationCounter::Arm();
            while (next < kCommands)
            {
                while (made < kCommands && made - next < kInFlight)
                {
                    auto* command = new (std::nothrow) Pooled(made);
                    if (command == nullptr || !channel->Post(command))
                    {
                        delete command;
                        break;
                    }
                    ++made;
                }
                while (AsyncCommandManager::CommandPtr done = channel->Pop())
                {
                    inOrder = inOrder && static_cast<Pooled&>(*done).tag == next && done->IsSuccessful();
                    ++next;
                }
                std::this_thread::yield();
            }
            allocations = vyr::test::AllocationCounter::Count();
            vyr::test::AllocationCounter::Disarm();
        });
    client.join();
    EXPECT_EQ(next, kCommands);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(channel->GetNumHeld(), 0u);
    std::vector<void*> slots;
    while (void* memory = AsyncCommandManager::Allocate(1))
        slots.push_back(memory);
    EXPECT_EQ(slots.size(), AsyncCommandManager::kCommandSlots) << "every slot came back";
    for (void* memory : slots)
        AsyncCommandManager::Deallocate(memory);
}
} // namespace
} // namespace vyr
