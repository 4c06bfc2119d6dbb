#pragma once

#include "Vyr/DSP/IIRFilter.h"
#include "Vyr/Utils/MemoryPool.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyr
{
/*  The vinyl simulator's six double-precision sections per channel (wear low-pass, high-pass, low-pass,
    high-pass, then the era's low-pass and high-pass). The element's own states build theirs on the heap at
    Prepare, off the audio thread; a voice's clone builds them in the voice's arena when it is prepared (at
    voice start, on the audio thread), and its filters own nothing that needs freeing: every buffer comes from
    that arena. A copy holds no filters. Redesigns go through InitState, which allocates nothing.
    Threads: Build where the state is prepared; the filters where it renders. */
class VinylFilterBank
{
  public:
    using Filter = mathOptim::IIRFilter<double>;
    static constexpr std::size_t kPerChannel = 6;
    static constexpr std::size_t kWearLowPass1 = 0;
    static constexpr std::size_t kWearHighPass1 = 1;
    static constexpr std::size_t kWearLowPass2 = 2;
    static constexpr std::size_t kWearHighPass2 = 3;
    static constexpr std::size_t kYearLowPass = 4;
    static constexpr std::size_t kYearHighPass = 5;
    static constexpr std::size_t kMaxChannels = 12;

    VinylFilterBank() = default;
    VinylFilterBank(const VinylFilterBank&) noexcept {}
    VinylFilterBank& operator=(const VinylFilterBank&) = delete;

    /** The arena a voice's filters come from (null: the heap). */
    void UseVoicePool(MemoryPool* memoryPool) noexcept { pool = memoryPool; }
    /** Identity filters for `wanted` channels (at most kMaxChannels). Returns the channels built: 0 when the
        arena refused the memory (the voice then passes its program signal unfiltered). */
    std::size_t Build(std::size_t wanted);
    std::size_t Channels() const noexcept { return channels; }
    Filter& At(std::size_t channel, std::size_t stage) noexcept
    {
        return filters[channel * kPerChannel + stage];
    }
    /** Every filter's history cleared. */
    void ClearAll() noexcept;

    /** Each voice's share of the keygroup's per-voice memory for a bus of `channels`. */
    static std::size_t VoiceBytes(std::int32_t channels) noexcept;

  private:
    std::vector<Filter> heap;
    Filter* filters = nullptr;
    std::size_t channels = 0;
    MemoryPool* pool = nullptr;
};
} // namespace vyr
