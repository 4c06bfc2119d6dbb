#include "Vyr/Utils/HugePageHeap.h"

#include "Vyr/Utils/TlsfAllocator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vyr
{
/** Defined only by the tests' allocation counter, which counts a block handed out on a thread it watches as
    an allocation (a render that makes an element or a bus allocates as surely as one that calls new);
    elsewhere it stays undefined and is never called. */
[[gnu::weak]] void CountElementHeapAllocation(std::size_t bytes) noexcept;

namespace
{
constexpr std::size_t kElementHeapBytes = std::size_t{64} << 20;
/** Room at the region's start for the pool's control record (a few KiB). */
constexpr std::size_t kRecordRoom = std::size_t{16} << 10;
/** What every pool block starts on. */
constexpr std::size_t kPlainAlignment = 16;

/** Where the pool being laid out takes its record and its one region from: the heap's own region. Any later
    request (a further region) is refused, so the pool stays within it. */
thread_local std::byte* handOut = nullptr;
thread_local std::size_t handOutLeft = 0;

void* AcquireFromRegion(std::size_t bytes)
{
    const std::size_t rounded = (bytes + 63) & ~std::size_t{63};
    if (handOut == nullptr || rounded > handOutLeft)
        return nullptr;
    void* memory = handOut;
    handOut += rounded;
    handOutLeft -= rounded;
    return memory;
}

// The region is the heap's to unmap.
void ReleaseToRegion(void*) {}
} // namespace

HugePageHeap::HugePageHeap(std::size_t bytes) noexcept : region(bytes, HugePageRegion::Pages::Huge)
{
    const std::size_t size = region.GetSize();
    if (region.IsEmpty() || size < 2 * HugePageRegion::kHugePageSize)
        return;
    region.Advise(size - HugePageRegion::kHugePageSize, HugePageRegion::kHugePageSize,
                  HugePageRegion::Pages::Normal);
    const std::size_t poolBytes = std::min(size - kRecordRoom, kTlsfMaxRegionSize);
    handOut = region.GetData();
    handOutLeft = size;
    // A further region is never given: a growth size that no request fits keeps the pool from asking.
    pool = TlsfCreatePool(AcquireFromRegion, ReleaseToRegion, poolBytes, poolBytes, kTlsfMinRegionSize);
    handOut = nullptr;
    handOutLeft = 0;
    TlsfSetQuiet(pool, true);
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker scans the heap, stacks and globals, not our own mappings: the objects here are what
    // holds much of the normal heap, which it would otherwise report as lost.
    __lsan_register_root_region(region.GetData(), size);
#endif
}

HugePageHeap::~HugePageHeap()
{
    std::lock_guard<std::mutex> guard(lock);
    TakeBackDeferred();
    if (blocksOut.load() != 0)
    {
        region.Forget();
        return;
    }
#if defined(__SANITIZE_ADDRESS__)
    if (pool != nullptr)
        __lsan_unregister_root_region(region.GetData(), region.GetSize());
#endif
}

HugePageHeap& HugePageHeap::ForElements() noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    // Empty under AddressSanitizer: in one region its blocks would be neither poisoned when freed nor reported
    // when leaked, and the region, a root for the leak checker, would hold up what they own. On the normal
    // heap the sanitizer sees the elements' leaks, overflows and uses after free.
    constexpr std::size_t bytes = 0;
#else
    constexpr std::size_t bytes = kElementHeapBytes;
#endif
    // In static storage rather than on the normal heap: never destroyed, so a module unloaded (a host closing
    // the plug-in) leaves no block that nothing points to. Its region stays mapped, as before.
    alignas(HugePageHeap) static std::byte storage[sizeof(HugePageHeap)];
    static HugePageHeap* const heap = new (storage) HugePageHeap(bytes);
    return *heap;
}

void* HugePageHeap::Allocate(std::size_t bytes, bool wait) noexcept
{
    if (pool == nullptr)
        return nullptr;
    std::unique_lock<std::mutex> guard(lock, std::defer_lock);
    if (wait)
        guard.lock();
    else if (!guard.try_lock())
        return nullptr;
    TakeBackDeferred();
    void* memory = TlsfMalloc(bytes, pool);
    if (memory == nullptr)
        return nullptr;
    blocksOut.fetch_add(1, std::memory_order_relaxed);
    if (&CountElementHeapAllocation != nullptr)
        CountElementHeapAllocation(bytes);
    return memory;
}

bool HugePageHeap::Free(void* memory) noexcept
{
    if (memory == nullptr || !Owns(memory))
        return false;
    blocksOut.fetch_sub(1, std::memory_order_relaxed);
    if (lock.try_lock())
    {
        TakeBackDeferred();
        TlsfFree(memory, pool);
        lock.unlock();
        return true;
    }
    // The lock is busy: the block waits, linked through its own first bytes, for whoever takes the lock next.
    deferred.Push(memory);
    return true;
}

void* HugePageHeap::TryAllocateAligned(std::size_t bytes, std::size_t alignment, bool wait) noexcept
{
    if (alignment <= kPlainAlignment)
        return Allocate(bytes, wait);
    // Room for the pool block's address before the aligned start, and for the start's move to the boundary.
    auto* block = static_cast<std::byte*>(Allocate(bytes + alignment + sizeof(void*), wait));
    if (block == nullptr)
        return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
    auto* aligned = reinterpret_cast<std::byte*>((at + alignment - 1) & ~(std::uintptr_t{alignment} - 1));
    std::memcpy(aligned - sizeof(void*), &block, sizeof(void*));
    return aligned;
}

bool HugePageHeap::FreeAligned(void* memory, std::size_t alignment) noexcept
{
    if (alignment <= kPlainAlignment)
        return Free(memory);
    if (memory == nullptr || !Owns(memory))
        return false;
    void* block = nullptr;
    std::memcpy(&block, static_cast<std::byte*>(memory) - sizeof(void*), sizeof(void*));
    return Free(block);
}

void HugePageHeap::TakeBackDeferred() noexcept
{
    for (void* block = deferred.TakeAll(); block != nullptr;)
    {
        void* next = TakeAllStack::Unlink(block);
        TlsfFree(block, pool);
        block = next;
    }
}
} // namespace vyr
