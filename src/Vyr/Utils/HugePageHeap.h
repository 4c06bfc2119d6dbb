#pragma once

#include "Vyr/Utils/HugePageRegion.h"
#include "Vyr/Utils/TakeAllStack.h"

#include <atomic>
#include <cstddef>
#include <mutex>

namespace vyr
{
struct TlsfPool;

/*  A heap on huge pages for the long-lived objects a render reads for every voice and block: the elements of
    the keygroups and their heap states (the sample player, the gain holder, their prototype and live
    states). On the normal heap the objects of many keygroups lie on as many 4 KiB pages, each a TLB entry
    the render walks every block; carved from one region of huge pages (HugePageRegion) they take a few.

    One region of a fixed size holds a two-level segregated-fit pool (TlsfAllocator), record and all, so the
    heap never grows past it: TryAllocate gives null when the region was refused or is full, and the caller
    then takes the normal heap. Allocation takes a lock, so it is for the threads that make objects, never the
    audio thread. Free never waits, from any thread: it gives the block back at once when the lock is free,
    and otherwise leaves it on a lock-free list that the next allocation or free takes back.

    The region's last 2 MiB stay on normal pages: the pool marks its end there, and that mark alone would
    otherwise fill a whole huge page. Threads: TryAllocate not on the audio thread; Free and Owns any. */
class HugePageHeap
{
  public:
    /** Maps a region of `bytes` (rounded up to whole huge pages) and lays the pool out in it; the heap gives
        nothing when the system refuses the region. */
    explicit HugePageHeap(std::size_t bytes) noexcept;
    /** Unmaps the region when every block is back; otherwise leaves it mapped for the blocks still out. */
    ~HugePageHeap();

    HugePageHeap(const HugePageHeap&) = delete;
    HugePageHeap& operator=(const HugePageHeap&) = delete;

    /** The process's heap for elements and their heap states (64 MiB of address space, touched as used).
        Made on first use and never destroyed: objects may be freed during static destruction. Empty (every
        request refused) under AddressSanitizer, which checks only the normal heap's blocks. */
    static HugePageHeap& ForElements() noexcept;

    /** A block of at least `bytes`, 16-byte aligned, or null (no region, or not room enough). */
    void* TryAllocate(std::size_t bytes) noexcept { return Allocate(bytes, true); }
    /** The same, or null at once while another thread holds the heap's lock: for blocks a render may take on
        the audio thread (a pool past its reserve), which then takes the normal heap rather than wait. */
    void* TryAllocateWithoutWaiting(std::size_t bytes) noexcept { return Allocate(bytes, false); }
    /** Gives back a block TryAllocate handed out: false, with nothing done, for memory not from this heap
        (the caller frees it where it came from). Never waits. */
    bool Free(void* memory) noexcept;
    /** The same for a block on a wider alignment (a power of two): the pool's block holds it on that
        boundary, with the pool block's own address just before it. Up to 16 it is a plain block, so
        FreeAligned takes the alignment it was asked with. With `wait` false, null while the lock is held
        elsewhere (as TryAllocateWithoutWaiting). */
    void* TryAllocateAligned(std::size_t bytes, std::size_t alignment, bool wait = true) noexcept;
    bool FreeAligned(void* memory, std::size_t alignment) noexcept;
    bool Owns(const void* memory) const noexcept { return region.Contains(memory); }

    /** Blocks handed out and not yet freed (those waiting on the lock-free list count as freed). */
    std::size_t GetNumBlocksOut() const noexcept { return blocksOut.load(std::memory_order_relaxed); }
    std::size_t GetCapacity() const noexcept { return region.GetSize(); }

  private:
    /** TryAllocate, or when `wait` is false its form that gives null while the lock is held elsewhere. */
    void* Allocate(std::size_t bytes, bool wait) noexcept;
    /** The blocks left on the list into the pool. Under the lock. */
    void TakeBackDeferred() noexcept;

    HugePageRegion region;
    TlsfPool* pool = nullptr;
    std::mutex lock;
    TakeAllStack deferred;
    std::atomic<std::size_t> blocksOut{0};
};
} // namespace vyr
