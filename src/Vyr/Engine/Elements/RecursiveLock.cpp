#include "Vyr/Engine/Elements/RecursiveLock.h"

#include "Vyr/Utils/FutexWord.h"

#include <ctime>

namespace vyr
{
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
        const timespec timeout{0, kSleepNanoseconds};
        seen = word.exchange(kHeldWithSleepers, std::memory_order_acquire);
        while (seen != kFree)
        {
            FutexWait(word, kHeldWithSleepers, &timeout);
            seen = word.exchange(kHeldWithSleepers, std::memory_order_acquire);
        }
    }
    owner.store(self, std::memory_order_relaxed);
    depth = 1;
}

void RecursiveLock::WakeOne() noexcept
{
    FutexWake(word);
}

bool RecursiveLock::IsHeldByCurrentThread() const noexcept
{
    return owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}
} // namespace vyr
