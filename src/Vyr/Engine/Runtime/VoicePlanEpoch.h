#pragma once

// A process-wide count of the edits a voice source's plan for its voices may depend on, outside the
// modulation routing and the send levels (which keep counts of their own): a synth element's mute, solo,
// activation, tuning or parent, an output bus set or taken off, an oscillator added or let go, an aux effect
// added or removed, a keygroup's FX-post-gain switch. A source may keep what it planned while the count stands,
// instead of reading its own and its parents' settings again at every voice pass.

#include <atomic>
#include <cstdint>

namespace vyr
{
namespace detail
{
inline std::atomic<std::uint32_t> voicePlanEpoch{1};
} // namespace detail

/** The current count. Threads: any (the audio thread reads it at every voice pass). */
inline std::uint32_t VoicePlanEpoch() noexcept
{
    return detail::voicePlanEpoch.load(std::memory_order_acquire);
}

/** Moves the count on. Threads: any; a writer moves it after the change it follows. */
inline void MoveVoicePlanEpoch() noexcept
{
    detail::voicePlanEpoch.fetch_add(1, std::memory_order_acq_rel);
}
} // namespace vyr
