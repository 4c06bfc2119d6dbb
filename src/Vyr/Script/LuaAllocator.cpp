/*
 * Feeds a TLSF pool with regions and keeps the thread running the script apart from the system
 * allocator by passing regions through two arrays of atomic slots. Reallocate marks its allocator
 * as the active one of the thread, so the static region callbacks can find the ceiling, the byte
 * count and the slots. In realtime mode those callbacks take regions from the slots and put them
 * back, while Replenish refills and empties the slots from another thread.
 */
#include "Vyr/Script/LuaAllocator.h"

#include "Vyr/Script/LuaManager.h"

#include <cstdlib>

namespace vyr
{
namespace
{
/** The allocator whose pool is being called on this thread: the region callbacks of the pool core carry no
    user data. */
thread_local LuaAllocator* activeAllocator = nullptr;

// Puts back the previous allocator instead of null, so nested calls on one thread unwind
// correctly.
class ActiveScope
{
  public:
    explicit ActiveScope(LuaAllocator* allocator) : previous(activeAllocator) { activeAllocator = allocator; }
    ~ActiveScope() { activeAllocator = previous; }

  private:
    LuaAllocator* previous;
};
} // namespace

LuaAllocator::LuaAllocator(std::size_t size, std::size_t ceilingBytes, LuaManager* manager)
    : TlsfAllocator(size, &LuaAllocator::AcquireRegion, &LuaAllocator::ReleaseRegion),
      ceiling(ceilingBytes), owner(manager)
{
    // Stored here because the first region is acquired inside the base constructor, before this
    // member exists.
    if (IsValid())
        regionBytes.store(size, std::memory_order_relaxed);
    Replenish();
}

LuaAllocator::~LuaAllocator()
{
    for (auto& slot : spares)
        std::free(slot.exchange(nullptr));
    for (auto& slot : parked)
        std::free(slot.exchange(nullptr));
}

void* LuaAllocator::Reallocate(void* block, std::size_t oldSize, std::size_t newSize)
{
    ActiveScope scope(this);
    void* result = TlsfAllocator::Reallocate(block, oldSize, newSize);
    // A null result for size 0 is a completed free, not a shortage.
    if (newSize != 0 && result == nullptr && owner != nullptr)
        owner->ReportOutOfMemory();
    return result;
}

void* LuaAllocator::LuaAllocFunction(void* allocator, void* block, std::size_t oldSize, std::size_t newSize)
{
    return static_cast<LuaAllocator*>(allocator)->Reallocate(block, oldSize, newSize);
}

void LuaAllocator::Replenish()
{
    for (auto& slot : parked)
        std::free(slot.exchange(nullptr, std::memory_order_acq_rel));
    for (auto& slot : spares)
        if (slot.load(std::memory_order_acquire) == nullptr)
        {
            void* region = std::malloc(GetRegionSize());
            void* expected = nullptr;
            // Park may have filled the slot while malloc ran; the exchange then fails and the new
            // region is surplus.
            if (region != nullptr && !slot.compare_exchange_strong(expected, region, std::memory_order_acq_rel))
                std::free(region);
        }
}

void* LuaAllocator::TakeSpare() noexcept
{
    for (auto& slot : spares)
        if (void* region = slot.exchange(nullptr, std::memory_order_acq_rel))
            return region;
    return nullptr;
}

bool LuaAllocator::Park(void* region) noexcept
{
    // Spare slots come first, so the region can serve the next request without waiting for
    // Replenish.
    for (auto& slot : spares)
    {
        void* expected = nullptr;
        if (slot.compare_exchange_strong(expected, region, std::memory_order_acq_rel))
            return true;
    }
    for (auto& slot : parked)
    {
        void* expected = nullptr;
        if (slot.compare_exchange_strong(expected, region, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

void* LuaAllocator::AcquireRegion(std::size_t bytes)
{
    LuaAllocator* self = activeAllocator;
    if (self == nullptr)
        return std::malloc(bytes); // the first region, made by the constructor
    // With a 4 MiB ceiling and 1 MiB regions the fourth region passes (4 > 4 is false) and the
    // fifth is refused.
    if (self->regionBytes.load(std::memory_order_relaxed) + bytes > self->ceiling)
        return nullptr;
    void* region = self->realtimeMode ? self->TakeSpare() : std::malloc(bytes);
    if (region != nullptr)
        self->regionBytes.fetch_add(bytes, std::memory_order_relaxed);
    return region;
}

void LuaAllocator::ReleaseRegion(void* region)
{
    LuaAllocator* self = activeAllocator;
    if (self != nullptr)
    {
        // The callback gets no size, so the count relies on each region being GetRegionSize()
        // bytes long.
        self->regionBytes.fetch_sub(self->GetRegionSize(), std::memory_order_relaxed);
        if (self->realtimeMode && self->Park(region))
            return;
    }
    std::free(region);
}
} // namespace vyr
