/*
 * Holds read and unread events in one vector, split by a read index, and converts between
 * block-relative and absolute times. With the base at 512, a push at 600 stores 1112; after
 * Advance(512) PeekNext gives 88.
 */
#include "Vyr/Engine/Runtime/EventQueue.h"

#include <cassert>

namespace vyr
{
EventQueue::EventQueue(std::size_t capacity) : capacity(capacity)
{
    events.reserve(capacity);
}

void EventQueue::Clear() noexcept
{
    events.clear();
    readIndex = 0;
}

bool EventQueue::Push(const Event& event)
{
    return PushAt(event, event.time);
}

bool EventQueue::PushAt(const Event& event, std::int64_t time)
{
    // Read events count too, until Clear or a compacting Advance drops them.
    if (events.size() >= capacity)
        return false;
    events.push_back(event);
    events.back().time = timeBase + time;
    return true;
}

void EventQueue::Sort() noexcept
{
    // Starts behind the first unread event, so read ones never move.
    for (std::size_t i = readIndex + 1; i < events.size(); ++i)
    {
        if (events[i - 1].time <= events[i].time)
            continue;
        const Event moving = events[i];
        std::size_t j = i;
        // The strict comparison keeps ties in order: in 5, 9, 5 the last event passes 9 and stops
        // behind the first 5.
        while (j > readIndex && events[j - 1].time > moving.time)
        {
            events[j] = events[j - 1];
            --j;
        }
        events[j] = moving;
    }
}

bool EventQueue::HasNoEventBefore(std::int64_t frames) const noexcept
{
    return !HasUnread() || events[readIndex].time >= timeBase + frames;
}

Event EventQueue::PeekNext() const noexcept
{
    assert(HasUnread());
    Event event = events[readIndex];
    event.time -= timeBase;
    return event;
}

void EventQueue::Next() noexcept
{
    if (HasUnread())
        ++readIndex;
}

void EventQueue::Advance(std::int64_t frames, bool compact) noexcept
{
    timeBase += frames;
    if (!compact || readIndex == 0)
        return;
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(readIndex));
    readIndex = 0;
}
} // namespace vyr
