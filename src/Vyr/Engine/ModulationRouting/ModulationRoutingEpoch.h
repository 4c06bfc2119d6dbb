#pragma once

// A process-wide count of the changes that may move which state a voice's modulation finds for an element:
// a connection filed or taken off its holder, a source bound or let go, an element entering or leaving the
// voices, a voice's states released; and of the changes of a connection's routing a value at rest depends
// on: its mapper and its inversion. A reader that keeps the states it found may use them while the count
// stands, instead of looking them up in the voice again every block, and take that routing as it found it.

#include <atomic>
#include <cstdint>

namespace vyr
{
namespace detail
{
inline std::atomic<std::uint32_t> modulationRoutingEpoch{1};
} // namespace detail

/** The current count. Threads: any (the audio thread reads it per voice and block). */
inline std::uint32_t ModulationRoutingEpoch() noexcept
{
    return detail::modulationRoutingEpoch.load(std::memory_order_acquire);
}

/** Moves the count on: every kept state is looked up again. Threads: any; the changes it follows happen
    while the audio thread does not render the elements concerned. */
inline void MoveModulationRoutingEpoch() noexcept
{
    detail::modulationRoutingEpoch.fetch_add(1, std::memory_order_acq_rel);
}
} // namespace vyr
