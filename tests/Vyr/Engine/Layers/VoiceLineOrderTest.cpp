// The lines a voice's source named are ordered for the voice loop: those another voice of the source names
// too first, the voice's own after them as a tail the loop asks for alone, each group in the order named.
#include "Vyr/Engine/Layers/VoiceLineOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace
{
using vyr::OrderSharedLinesFirst;
using vyr::VoiceSource;

/** Line n of a made-up memory: 64-byte lines, addresses never followed. */
const void* LineOrderAddress(std::size_t line, std::size_t byte = 0)
{
    return reinterpret_cast<const void*>(0x10000 + line * 64 + byte);
}

struct LineOrderCase
{
    std::string name;
    /** Lines the voice named, as (line, byte within it). */
    std::vector<std::pair<std::size_t, std::size_t>> named;
    std::vector<std::size_t> other;
    std::vector<std::size_t> expectedLines;
    std::size_t expectedOwn;
};

TEST(VoiceLineOrder, SharedLinesComeFirstAndTheVoicesOwnFormTheTail)
{
    const std::vector<LineOrderCase> cases = {
        {"interleaved", {{1, 0}, {20, 0}, {2, 0}, {21, 0}, {3, 0}}, {1, 2, 3, 9}, {1, 2, 3, 20, 21}, 2},
        {"nothing shared", {{20, 0}, {21, 0}}, {1, 2}, {20, 21}, 2},
        {"everything shared", {{2, 0}, {1, 0}}, {1, 2}, {2, 1}, 0},
        // The same line at another byte is the same line.
        {"by line, not by address", {{5, 8}, {30, 0}, {6, 40}}, {6, 5}, {5, 6, 30}, 1},
        {"no other lines", {{4, 0}, {3, 0}}, {}, {4, 3}, 2},
        {"no lines", {}, {1}, {}, 0},
    };
    for (const LineOrderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        VoiceSource::VoiceLines lines{};
        for (std::size_t i = 0; i < c.named.size(); ++i)
            lines[i] = LineOrderAddress(c.named[i].first, c.named[i].second);
        const VoiceSource::VoiceLines before = lines;
        VoiceSource::VoiceLines other{};
        for (std::size_t i = 0; i < c.other.size(); ++i)
            other[i] = LineOrderAddress(c.other[i], 16);
        const std::size_t own = OrderSharedLinesFirst(lines, c.named.size(), other, c.other.size());
        EXPECT_EQ(own, c.expectedOwn);
        for (std::size_t i = 0; i < c.expectedLines.size(); ++i)
        {
            // Each entry keeps the address it was named with.
            const auto& from = *std::find_if(c.named.begin(), c.named.end(),
                                             [&](const auto& n) { return n.first == c.expectedLines[i]; });
            EXPECT_EQ(lines[i], LineOrderAddress(from.first, from.second)) << "entry " << i;
        }
        // Entries past the named ones stay as they were.
        for (std::size_t i = c.named.size(); i < lines.size(); ++i)
            EXPECT_EQ(lines[i], before[i]) << "entry " << i;
    }
}
} // namespace
