#include "Vyr/DSP/MonitoringHelper.h"

#include "Vyr/DSP/VectorReductions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vyr
{
/** One monitored output bus. The buffers, layout and ring length change only under the lock or while
    nothing feeds; the write index, reader count and all-silent mark are read without it. */
struct MonitoringHelper::Bus
{
    std::unique_ptr<std::vector<std::vector<float>>> buffers;
    ChannelLayout layout = ChannelLayout::None;
    // The length of these buffers' rings, which Feed and the readers go by.
    std::uint32_t ringLength = 0;
    std::atomic<std::uint32_t> writeIndex{0};
    std::atomic<std::int32_t> readerCount{0};
    // Consecutive silent samples fed since the last audio; once the whole ring is zero, silence is skipped.
    std::uint32_t silentCount = 0;
    std::atomic<bool> allSilent{true};
};

namespace
{
// Meters look back this far: long enough to catch a low note's peaks, short enough to move at 25 frames
// per second.
constexpr float kWindowSeconds = 0.05f;

// The ring's samples are written by the audio thread while a meter reads the window behind the write index:
// both go through relaxed atomic accesses (plain moves on x86), so that a reader late by a whole ring reads
// stale levels instead of racing the writer.
void StoreSamples(float* to, const float* from, std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i)
        std::atomic_ref<float>(to[i]).store(from != nullptr ? from[i] : 0.0f, std::memory_order_relaxed);
}

/** The reduction of n ring samples, read a stack-sized piece at a time. */
float ReduceSamples(const float* samples, std::uint32_t n, bool peak) noexcept
{
    constexpr std::uint32_t kPiece = 256;
    float piece[kPiece];
    float result = 0.0f;
    for (std::uint32_t done = 0; done < n; done += kPiece)
    {
        const std::uint32_t count = std::min(kPiece, n - done);
        for (std::uint32_t i = 0; i < count; ++i)
            piece[i] =
                std::atomic_ref<float>(const_cast<float&>(samples[done + i])).load(std::memory_order_relaxed);
        result =
            peak ? std::max(result, VecMaxMagnitude(piece, count)) : result + VecSumOfSquares(piece, count);
    }
    return result;
}
} // namespace

MonitoringHelper::MonitoringHelper(const OutputLayoutProvider& ownerElement) : owner(ownerElement) {}

MonitoringHelper::~MonitoringHelper() = default;

void MonitoringHelper::SetCapacity(float newSampleRate)
{
    sampleRate = newSampleRate;
    // Also false for NaN; the cap keeps the conversion defined and the allocation bounded.
    if (newSampleRate >= 1.0f)
        capacity = static_cast<std::uint32_t>(std::min(newSampleRate, static_cast<float>(kMaxCapacity)));
    else
        capacity = 0;
    for (std::uint32_t i = 0; i < buses.size(); ++i)
        if (buses[i]->readerCount.load() != 0)
            AllocateBus(i);
}

void MonitoringHelper::SetNumBuses(std::uint32_t numBuses)
{
    buses.resize(numBuses);
    for (auto& bus : buses)
        if (bus == nullptr)
            bus = std::make_unique<Bus>();
}

void MonitoringHelper::AllocateBus(std::uint32_t busIndex)
{
    Bus& bus = *buses[busIndex];
    bus.writeIndex.exchange(0);
    bus.layout = owner.GetOutputLayout(busIndex);
    auto fresh = std::make_unique<std::vector<std::vector<float>>>(
        static_cast<std::size_t>(vyr::GetNumChannels(bus.layout)), std::vector<float>(capacity, 0.0f));
    bus.buffers.swap(fresh);
    bus.ringLength = capacity;
    bus.silentCount = capacity;
    bus.allSilent.store(true);
}

void MonitoringHelper::AcquireBus(std::uint32_t busIndex)
{
    if (busIndex >= buses.size())
        return;
    Bus& bus = *buses[busIndex];
    if (bus.readerCount.load() == 0)
    {
        const std::lock_guard guard(lock);
        AllocateBus(busIndex);
    }
    bus.readerCount.fetch_add(1);
}

void MonitoringHelper::ReleaseBus(std::uint32_t busIndex)
{
    const std::lock_guard guard(lock);
    if (busIndex >= buses.size())
        return;
    Bus& bus = *buses[busIndex];
    // After DisableBus the meter's own release finds 0: counting below would make the bus look watched
    // with buffers of its old layout.
    if (bus.readerCount.load() <= 0)
        return;
    if (bus.readerCount.fetch_sub(1) == 1)
        bus.buffers.reset();
}

void MonitoringHelper::DisableBus(std::uint32_t busIndex) noexcept
{
    if (busIndex < buses.size())
        buses[busIndex]->readerCount.store(0);
}

bool MonitoringHelper::IsBusActive(std::uint32_t busIndex) const noexcept
{
    return busIndex < buses.size() && buses[busIndex]->readerCount.load() != 0;
}

int MonitoringHelper::GetNumChannels(std::uint32_t busIndex) const noexcept
{
    return busIndex < buses.size() ? vyr::GetNumChannels(buses[busIndex]->layout) : 0;
}

bool MonitoringHelper::IsBusSilent(std::uint32_t busIndex) const noexcept
{
    return busIndex >= buses.size() || buses[busIndex]->allSilent.load();
}

std::uint32_t MonitoringHelper::GetWriteIndex(std::uint32_t busIndex) const noexcept
{
    return busIndex < buses.size() ? buses[busIndex]->writeIndex.load() : 0;
}

void MonitoringHelper::Feed(std::uint32_t busIndex, std::uint32_t numSamples, const float* const* channels,
                            bool silent) noexcept
{
    // Never wait: a meter or the preparing thread holding the lock costs this block its place in the ring.
    const std::unique_lock guard(lock, std::try_to_lock);
    if (!guard.owns_lock() || busIndex >= buses.size())
        return;
    Bus& bus = *buses[busIndex];
    const std::uint32_t ring = bus.ringLength;
    // A monitor acquired before its element was first prepared has no ring to write into yet.
    if (bus.readerCount.load() == 0 || bus.buffers == nullptr || ring == 0)
        return;

    // Without pointers there is nothing to copy: the block counts as silence.
    silent = silent || channels == nullptr;
    if (silent)
    {
        if (bus.allSilent.load())
            return;
        bus.silentCount = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::uint64_t{bus.silentCount} + numSamples, ring));
        if (bus.silentCount >= ring)
            bus.allSilent.store(true);
    }
    else
    {
        bus.silentCount = 0;
        bus.allSilent.store(false);
    }

    std::vector<std::vector<float>>& buffers = *bus.buffers;
    const std::size_t channelCount =
        std::min(buffers.size(), static_cast<std::size_t>(vyr::GetNumChannels(bus.layout)));
    std::uint32_t taken = 0;
    while (taken < numSamples)
    {
        const std::uint32_t w = bus.writeIndex.load();
        const std::uint32_t chunk = std::min(ring - w, numSamples - taken);
        for (std::size_t k = 0; k < channelCount; ++k)
        {
            StoreSamples(buffers[k].data() + w, silent ? nullptr : channels[k] + taken, chunk);
        }
        // Published after the samples, so a reader never sees the index ahead of them.
        bus.writeIndex.exchange(w + chunk == ring ? 0 : w + chunk);
        taken += chunk;
    }
}

void MonitoringHelper::ReadPeak(std::span<float> out, std::uint32_t busIndex) const noexcept
{
    Read(out, busIndex, Reduction::Peak);
}

void MonitoringHelper::ReadEnergy(std::span<float> out, std::uint32_t busIndex) const noexcept
{
    Read(out, busIndex, Reduction::Energy);
}

void MonitoringHelper::Read(std::span<float> out, std::uint32_t busIndex, Reduction reduction) const noexcept
{
    if (busIndex >= buses.size())
        return;
    const Bus& bus = *buses[busIndex];
    const std::size_t channelCount =
        std::min(out.size(), static_cast<std::size_t>(vyr::GetNumChannels(bus.layout)));
    const std::span<float> levels = out.first(channelCount);
    std::fill(levels.begin(), levels.end(), 0.0f);

    const std::uint32_t ring = bus.ringLength;
    if (bus.readerCount.load() == 0 || bus.allSilent.load() || bus.buffers == nullptr || ring == 0)
        return;
    // Truncated in single precision: 2205 samples at 44100 Hz. No rate yet (or a NaN) gives no window.
    const float windowLength = sampleRate * kWindowSeconds;
    if (!(windowLength >= 1.0f))
        return;
    const auto window = static_cast<std::uint32_t>(std::min(windowLength, static_cast<float>(ring)));

    const std::vector<std::vector<float>>& buffers = *bus.buffers;
    for (std::size_t k = 0; k < std::min(channelCount, buffers.size()); ++k)
    {
        const float* samples = buffers[k].data();
        std::uint32_t at = (bus.writeIndex.load() + (ring - window)) % ring;
        std::uint32_t left = window;
        float result = 0.0f;
        while (left > 0)
        {
            const std::uint32_t chunk = std::min(ring - at, left);
            const bool peak = reduction == Reduction::Peak;
            const float part = ReduceSamples(samples + at, chunk, peak);
            result = peak ? std::max(result, part) : result + part;
            at = at + chunk == ring ? 0 : at + chunk;
            left -= chunk;
        }
        levels[k] =
            reduction == Reduction::Peak ? result : std::sqrt(result * (1.0f / static_cast<float>(window)));
    }
}
} // namespace vyr
