#pragma once

#include "Vyr/Engine/Runtime/ProcessingElementState.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace vyr
{
/*  The state of an equaliser that runs one section per channel of one shared design: the sections, the rate
    and the dirty design. The element's own two states keep their sections on the heap; a voice's clone takes
    them from the voice's arena when it is prepared. Threads: as ProcessingElementState. */
template <class Section> class SectionBankState : public ProcessingElementState
{
  public:
    /** Channels a state filters; a bus with more passes its further channels unchanged. */
    static constexpr std::int32_t kMaxChannels = 12;

    /** Two identity sections until the first Prepare. */
    explicit SectionBankState(Element* owner) : ProcessingElementState(owner), filters(2) {}
    /** No sections, drawing on `pool`; the design dirty. */
    SectionBankState(const SectionBankState& other, MemoryPool* pool) noexcept
        : ProcessingElementState(other), filters(PoolAllocator<Section>(pool))
    {
    }

    /** One cleared section per channel of the output bus; the design dirty. */
    void Prepare(std::uint32_t maxBlockSize, float rate) override
    {
        ProcessingElementState::Prepare(maxBlockSize, rate);
        sampleRate = rate;
        try
        {
            filters.resize(static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels)));
        }
        catch (const std::bad_alloc&)
        {
            // A voice arena that cannot grow: the voice passes its sound unfiltered.
            filters.clear();
        }
        Reset();
    }

    /** Clears every section's memory; the design dirty. */
    void Reset() override
    {
        for (Section& filter : filters)
            filter.ResetState();
        designDirty = true;
    }

    /** Channels with a section, of the `busChannels` there are now. */
    std::uint32_t ChannelsToFilter(std::uint32_t busChannels) const noexcept
    {
        return static_cast<std::uint32_t>(std::min<std::size_t>(filters.size(), busChannels));
    }

    float sampleRate = 0.0f;
    std::vector<Section, PoolAllocator<Section>> filters;
    bool designDirty = true;
};
} // namespace vyr
