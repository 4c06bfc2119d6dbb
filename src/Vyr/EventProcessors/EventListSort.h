#pragma once

#include "Vyr/Engine/Runtime/RenderContextEventList.h"

#include <cstdint>

namespace vyr
{
/** Stable insertion sort by time stamp (compared unsigned): events with equal times keep their order. The
    lists of a block are short and mostly sorted, and std::stable_sort would take a buffer from the heap.
    Threads: the list's user (the audio thread); allocates nothing. */
inline void SortEventsByTime(EventList& events) noexcept
{
    for (std::size_t i = 1; i < events.size(); ++i)
    {
        const auto time = static_cast<std::uint64_t>(events[i].time);
        if (static_cast<std::uint64_t>(events[i - 1].time) <= time)
            continue;
        const Event moving = events[i];
        std::size_t j = i;
        while (j > 0 && static_cast<std::uint64_t>(events[j - 1].time) > time)
        {
            events[j] = events[j - 1];
            --j;
        }
        events[j] = moving;
    }
}
} // namespace vyr
