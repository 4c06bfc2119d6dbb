#pragma once

#include "Vyr/Utils/BoundedMpmcQueue.h"
#include "Vyr/Utils/HugePageRegion.h"
#include "Vyr/Utils/TakeAllStack.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vyr
{
/*  Equal slots carved from regions of huge pages (HugePageRegion), for many objects of one size that a render
    walks every block (voice contexts and their arenas): packed together, they take a few TLB entries instead
    of a page each.

    Taking and giving back a slot never locks, allocates or calls the system (a lock-free ring of the free
    slots, handed out in address order while none has come back); only Reserve and ReleaseIdleRegions map and
    unmap, off the audio thread. A slab of one region (16 MiB) keeps it on normal pages: that many objects
    about fit the TLB anyway, and huge pages fill whole on first touch, so that a small pool would cost whole
    2 MiB pages whatever it uses. Once a second region is needed, every region is advised for huge pages (the
    pages the first already touched are left for the system to gather). A slab made with a slot count for huge
    pages (`hugeFromSlots`) goes to them as well once Reserve is asked to hold that many slots at once (those
    out and those asked for): a pool whose objects are each walked at every block but mostly left untouched
    within (a voice's context and its arena) spends more time on TLB misses over a few hundred of them than
    the whole 2 MiB pages cost; one made with kNeverHuge stays on normal pages, and one made with 0 is on
    huge pages from its first region. Slots are zero-filled when first
    mapped, not when given back; a slot given back may come out again with its first 8 bytes zeroed. Under
    AddressSanitizer a free slot is poisoned, so that a use of it is reported.

    Threads: TryTake and Give from any thread, the audio thread included; the rest not on the audio thread. */
class HugePageSlab
{
  public:
    /** Slots of `slotSize` bytes (a multiple of 64: each starts a cache line), at most `maxSlots` mapped; on
        huge pages from `hugeFromSlots` slots held at once (by default only once a second region is needed). */
    HugePageSlab(std::size_t slotSize, std::size_t maxSlots, std::size_t hugeFromSlots = kOnlyPastOneRegion);
    /** Unmaps the regions whose slots are all back; a region with a slot still out stays mapped, so that an
        object outliving the slab stays valid. */
    ~HugePageSlab();

    HugePageSlab(const HugePageSlab&) = delete;
    HugePageSlab& operator=(const HugePageSlab&) = delete;

    /** A free slot, or null when none is mapped and free. */
    void* TryTake() noexcept;
    /** Takes back a slot TryTake handed out (its object already destroyed). */
    void Give(void* slot) noexcept;

    /** Slots held at once from which a slab stays on normal pages until it needs a second region. */
    static constexpr std::size_t kOnlyPastOneRegion = SIZE_MAX;
    /** A slab that stays on normal pages whatever it holds: for memory mostly reserved and seldom touched,
        which on normal pages costs only the pages touched. */
    static constexpr std::size_t kNeverHuge = SIZE_MAX - 1;

    /** Maps regions until `slots` slots are free at once, or the slab has mapped `maxSlots`; false when it
        stops short (the limit, or the system refused a region). With the slots out, `slots` reaching the
        slab's count for huge pages advises every region for them, the mapped ones included. */
    bool Reserve(std::size_t slots);
    /** Unmaps the regions whose slots are all free. A slot taken meanwhile keeps its region. */
    void ReleaseIdleRegions();

    std::size_t GetSlotSize() const noexcept { return slotSize; }
    std::size_t GetSlotsPerRegion() const noexcept { return slotsPerRegion; }
    std::size_t GetNumMappedSlots() const noexcept { return mappedSlots.load(); }
    /** Free slots (exact while no other thread takes or gives). */
    std::size_t GetNumFreeSlots() const noexcept { return freeSlots.load(); }
    std::size_t GetNumRegions() const;
    /** Whether the slab has advised its regions for huge pages (the system may still have declined). */
    bool IsOnHugePages() const;

  private:
    /** Puts an already counted free slot back in the ring, or on the side list when the ring refuses it. */
    void Return(void* slot) noexcept;
    /** Advises every mapped region for huge pages, once; the regions mapped from then on are mapped so. Under
        the region lock. */
    void MoveToHugePages() noexcept;

    struct Region
    {
        HugePageRegion memory;
        std::size_t slots;
    };

    const std::size_t slotSize;
    const std::size_t maxSlots;
    const std::size_t slotsPerRegion;
    const std::size_t hugeFromSlots;
    BoundedMpmcQueue<void*> freeList;
    std::atomic<std::size_t> freeSlots{0};
    std::atomic<std::size_t> mappedSlots{0};
    // Free slots the ring refused.
    TakeAllStack spilled;
    mutable std::mutex regionLock;
    std::vector<Region> regions;
    /** Under the region lock. */
    bool onHugePages = false;
};
} // namespace vyr
