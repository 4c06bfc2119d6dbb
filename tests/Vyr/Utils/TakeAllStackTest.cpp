#include "Vyr/Utils/TakeAllStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// A named namespace: the unity build puts this file beside others.
namespace take_all_stack_test
{
using vyr::TakeAllStack;

struct alignas(64) Block
{
    std::uint64_t link = 0;
    std::uint64_t id = 0;
};

/** Walks a taken list, unlinking it, and counts each block it meets. */
void CountTaken(void* first, std::vector<int>& seen)
{
    for (void* block = first; block != nullptr;)
    {
        void* next = TakeAllStack::Unlink(block);
        EXPECT_EQ(static_cast<Block*>(block)->link, 0u) << "the link is cleared on the way";
        ++seen[static_cast<Block*>(block)->id];
        block = next;
    }
}

TEST(TakeAllStackTest, TakesWhatWasPushedLastFirstAndPutsATakenListBackOnlyWhileNoneWasPushed)
{
    std::vector<Block> blocks(4);
    for (std::uint64_t i = 0; i < blocks.size(); ++i)
        blocks[i].id = i;
    TakeAllStack stack;
    EXPECT_EQ(stack.TakeAll(), nullptr);
    for (Block& block : blocks)
        stack.Push(&block);
    void* first = stack.TakeAll();
    EXPECT_EQ(first, &blocks[3]);
    EXPECT_EQ(stack.TakeAll(), nullptr) << "taken whole";

    // The rest after the first goes back whole while the stack is empty.
    void* rest = TakeAllStack::Unlink(first);
    EXPECT_EQ(rest, &blocks[2]);
    EXPECT_TRUE(stack.PutBackIfEmpty(rest));
    stack.Push(&blocks[3]);
    void* again = stack.TakeAll();
    ASSERT_EQ(again, &blocks[3]);
    EXPECT_EQ(TakeAllStack::Unlink(again), &blocks[2]);

    // A push between a take and its put-back keeps the taken list with the taker.
    stack.Push(&blocks[3]);
    EXPECT_FALSE(stack.PutBackIfEmpty(&blocks[2]));
    EXPECT_EQ(stack.TakeAll(), &blocks[3]);
    EXPECT_EQ(TakeAllStack::Unlink(&blocks[3]), nullptr);
}

TEST(TakeAllStackTest, BlocksPushedFromSeveralThreadsWhileAnotherTakesAreEachTakenOnce)
{
    // Run under ThreadSanitizer too.
    constexpr int kPushers = 3;
    constexpr int kPerPusher = 20000;
    std::vector<Block> blocks(kPushers * kPerPusher);
    for (std::uint64_t i = 0; i < blocks.size(); ++i)
        blocks[i].id = i;
    TakeAllStack stack;
    std::atomic<int> pushing{kPushers};
    std::vector<int> seen(blocks.size(), 0);
    std::thread taker(
        [&]
        {
            while (pushing.load() > 0)
                CountTaken(stack.TakeAll(), seen);
            CountTaken(stack.TakeAll(), seen);
        });
    std::vector<std::thread> pushers;
    for (int p = 0; p < kPushers; ++p)
        pushers.emplace_back(
            [&, p]
            {
                for (int i = 0; i < kPerPusher; ++i)
                    stack.Push(&blocks[static_cast<std::size_t>(p * kPerPusher + i)]);
                pushing.fetch_sub(1);
            });
    for (std::thread& pusher : pushers)
        pusher.join();
    taker.join();
    for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], 1) << "block " << i;
}
} // namespace take_all_stack_test
