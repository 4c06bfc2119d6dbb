#include "Vyr/Effects/Colour/VinylFilterBank.h"

#include <algorithm>
#include <new>

namespace vyr
{
namespace
{
/** Taps (6), normalised coefficients (5) and history (2) of one section, each rounded up by the arena. */
constexpr std::size_t kSectionBytes = 6 * 8 + 5 * 8 + 2 * 8 + 3 * 16;
} // namespace

std::size_t VinylFilterBank::Build(std::size_t wanted)
{
    wanted = std::min(wanted, kMaxChannels);
    const std::size_t count = wanted * kPerChannel;
    channels = 0;
    filters = nullptr;
    if (pool == nullptr)
    {
        heap.clear();
        heap.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            heap.emplace_back(2u, nullptr, 1u);
        filters = heap.data();
        channels = wanted;
        return channels;
    }
    void* memory = pool->AllocateAligned(count * sizeof(Filter), alignof(Filter));
    if (memory == nullptr)
        return 0;
    auto* built = static_cast<Filter*>(memory);
    try
    {
        // The arena's filters are never destroyed: their buffers are the arena's, given back with it.
        for (std::size_t i = 0; i < count; ++i)
            new (built + i) Filter(2u, nullptr, 1u, pool);
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
    filters = built;
    channels = wanted;
    return channels;
}

void VinylFilterBank::ClearAll() noexcept
{
    for (std::size_t i = 0; i < channels * kPerChannel; ++i)
        filters[i].ClearDelayLine();
}

std::size_t VinylFilterBank::VoiceBytes(std::int32_t busChannels) noexcept
{
    const auto c = static_cast<std::size_t>(std::clamp<std::int32_t>(busChannels, 2, kMaxChannels));
    return c * kPerChannel * (sizeof(Filter) + kSectionBytes) + 64;
}
} // namespace vyr
