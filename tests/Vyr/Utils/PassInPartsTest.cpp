// Running a pass in parts: every index exactly once, each part on a thread of its own for long passes, and
// all on the caller for short ones.
#include "Vyr/Utils/PassInParts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// A pass is split fully or not at all: it stays whole below the minimum, and also when the parts
// cannot each get a full grain. 60 indices in 4 parts of grain 16 would need 64, so they run as
// one. Asking for 9 parts yields 4 here, and a count of 0 still makes one call.
TEST(RunInParts, CoversEveryIndexOnceSplittingOnlyLongPasses)
{
    const struct
    {
        std::size_t count, minimum, grain, parts, expected;
    } cases[] = {{0, 1, 4, 2, 1},        {7, 100, 4, 2, 1},      {7, 1, 4, 2, 1},
                 {8, 1, 4, 2, 2},        {1001, 1000, 16, 2, 2}, {999, 1000, 16, 4, 1},
                 {1003, 1000, 16, 4, 4}, {1003, 1000, 16, 9, 4}, {100, 1, 16, 4, 4},
                 {60, 1, 16, 4, 1},      {64, 1, 16, 3, 3}};
    for (const auto& c : cases)
    {
        std::vector<int> touched(c.count, 0);
        std::mutex guard;
        std::set<std::thread::id> threads;
        std::set<std::size_t> partsSeen;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        vyr::RunInParts(c.count, c.minimum, c.grain, c.parts,
                        [&](std::size_t begin, std::size_t end, std::size_t part)
                        {
                            // Counting needs no lock as long as the ranges do not overlap; the
                            // containers below are shared by the parts and do need it.
                            for (std::size_t i = begin; i < end; ++i)
                                ++touched[i];
                            const std::lock_guard<std::mutex> hold(guard);
                            threads.insert(std::this_thread::get_id());
                            partsSeen.insert(part);
                            ranges.emplace_back(begin, end);
                        });
        EXPECT_EQ(touched, std::vector<int>(c.count, 1)) << c.count << " in " << c.parts;
        EXPECT_EQ(ranges.size(), c.expected) << c.count << " in " << c.parts;
        EXPECT_EQ(threads.size(), c.expected) << c.count << " in " << c.parts;
        EXPECT_EQ(partsSeen.size(), c.expected) << c.count << " in " << c.parts;
        // Each part must start on a multiple of the grain. Ends are not checked, since a count
        // such as 1003 is no multiple of 16.
        for (const auto& [begin, end] : ranges)
            EXPECT_EQ(begin % c.grain, 0u) << c.count << " in " << c.parts;
    }
}
} // namespace
