#include "Vyr/Utils/HugePageSlab.h"

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace vyr
{
namespace
{
/*  Under AddressSanitizer a free slot is poisoned, all but its link word while it waits on the side list, so
    that a use of a context after its slot went back is reported as it would be on the normal heap. */
void PoisonFree(void* slot, std::size_t bytes) noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(slot, bytes);
#else
    (void)slot;
    (void)bytes;
#endif
}

void Unpoison(void* memory, std::size_t bytes) noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
#else
    (void)memory;
    (void)bytes;
#endif
}

/** Regions of about this size: few mappings, a slot of any size wastes under one slot a region, and one
    region's worth of objects on normal pages is about what the TLB covers. */
constexpr std::size_t kRegionBytes = 8 * HugePageRegion::kHugePageSize;
} // namespace

HugePageSlab::HugePageSlab(std::size_t size, std::size_t limit, std::size_t hugeFrom)
    : slotSize((std::max<std::size_t>(size, 64) + 63) & ~std::size_t{63}),
      maxSlots(std::max<std::size_t>(limit, 1)),
      slotsPerRegion(std::max<std::size_t>(kRegionBytes / slotSize, 1)),
      hugeFromSlots(hugeFrom),
      // Twice the slots the slab may map, so that a push meets a full ring only behind a stalled take (then
      // the slot waits on the side list).
      freeList(2 * maxSlots)
{
}

HugePageSlab::~HugePageSlab()
{
    ReleaseIdleRegions();
    // Those with a slot still out stay mapped.
    for (Region& region : regions)
        region.memory.Forget();
}

void* HugePageSlab::TryTake() noexcept
{
    void* slot = nullptr;
    if (!freeList.TryPop(slot))
    {
        // The ring is empty; slots a stalled take kept out of it may wait on the side list.
        slot = spilled.TakeAll();
        if (slot == nullptr)
            return nullptr;
        freeSlots.fetch_sub(1);
        // The rest goes back whole unless a slot was spilled meanwhile; then one by one (the ring, or the
        // side list again), a walk only as long as the slots given while a take stalled.
        void* rest = TakeAllStack::Unlink(slot);
        Unpoison(slot, slotSize);
        if (rest == nullptr || spilled.PutBackIfEmpty(rest))
            return slot;
        while (rest != nullptr)
        {
            void* next = TakeAllStack::Unlink(rest);
            Return(rest);
            rest = next;
        }
        return slot;
    }
    freeSlots.fetch_sub(1);
    Unpoison(slot, slotSize);
    return slot;
}

void HugePageSlab::Give(void* slot) noexcept
{
    // Counted before it is pushed, so that a take racing this give never drives the count below zero (the
    // count may read one high for a moment, which only Reserve's estimate sees).
    freeSlots.fetch_add(1);
    Return(slot);
}

void HugePageSlab::Return(void* slot) noexcept
{
    // Poisoned before another thread can take it, which unpoisons it.
    PoisonFree(slot, slotSize);
    if (freeList.TryPush(slot))
        return;
    // A take that claimed a cell and was preempted before leaving it stops every push at that cell once the
    // ring has come round to it, for as long as the thread is off the core: the slot goes on the side list,
    // linked through its first word, instead of being lost with its region.
    Unpoison(slot, sizeof(void*));
    spilled.Push(slot);
}

bool HugePageSlab::Reserve(std::size_t slots)
{
    std::lock_guard<std::mutex> hold(regionLock);
    // The free count may read one high for a moment (see Give): never more free than mapped.
    const std::size_t out = mappedSlots.load() - std::min(freeSlots.load(), mappedSlots.load());
    const bool manyHeld =
        hugeFromSlots != kOnlyPastOneRegion && hugeFromSlots != kNeverHuge && out + slots >= hugeFromSlots;
    if (manyHeld)
        MoveToHugePages();
    while (freeSlots.load() < slots)
    {
        const std::size_t count = std::min(slotsPerRegion, maxSlots - mappedSlots.load());
        if (count == 0)
            return false;
        // The first region on normal pages, until a second is needed (or many slots are held): then all on
        // huge pages.
        const bool huge = onHugePages || (!regions.empty() && hugeFromSlots != kNeverHuge);
        HugePageRegion memory(count * slotSize,
                              huge ? HugePageRegion::Pages::Huge : HugePageRegion::Pages::Normal);
        if (memory.IsEmpty())
            return false;
        if (huge)
            MoveToHugePages();
        std::byte* const start = memory.GetData();
        regions.push_back({std::move(memory), count});
        mappedSlots.fetch_add(count);
        for (std::size_t i = 0; i < count; ++i)
            Give(start + i * slotSize);
    }
    return true;
}

void HugePageSlab::ReleaseIdleRegions()
{
    std::lock_guard<std::mutex> hold(regionLock);
    if (regions.empty())
        return;
    std::vector<void*> free;
    free.reserve(mappedSlots.load());
    for (void* slot = TryTake(); slot != nullptr; slot = TryTake())
        free.push_back(slot);
    std::vector<std::size_t> freeIn(regions.size(), 0);
    for (void* slot : free)
        for (std::size_t r = 0; r < regions.size(); ++r)
            if (regions[r].memory.Contains(slot))
            {
                ++freeIn[r];
                break;
            }
    std::vector<Region> kept;
    kept.reserve(regions.size());
    for (std::size_t r = 0; r < regions.size(); ++r)
        if (freeIn[r] == regions[r].slots)
            mappedSlots.fetch_sub(regions[r].slots);
        else
            kept.push_back(std::move(regions[r]));
    for (void* slot : free)
        if (std::any_of(kept.begin(), kept.end(),
                        [slot](const Region& region) { return region.memory.Contains(slot); }))
            Give(slot);
    regions = std::move(kept);
    // A slab emptied starts over on normal pages, until it holds many slots again.
    if (regions.empty())
        onHugePages = false;
}

void HugePageSlab::MoveToHugePages() noexcept
{
    if (onHugePages)
        return;
    for (Region& region : regions)
        region.memory.Advise(0, region.memory.GetSize(), HugePageRegion::Pages::Huge);
    onHugePages = true;
}

bool HugePageSlab::IsOnHugePages() const
{
    std::lock_guard<std::mutex> hold(regionLock);
    return onHugePages;
}

std::size_t HugePageSlab::GetNumRegions() const
{
    std::lock_guard<std::mutex> hold(regionLock);
    return regions.size();
}
} // namespace vyr
