#pragma once

// A process-wide count of the changes that may move which state a voice's modulation finds for an element:
// a connection filed or taken off its holder, a source bound or let go, an element entering or leaving the
// voices, a voice's states released; and of the changes of a connection's routing a value at rest depends
// on: its mapper and its inversion. A reader that keeps the states it found may use them while the count
// stands, instead of looking them up in the voice again every block, and take that routing as it found it.
//
// Beside it, a process-wide count of everything outside a voice that may move a value held at rest: the
// routing count's changes, every parameter change raised or queued, an edit a source takes in without one
// (its points), a change of the host's tempo. A voice's own events move the voice's count (VoiceContext).

#include <atomic>
#include <cstdint>

namespace vyr
{
namespace detail
{
inline std::atomic<std::uint32_t> modulationRoutingEpoch{1};
inline std::atomic<std::uint32_t> modulationHoldEpoch{1};
} // namespace detail

/** The current count. Threads: any (the audio thread reads it per voice and block). */
inline std::uint32_t ModulationRoutingEpoch() noexcept
{
    return detail::modulationRoutingEpoch.load(std::memory_order_acquire);
}

/** The count of changes a value held at rest may depend on. Threads: any (the audio thread reads it per
    voice and block). */
inline std::uint32_t ModulationHoldEpoch() noexcept
{
    return detail::modulationHoldEpoch.load(std::memory_order_acquire);
}

/** Moves the hold count on: every value held at rest is checked in full at its next block. Moving it too
    often only costs those checks. Threads: any; a writer moves it after the change it follows. */
inline void MoveModulationHoldEpoch() noexcept
{
    detail::modulationHoldEpoch.fetch_add(1, std::memory_order_release);
}

/** Moves the count on: every kept state is looked up again (and every held value checked in full). Threads:
    any; the changes it follows happen while the audio thread does not render the elements concerned. */
inline void MoveModulationRoutingEpoch() noexcept
{
    detail::modulationRoutingEpoch.fetch_add(1, std::memory_order_acq_rel);
    MoveModulationHoldEpoch();
}
} // namespace vyr
