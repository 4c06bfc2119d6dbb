/*
 * Pins down how the event queue keeps time, order and room, with a fresh queue for each scenario.
 * Events go in with block-relative times, Advance moves the time base and can compact, and
 * PeekNext with Next reads them back. Keys serve as labels, so a list of keys shows the order in
 * which events come out. ReadKeys consumes what it reads, so checks that need unread events come
 * before it.
 */
#include "Vyr/Engine/Runtime/EventQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vyr::Event;
using vyr::EventQueue;

Event Note(std::int64_t time, int key)
{
    return Event(time, 144, 0, 0, key, 100);
}

/** The keys of the unread events, in read order, consuming them. */
std::vector<int> ReadKeys(EventQueue& queue)
{
    std::vector<int> keys;
    while (queue.HasUnread())
    {
        keys.push_back(queue.PeekNext().data1);
        queue.Next();
    }
    return keys;
}
} // namespace

TEST(EventQueueTest, TimesAreKeptAbsoluteAndReadBlockRelative)
{
    EventQueue queue(8);
    queue.Advance(1000, true);
    queue.Push(Note(10, 60));
    // The offset given to PushAt replaces the event's own time: 999 is dropped and the event is
    // read back at 40.
    queue.PushAt(Note(999, 61), 40);

    EXPECT_FALSE(queue.HasNoEventBefore(11));
    EXPECT_TRUE(queue.HasNoEventBefore(10)) << "an event at 10 is not before 10";
    EXPECT_EQ(queue.PeekNext().time, 10);
    queue.Next();
    EXPECT_EQ(queue.PeekNext().time, 40);

    // A block later the same event lies 32 samples earlier.
    queue.Advance(8, false);
    // Pushed at 40 with the base at 1000, the event sits at 1040; with the base at 1008 it reads
    // as 1040 - 1008 = 32.
    EXPECT_EQ(queue.PeekNext().time, 32);
    EXPECT_EQ(queue.GetTimeBase(), 1008);
}

TEST(EventQueueTest, EventsQueuedForLaterBlocksWaitForTheirBlock)
{
    EventQueue queue(8);
    queue.Push(Note(100, 60)); // lies in the second 64-sample block
    EXPECT_TRUE(queue.HasNoEventBefore(64));
    queue.Advance(64, true);
    EXPECT_FALSE(queue.HasNoEventBefore(64));
    // 100 - 64 = 36, inside the second block.
    EXPECT_EQ(queue.PeekNext().time, 36);
}

TEST(EventQueueTest, SortIsStableAndLeavesReadEventsAlone)
{
    struct Case
    {
        std::vector<std::int64_t> times;
        std::vector<int> expectedKeys; // keys are the push positions
    };
    // Equal times keep their push order. For {5, 3, 5, 1} the times sort to 1, 3, 5, 5, which
    // gives keys 3, 1, 0, 2, with key 0 ahead of key 2.
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 2}},
        {{5, 3, 5, 1}, {3, 1, 0, 2}},
        {{9, 8, 7, 6}, {3, 2, 1, 0}},
        {{1, 2, 2, 1}, {0, 3, 1, 2}},
    };
    for (const Case& c : cases)
    {
        EventQueue queue(4);
        for (std::size_t i = 0; i < c.times.size(); ++i)
            queue.Push(Note(c.times[i], static_cast<int>(i)));
        queue.Sort();
        EXPECT_EQ(ReadKeys(queue), c.expectedKeys);
    }

    // Read events keep their place even when later ones are earlier.
    EventQueue queue(4);
    // Key 0 is read before the sort, so its time of 50 plays no part in the order of the two
    // events that follow.
    queue.Push(Note(50, 0));
    queue.Next();
    queue.Push(Note(10, 1));
    queue.Push(Note(5, 2));
    queue.Sort();
    EXPECT_EQ(ReadKeys(queue), (std::vector<int>{2, 1}));
}

TEST(EventQueueTest, AFullQueueRefusesEventsInsteadOfGrowing)
{
    EventQueue queue(2);
    EXPECT_TRUE(queue.Push(Note(0, 1)));
    EXPECT_TRUE(queue.PushAt(Note(0, 2), 5));
    EXPECT_FALSE(queue.Push(Note(1, 3)));
    EXPECT_FALSE(queue.PushAt(Note(1, 4), 9));
    EXPECT_EQ(ReadKeys(queue), (std::vector<int>{1, 2}));
    // Reading and compacting makes room again.
    queue.Advance(0, true);
    // ReadKeys has read both events, so compacting frees both places.
    EXPECT_EQ(queue.GetFreeRoom(), 2u);
}

TEST(EventQueueTest, CompactingDropsReadEventsOnly)
{
    EventQueue queue(4);
    for (const Event& note : {Note(0, 1), Note(1, 2), Note(2, 3)})
        queue.Push(note);
    queue.Next();
    queue.Next();
    queue.Advance(0, false);
    // Read events still count towards the size until an Advance with true drops them.
    EXPECT_EQ(queue.GetSize(), 3u);
    queue.Advance(0, true);
    EXPECT_EQ(queue.GetSize(), 1u);
    EXPECT_EQ(ReadKeys(queue), (std::vector<int>{3}));

    queue.Clear();
    EXPECT_FALSE(queue.HasUnread());
    EXPECT_TRUE(queue.HasNoEventBefore(1 << 20));
}
