#pragma once

// Sleeping on a 32-bit atomic word and waking its sleeper, straight through the kernel's futex: a waker never
// takes a lock and never blocks, so the audio thread may wake a worker. The standard library's atomic wait
// may miss a notify that races with its spinning, and it has no timeout.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>

namespace vyr
{
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

/** Sleeps while `word` holds `expected`, until a wake, the relative timeout (null: none) or a signal; returns
    at once when the word holds another value. Callers look again at what they wait for. */
inline void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* timeout) noexcept
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

/** Wakes one sleeper on `word`. Change the word first, so that a sleeper about to sleep sees the change. */
inline void FutexWake(std::atomic<std::uint32_t>& word) noexcept
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
} // namespace vyr
