/*
 * Makes a level monitor on first demand and lets the audio thread feed it without a lock. Get
 * builds the monitor under a mutex and then publishes a raw pointer. Resizing and feeding go
 * through that pointer and do nothing while it is null. The shared pointer kept beside it holds
 * the monitor, so the audio thread need not count references.
 */
#include "Vyr/Engine/Synth/MonitoringHelperLink.h"

#include "Vyr/DSP/MonitoringHelper.h"
#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/MemoryPool.h"

namespace vyr
{
namespace
{
/** The element feeds bus 0 only, which a meter may watch before the element has any output. */
std::uint32_t NumBusesOf(const ProcessingElement& element)
{
    const auto count = static_cast<std::uint32_t>(element.GetNumOutputBuses());
    return count > 0 ? count : 1;
}
} // namespace

MonitoringHelperLink::~MonitoringHelperLink()
{
    published.store(nullptr, std::memory_order_release);
}

std::shared_ptr<MonitoringHelper> MonitoringHelperLink::Get()
{
    const std::lock_guard guard(making);
    if (helper == nullptr)
    {
        helper = std::make_shared<MonitoringHelper>(*this);
        // A meter may watch before the element is prepared: its bus gets a ring once the rate is known.
        helper->SetNumBuses(NumBusesOf(owner));
        if (owner.IsPrepared())
            helper->SetCapacity(owner.GetSampleRate());
        // Published last, with release order: a thread that reads the pointer through Current also
        // sees the bus count and capacity set above.
        published.store(helper.get(), std::memory_order_release);
    }
    return helper;
}

void MonitoringHelperLink::Resize()
{
    MonitoringHelper* monitor = Current();
    if (monitor == nullptr)
        return;
    monitor->SetNumBuses(NumBusesOf(owner));
    // The bus count is set on every call, the capacity only when the rate differs from the
    // monitor's own.
    if (owner.IsPrepared() && monitor->GetSampleRate() != owner.GetSampleRate())
        monitor->SetCapacity(owner.GetSampleRate());
}

void MonitoringHelperLink::OutputChanged() noexcept
{
    if (MonitoringHelper* monitor = Current())
        monitor->DisableBus(0);
}

ChannelLayout MonitoringHelperLink::GetOutputLayout(std::uint32_t busIndex) const noexcept
{
    return owner.GetOutputLayout(busIndex);
}
void MonitoringHelperLink::Feed(MemoryPool& scratch, Bus* monitorBus, const Bus& source, const PanGainMixer& mixer,
                                std::uint32_t frames) noexcept
{
    MonitoringHelper* meters = Current();
    // Nobody watching: the monitor would drop the block anyway, so the copy is not made.
    if (meters == nullptr || monitorBus == nullptr || !meters->IsBusActive(0))
        return;
    // Gives the scratch memory back on every return below. For 2 channels and 256 frames the call
    // borrows 2 pointers and 2 x 256 floats; if the pool runs short, the meters miss this block.
    MemoryPool::ScopedPosition position(scratch);
    const auto channelCount = static_cast<std::size_t>(monitorBus->GetNumChannels());
    float** channels = scratch.AllocateArray<float*>(channelCount);
    if (channels == nullptr)
        return;
    for (std::size_t k = 0; k < channelCount; ++k)
    {
        channels[k] = scratch.AllocateArray<float>(frames);
        if (channels[k] == nullptr)
            return;
    }
    monitorBus->SetChannels(channels);
    monitorBus->Allocate(nullptr, static_cast<int>(frames));
    mixer.MixInto(source, *monitorBus, frames, scratch);
    // A silent mix goes on as a flag without sample pointers, the same form that FeedSilence uses.
    if (monitorBus->IsSilent())
        meters->Feed(0, frames, nullptr, true);
    else
        meters->Feed(0, frames, monitorBus->GetWritePointers(), false);
}

void MonitoringHelperLink::FeedSilence(std::uint32_t frames) noexcept
{
    if (MonitoringHelper* meters = Current())
        meters->Feed(0, frames, nullptr, true);
}
} // namespace vyr
