#pragma once

#include "Vyr/Utils/Event.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyr
{
/*  A time-ordered list of events that outlives one block: a layer's notes, an arpeggiator's or a sequencer's
    generated events. Time stamps are kept absolute against a running 64-bit time base, so events queued for
    later blocks keep their place while the base moves on; callers push and read block-relative times.

    The capacity is fixed at construction: a push into a full queue is refused, so the audio thread never
    grows it. Threads: one thread at a time (the audio thread while rendering). */
class EventQueue
{
  public:
    /** Reserves room for `capacity` events. Threads: any but the audio thread. */
    explicit EventQueue(std::size_t capacity);

    /** Empties the queue and rewinds the read position; the time base stays. */
    void Clear() noexcept;

    /** Appends the event, its time stamp (samples from the current block's start) made absolute. False, and
        nothing queued, when the queue is full. */
    bool Push(const Event& event);
    /** Push of the event with `time` (samples from the current block's start) as its time stamp. */
    bool PushAt(const Event& event, std::int64_t time);

    /** Stable insertion sort of the unread events by time: events of equal time keep their order. Queues
        are short and mostly sorted already, which insertion sort handles in one pass. */
    void Sort() noexcept;

    /** True when no unread event is left or the next one lies at or after `frames` samples from the current
        block's start. */
    bool HasNoEventBefore(std::int64_t frames) const noexcept;
    /** The next unread event with its time made block-relative. Only when an unread event is left. */
    Event PeekNext() const noexcept;
    /** Moves past the next unread event. */
    void Next() noexcept;

    /** Moves the time base on by `frames` (the block just rendered). With compact, drops the read events and
        rewinds the read position. */
    void Advance(std::int64_t frames, bool compact) noexcept;

    bool HasUnread() const noexcept { return readIndex < events.size(); }
    std::size_t GetNumUnread() const noexcept { return events.size() - readIndex; }
    std::size_t GetSize() const noexcept { return events.size(); }
    std::size_t GetCapacity() const noexcept { return capacity; }
    std::size_t GetFreeRoom() const noexcept { return capacity - events.size(); }
    std::int64_t GetTimeBase() const noexcept { return timeBase; }

  private:
    std::vector<Event> events;
    std::size_t capacity;
    std::size_t readIndex = 0;
    std::int64_t timeBase = 0;
};
} // namespace vyr
