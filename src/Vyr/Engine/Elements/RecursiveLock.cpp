#include "Vyr/Engine/Elements/RecursiveLock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

namespace vyr
{
namespace
{
// The word's address as the kernel's futex calls take it (private: the lock never lies in shared memory).
void SleepWhileEqual(std::atomic<std::uint32_t>& word, std::uint32_t value, long nanoseconds) noexcept
{
    const timespec timeout{0, nanoseconds};
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, &timeout, nullptr, 0);
}

void WakeOneSleeper(std::atomic<std::uint32_t>& word) noexcept
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
} // namespace

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

void RecursiveLock::Lock()
{
    const auto self = std::this_thread::get_id();
    if (owner.load(std::memory_order_relaxed) == self)
    {
        ++depth;
        return;
    }
    std::uint32_t seen = kFree;
    if (!word.compare_exchange_strong(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
    {
        // Marks the word as slept on before each sleep, so the holder's release wakes someone; whoever takes
        // it after a sleep keeps the mark, as other sleepers may remain.
        seen = word.exchange(kHeldWithSleepers, std::memory_order_acquire);
        while (seen != kFree)
        {
            SleepWhileEqual(word, kHeldWithSleepers, kSleepNanoseconds);
            seen = word.exchange(kHeldWithSleepers, std::memory_order_acquire);
        }
    }
    owner.store(self, std::memory_order_relaxed);
    depth = 1;
}

void RecursiveLock::WakeOne() noexcept
{
    WakeOneSleeper(word);
}

bool RecursiveLock::IsHeldByCurrentThread() const noexcept
{
    return owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}
} // namespace vyr
