// A label's text slots: a writer setting texts of every length while readers copy them out never lets a
// reader see a torn or mixed text, and the last text set is the one left published (run under
// ThreadSanitizer); texts of every length come back byte for byte.
#include "Vyr/Script/ScriptUI/TextSlots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vyr::ScriptUI
{
namespace
{
// Text k is one letter repeated a length that letter fixes, so any mix of two texts shows.
std::string TextNumber(int k)
{
    const char letter = static_cast<char>('a' + k % 26);
    return std::string(static_cast<std::size_t>((letter - 'a') * 39 + 1), letter);
}

bool IsWhole(const char* bytes, std::size_t length)
{
    if (length == 0)
        return false;
    const std::string expected = TextNumber(bytes[0] - 'a');
    return std::string(bytes, length) == expected;
}

TEST(TextSlotsTest, ReadersCopyingWhileTheWriterSetsNeverSeeATornTextAndTheLastOneStays)
{
    TextSlots slots(TextNumber(0));
    std::vector<std::string> texts;
    for (int k = 0; k < 26; ++k)
        texts.push_back(TextNumber(k));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back(
            [&]
            {
                TextSlots::Buffer out;
                while (!done.load(std::memory_order_acquire))
                {
                    const std::size_t length = slots.CopyTo(out);
                    torn += IsWhole(out, length) ? 0 : 1;
                    reads.fetch_add(1, std::memory_order_relaxed);
                }
            });
    // On a loaded machine the sets could all be over before a reader ran.
    while (reads.load(std::memory_order_relaxed) < 3)
        std::this_thread::yield();
    TextSlots::Buffer own;
    int mismatches = 0;
    constexpr int kSets = 20000;
    for (int i = 0; i < kSets; ++i)
    {
        slots.Set(texts[static_cast<std::size_t>(i % 26)]);
        const std::size_t length = slots.CopyLatestTo(own);
        mismatches += std::string(own, length) == texts[static_cast<std::size_t>(i % 26)] ? 0 : 1;
    }
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(mismatches, 0) << "the writer reads back what it set, published or waiting";
    EXPECT_GT(reads.load(), 0);
    // With the readers gone, the writer's next read publishes a text that waited.
    const std::size_t latest = slots.CopyLatestTo(own);
    TextSlots::Buffer shown;
    EXPECT_EQ(std::string(shown, slots.CopyTo(shown)), std::string(own, latest));
    EXPECT_EQ(std::string(own, latest), texts[(kSets - 1) % 26]);
}

TEST(TextSlotsTest, KeepsAtMostItsCapacityAndTheEmptyText)
{
    TextSlots slots;
    TextSlots::Buffer out;
    EXPECT_EQ(slots.CopyTo(out), 0u);
    slots.Set(std::string(5000, 'x'));
    EXPECT_EQ(slots.CopyTo(out), TextSlots::kMaxBytes);
    slots.Set("");
    EXPECT_EQ(slots.CopyTo(out), 0u);
}
TEST(TextSlotsTest, TextsOfEveryLengthComeBackByteForBytePublishedOrStaged)
{
    // Around each width the copy moves short texts by (the ends of a slot's first words), and past them.
    TextSlots slots;
    TextSlots::Buffer out;
    for (const std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 100u, 1023u})
    {
        std::string text(length, ' ');
        for (std::size_t i = 0; i < length; ++i)
            text[i] = static_cast<char>('A' + (i * 7 + length) % 50);
        slots.Set(text);
        ASSERT_EQ(slots.CopyTo(out), length);
        EXPECT_EQ(std::string(out, length), text) << "set, length " << length;
        // Staged over a longer text: nothing of the longer one may show past the new end.
        slots.Set(std::string(1023, '#'));
        slots.Stage(text);
        ASSERT_EQ(slots.CopyLatestTo(out), length);
        EXPECT_EQ(std::string(out, length), text) << "staged, length " << length;
        EXPECT_TRUE(slots.PublishStaged());
        ASSERT_EQ(slots.CopyTo(out), length);
        EXPECT_EQ(std::string(out, length), text) << "published, length " << length;
    }
}
} // namespace
} // namespace vyr::ScriptUI
