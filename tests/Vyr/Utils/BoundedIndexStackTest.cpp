// The lock-free stack of a pool's free indices: the index given back last is taken first, an index outside
// the pool is refused, and threads that take and give back at once never hold one index twice and lose none
// (run under ThreadSanitizer too: what a thread writes into its entry reaches the next taker).
#include "Vyr/Utils/BoundedIndexStack.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
using vyr::BoundedIndexStack;

TEST(BoundedIndexStackTest, TakesTheIndexGivenBackLastAndRefusesIndicesOutsideThePool)
{
    BoundedIndexStack<4> stack;
    std::uint32_t index = 99;
    EXPECT_FALSE(stack.TryPop(index));
    EXPECT_FALSE(stack.TryPush(4));
    for (std::uint32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(stack.TryPush(i));
    for (std::uint32_t expected : {3u, 2u})
    {
        ASSERT_TRUE(stack.TryPop(index));
        EXPECT_EQ(index, expected);
    }
    ASSERT_TRUE(stack.TryPush(3));
    ASSERT_TRUE(stack.TryPop(index));
    EXPECT_EQ(index, 3u) << "the entry still warm comes back first";
    for (std::uint32_t expected : {1u, 0u})
    {
        ASSERT_TRUE(stack.TryPop(index));
        EXPECT_EQ(index, expected);
    }
    EXPECT_FALSE(stack.TryPop(index));
}

TEST(BoundedIndexStackTest, ThreadsTakingAndGivingBackNeverShareAnIndexAndLoseNone)
{
    constexpr std::uint32_t kEntries = 64;
    BoundedIndexStack<kEntries> stack;
    for (std::uint32_t i = 0; i < kEntries; ++i)
        stack.TryPush(i);
    // Each entry records its holder; a second holder at once would find it taken.
    std::array<std::atomic<int>, kEntries> holder{};
    std::array<int, kEntries> payload{};
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                std::uint32_t index = 0;
                for (int round = 0; round < 20000; ++round)
                {
                    if (!stack.TryPop(index))
                        continue;
                    int none = 0;
                    if (!holder[index].compare_exchange_strong(none, t, std::memory_order_relaxed))
                        clashes.fetch_add(1);
                    payload[index] = t * 1000 + round % 1000; // plain data handed over through the stack
                    holder[index].store(0, std::memory_order_relaxed);
                    stack.TryPush(index);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(clashes.load(), 0);
    std::array<bool, kEntries> seen{};
    std::uint32_t index = 0;
    std::uint32_t count = 0;
    while (stack.TryPop(index))
    {
        ASSERT_LT(index, kEntries);
        EXPECT_FALSE(seen[index]) << index;
        seen[index] = true;
        ++count;
    }
    EXPECT_EQ(count, kEntries);
}
} // namespace
