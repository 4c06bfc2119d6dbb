#include "Vyr/Utils/HugePageSlab.h"

#include <algorithm>

namespace vyr
{
namespace
{
/** Regions of about this size: few mappings, a slot of any size wastes under one slot a region, and one
    region's worth of objects on normal pages is about what the TLB covers. */
constexpr std::size_t kRegionBytes = 8 * HugePageRegion::kHugePageSize;
} // namespace

HugePageSlab::HugePageSlab(std::size_t size, std::size_t limit)
    : slotSize((std::max<std::size_t>(size, 64) + 63) & ~std::size_t{63}),
      maxSlots(std::max<std::size_t>(limit, 1)),
      slotsPerRegion(std::max<std::size_t>(kRegionBytes / slotSize, 1)),
      // Twice the slots the slab may map: a ring filled to its capacity refuses a push into the cell a
      // concurrent take is still leaving, and that slot would be lost.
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
        return nullptr;
    freeSlots.fetch_sub(1);
    return slot;
}

void HugePageSlab::Give(void* slot) noexcept
{
    // Counted before it is pushed, so that a take racing this give never drives the count below zero (the
    // count may read one high for a moment, which only Reserve's estimate sees). The ring has room for twice
    // the slots mapped; a push still refused can only meet a take that has claimed the cell and not yet left
    // it, a few instructions, so it is tried again.
    freeSlots.fetch_add(1);
    for (int attempt = 0; attempt < 1024; ++attempt)
        if (freeList.TryPush(slot))
            return;
    // A taker preempted inside its take for all that while: the slot stays out, and its region mapped.
    freeSlots.fetch_sub(1);
}

bool HugePageSlab::Reserve(std::size_t slots)
{
    std::lock_guard<std::mutex> hold(regionLock);
    while (freeSlots.load() < slots)
    {
        const std::size_t count = std::min(slotsPerRegion, maxSlots - mappedSlots.load());
        if (count == 0)
            return false;
        // The first region on normal pages, until a second is needed: then all on huge pages.
        const bool huge = !regions.empty();
        HugePageRegion memory(count * slotSize,
                              huge ? HugePageRegion::Pages::Huge : HugePageRegion::Pages::Normal);
        if (memory.IsEmpty())
            return false;
        if (huge && regions.size() == 1)
            regions.front().memory.Advise(0, regions.front().memory.GetSize(), HugePageRegion::Pages::Huge);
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
}

std::size_t HugePageSlab::GetNumRegions() const
{
    std::lock_guard<std::mutex> hold(regionLock);
    return regions.size();
}
} // namespace vyr
