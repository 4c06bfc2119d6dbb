// The update thread of the convolution effects: a request that arrives while a rebuild runs is served after it,
// never dropped; a burst of requests within the debounce time gives one rebuild.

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
} // namespace
