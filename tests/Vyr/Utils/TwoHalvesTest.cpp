// Running a pass in two halves: every index exactly once, the halves on two threads for long passes, and all
// on the caller for short ones.
#include "Vyr/Utils/TwoHalves.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace
{
TEST(RunInTwoHalves, CoversEveryIndexOnceSplittingOnlyLongPasses)
{
    // Seven items with a grain of 4 stay whole even with a minimum of 1, while 8, two full grains,
    // are split. The counts 1001 and 999 lie on either side of a minimum of 1000.
    const struct
    {
        std::size_t count, minimum, grain;
        bool split;
    } cases[] = {{0, 1, 4, false}, {7, 100, 4, false},     {7, 1, 4, false},
                 {8, 1, 4, true},  {1001, 1000, 16, true}, {999, 1000, 16, false}};
    for (const auto& c : cases)
    {
        std::vector<int> touched(c.count, 0);
        std::mutex guard;
        std::set<std::thread::id> threads;
        std::vector<std::pair<std::size_t, std::size_t>> parts;
        vyr::RunInTwoHalves(c.count, c.minimum, c.grain,
                            [&](std::size_t begin, std::size_t end)
                            {
                                // The parts must not overlap, so this counting takes no lock; the
                                // set and the vector below are shared by both threads and need
                                // one.
                                for (std::size_t i = begin; i < end; ++i)
                                    ++touched[i];
                                const std::lock_guard<std::mutex> hold(guard);
                                threads.insert(std::this_thread::get_id());
                                parts.emplace_back(begin, end);
                            });
        EXPECT_EQ(touched, std::vector<int>(c.count, 1)) << c.count;
        // A count of 0 still makes one call.
        EXPECT_EQ(parts.size(), c.split ? 2u : 1u) << c.count;
        EXPECT_EQ(threads.size(), c.split ? 2u : 1u) << c.count;
        // The parts may arrive in either order, so each start is tested alone: with 1001 items and
        // a grain of 16, 496 would pass and 500 would not.
        if (c.split)
            for (const auto& [begin, end] : parts)
                EXPECT_TRUE(begin == 0 || begin % c.grain == 0) << c.count;
    }
}
} // namespace
