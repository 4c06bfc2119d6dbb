#include "Vyr/Engine/Elements/RecursiveLock.h"

#include <cassert>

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
    mutex.lock();
    owner.store(self, std::memory_order_relaxed);
    depth = 1;
}

bool RecursiveLock::TryLock() noexcept
{
    const auto self = std::this_thread::get_id();
    if (owner.load(std::memory_order_relaxed) == self)
    {
        ++depth;
        return true;
    }
    // try_lock never waits; a rare spurious failure only makes the caller skip one block.
    if (!mutex.try_lock())
        return false;
    owner.store(self, std::memory_order_relaxed);
    depth = 1;
    return true;
}

void RecursiveLock::Unlock() noexcept
{
    assert(IsHeldByCurrentThread() && depth > 0);
    if (--depth != 0)
        return;
    owner.store(std::thread::id{}, std::memory_order_relaxed);
    mutex.unlock();
}

bool RecursiveLock::IsHeldByCurrentThread() const noexcept
{
    return owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}
} // namespace vyr
