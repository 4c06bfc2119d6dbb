#pragma once

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Event.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vyr
{
/*  The events a part (or a program) could not take in while another thread held its lock, kept in arrival
    order for its next intake. They are kept as they arrived, before any filtering, so that the element
    filters every event exactly once, with the settings it has when it takes them.

    The store has a fixed size. A note-off that finds it full is still kept, as a mark of its channel and key,
    and comes back as a note-off after the stored events: however long the lock is held, a note that was
    held ends. Other events that find the store full are dropped.

    Threads: the audio thread only (the element's intake). Nothing allocates after construction. */
class PartEventParking
{
  public:
    /** Events a part keeps in full: several blocks of dense MIDI while a program loads. */
    static constexpr std::size_t kPartCapacity = 1024;
    /** A program's lock is held only for short edits (connections, layers): fewer blocks to cover. */
    static constexpr std::size_t kProgramCapacity = 256;
    /** Channels 0 to 15 and "any" (-1). */
    static constexpr std::size_t kChannelSlots = 17;
    static constexpr std::size_t kKeys = 128;

    /** Room for `capacity` events in full, taken now. Threads: the owner's construction. */
    explicit PartEventParking(std::size_t capacity);

    /** Keeps the event; false when it was dropped (the store was full and it is no note-off). */
    bool Park(const Event& event) noexcept;
    bool IsEmpty() const noexcept { return count == 0 && markedNoteOffs == 0; }
    /** Events that TakeAll writes. */
    std::size_t GetCount() const noexcept { return count + markedNoteOffs; }
    /** Writes the kept events at time 0, in arrival order, then one note-off (velocity 0, on any input port)
        for each marked channel and key; empties the store. `out` has room for GetCount() events. Returns how
        many were written. */
    std::size_t TakeAll(Event* out) noexcept;

    /** The intake of an element with a lock of its own: with the lock busy (never waited for) the events are
        parked; with the lock taken, the parked events and then the block's own are handed to `deliver`
        (const Event*, count), the element's usual intake, while the lock is held. When the render pool
        refuses room for both, the block's events are parked behind the others. */
    template <typename Deliver>
    void ReceiveUnderLock(RecursiveLock& lock, RenderContext& context, const Event* incoming,
                          std::size_t incomingCount, Deliver&& deliver)
    {
        ScopedRecursiveTryLock guard(lock);
        if (!guard.IsLocked())
        {
            for (std::size_t i = 0; i < incomingCount; ++i)
                Park(incoming[i]);
            return;
        }
        if (IsEmpty())
        {
            deliver(incoming, incomingCount);
            return;
        }
        const std::size_t total = GetCount() + incomingCount;
        Event* all = context.GetSourcePool().AllocateArray<Event>(total);
        if (all == nullptr)
        {
            for (std::size_t i = 0; i < incomingCount; ++i)
                Park(incoming[i]);
            return;
        }
        const std::size_t taken = TakeAll(all);
        if (incomingCount > 0)
            std::memcpy(static_cast<void*>(all + taken), incoming, incomingCount * sizeof(Event));
        deliver(all, taken + incomingCount);
    }

  private:
    std::vector<Event> events;
    std::size_t count = 0;
    std::bitset<kChannelSlots * kKeys> marks;
    std::size_t markedNoteOffs = 0;
};
} // namespace vyr
