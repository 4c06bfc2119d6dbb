// The update thread of the convolution effects: a request that arrives while a rebuild runs is served after it,
// never dropped; a burst of requests within the debounce time gives one rebuild; a request that races with the
// thread going to sleep still wakes it.

#include "Vyr/Effects/Reverbs/ImpulseRebuildThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
TEST(ImpulseRebuildThread, ARequestDuringARebuildIsServedAfterIt)
{
    std::atomic<int> rebuilds{0};
    std::atomic<bool> inside{false};
    vyr::ImpulseRebuildThread thread("RebuildTest",
                                     [&]
                                     {
                                         inside.store(true);
                                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                         rebuilds.fetch_add(1);
                                         inside.store(false);
                                     });
    thread.Request();
    while (!inside.load())
        std::this_thread::yield();
    thread.Request();
    EXPECT_TRUE(thread.IsBusy());
    thread.WaitUntilIdle();
    EXPECT_EQ(rebuilds.load(), 2);
}

TEST(ImpulseRebuildThread, ABurstWithinTheDebounceTimeGivesOneRebuild)
{
    std::atomic<int> rebuilds{0};
    vyr::ImpulseRebuildThread thread("RebuildTest", [&] { rebuilds.fetch_add(1); }, 100);
    for (int i = 0; i < 10; ++i)
    {
        thread.Request();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread.WaitUntilIdle();
    EXPECT_EQ(rebuilds.load(), 1);
}
TEST(ImpulseRebuildThread, ARequestRacingWithTheThreadFallingAsleepStillWakesIt)
{
    std::atomic<int> rebuilds{0};
    vyr::ImpulseRebuildThread thread("RebuildTest", [&] { rebuilds.fetch_add(1); });
    // Each request comes just as the thread finishes the last rebuild and goes back to sleep: a lost wake-up
    // would leave it asleep with the request waiting, and the wait below would run out.
    for (int i = 1; i <= 2000; ++i)
    {
        thread.Request();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (rebuilds.load() < i && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        ASSERT_GE(rebuilds.load(), i) << "request " << i << " was not served";
    }
}
} // namespace
