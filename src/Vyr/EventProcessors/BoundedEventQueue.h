#pragma once

#include "Vyr/Utils/Event.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyr
{
/*  Events waiting for a later moment of the audio thread (a block, a beat, a bar), in arrival order, in room
    reserved at construction. When it is full a further event is dropped and counted rather than the room
    growing on the audio thread.

    Threads: one thread at a time (the audio thread); construction on any other. */
class BoundedEventQueue
{
  public:
    explicit BoundedEventQueue(std::size_t capacity) { events.reserve(capacity); }

    /** False (and counted) when the queue is full. */
    bool Push(const Event& event) noexcept
    {
        if (events.size() >= events.capacity())
        {
            ++dropped;
            return false;
        }
        events.push_back(event);
        return true;
    }

    bool IsEmpty() const noexcept { return events.empty(); }
    std::size_t Size() const noexcept { return events.size(); }
    std::size_t Capacity() const noexcept { return events.capacity(); }
    /** Events refused since construction. */
    std::uint64_t GetNumDropped() const noexcept { return dropped; }
    Event& operator[](std::size_t index) noexcept { return events[index]; }
    const Event& operator[](std::size_t index) const noexcept { return events[index]; }
    void Clear() noexcept { events.clear(); }
    /** Removes the first count events, keeping the order of the rest. */
    void RemoveFront(std::size_t count) noexcept
    {
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(count));
    }

  private:
    std::vector<Event> events;
    std::uint64_t dropped = 0;
};
} // namespace vyr
