#pragma once

#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace vyr
{
/*  One record of filter memory per channel of a state's output bus (all-pass chains, feedback memories,
    oscillators). The element's own two states take room for every bus layout from the heap once, off the
    audio thread; a voice's clone takes its records from the voice's arena when it is prepared, which the
    element asks the voice pool to hold per voice up front (PerVoiceRecordsEffect). A copy holds no records:
    a clone copies the values only. Threads: Resize where the state is prepared; the records where it
    renders. */
template <class Record> class ChannelRecords
{
    static_assert(std::is_trivially_copyable_v<Record>, "records are copied as bytes when they grow");

  public:
    /** The largest bus layout. */
    static constexpr std::size_t kMaxChannels = 12;

    ChannelRecords() noexcept = default;
    ChannelRecords(const ChannelRecords&) noexcept {}
    ChannelRecords& operator=(const ChannelRecords&) = delete;

    /** The arena a clone's records come from (null: the heap). */
    void UseVoicePool(MemoryPool* memoryPool) noexcept { pool = memoryPool; }

    /** `wanted` records (at most kMaxChannels): those there already keep their values, new ones are `fresh`,
        surplus ones are dropped. Returns the count in use: 0 when the arena refused the memory (the voice
        then passes its signal unchanged). */
    std::size_t Resize(std::size_t wanted, const Record& fresh) noexcept
    {
        wanted = std::min(wanted, kMaxChannels);
        if (wanted > capacity && !Grow(wanted))
        {
            count = 0;
            return 0;
        }
        for (std::size_t c = count; c < wanted; ++c)
            records[c] = fresh;
        count = wanted;
        return count;
    }

    std::size_t size() const noexcept { return count; }
    Record& operator[](std::size_t c) noexcept { return records[c]; }
    const Record& operator[](std::size_t c) const noexcept { return records[c]; }
    Record* begin() noexcept { return records; }
    Record* end() noexcept { return records + count; }

    /** Each voice's share of the keygroup's per-voice memory for a bus of `channels`, with room for the
        arena's rounding. */
    static std::size_t VoiceBytes(std::int32_t channels) noexcept
    {
        const auto c = static_cast<std::size_t>(std::clamp<std::int32_t>(channels, 2, kMaxChannels));
        return c * sizeof(Record) + 64;
    }

  private:
    bool Grow(std::size_t wanted) noexcept
    {
        if (pool != nullptr)
        {
            Record* next = pool->AllocateArray<Record>(wanted);
            if (next == nullptr)
                return false;
            std::copy(records, records + count, next);
            records = next;
            capacity = wanted;
            return true;
        }
        std::unique_ptr<Record[]> next(new (std::nothrow) Record[kMaxChannels]);
        if (next == nullptr)
            return false;
        std::copy(records, records + count, next.get());
        heap = std::move(next);
        records = heap.get();
        capacity = kMaxChannels;
        return true;
    }

    Record* records = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
    MemoryPool* pool = nullptr;
    std::unique_ptr<Record[]> heap;
};

/*  An effect whose voices carve channel records from their arena: inside a keygroup the voice pool is asked
    for the records' memory per voice ahead of the first note, when the element is prepared and when it moves
    into a keygroup. Threads: as BasicProcessingElement. */
template <class Record> class PerVoiceRecordsEffect : public BasicProcessingElement
{
  public:
    using BasicProcessingElement::BasicProcessingElement;

    void PrepareSecondState() override
    {
        BasicProcessingElement::PrepareSecondState();
        ReserveVoiceMemory();
    }
    void SetParent(Element* newParent) override
    {
        BasicProcessingElement::SetParent(newParent);
        ReserveVoiceMemory();
    }

  private:
    void ReserveVoiceMemory()
    {
        voiceMemory.ReserveInKeygroupOf(*this, ChannelRecords<Record>::VoiceBytes(GetOutputNumChannels(0)));
    }

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
