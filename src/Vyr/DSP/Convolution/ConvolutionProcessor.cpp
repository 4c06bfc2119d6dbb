#include "Vyr/DSP/Convolution/ConvolutionProcessor.h"

#include "Vyr/DSP/Vector/Vector.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** Responses from this length on take the growing plan. */
constexpr std::uint32_t kGrowingPlanFrom = 32768;
/** Wet buffers hold at least this, so that small host blocks convolve in one call. */
constexpr std::uint32_t kProcessorMinCapacity = 256;
} // namespace

std::uint32_t ConvolutionHeadOrder(std::uint32_t length) noexcept
{
    return length < 2048 ? 6 : (length < 8192 ? 7 : 8);
}

std::unique_ptr<ConvolutionEngine> CreateConvolutionEngine(const ImpulseSet& set, std::uint32_t channels,
                                                           std::uint32_t blockSize)
{
    if (set.count == 0 || set.channels == nullptr || set.length == 0 || channels == 0)
        return nullptr;
    std::vector<const float*> irs(channels);
    for (std::uint32_t c = 0; c < channels; ++c)
        irs[c] = set.channels[c % set.count];
    if (set.length < kGrowingPlanFrom)
        return CreateFirFromBuffers(channels, set.length, irs.data(), ConvolutionHeadOrder(set.length), 11, false);
    const double log2Block = blockSize > 0 ? std::floor(std::log2(static_cast<double>(blockSize)) + 0.5) : 0.0;
    const std::uint32_t threadOrder = log2Block >= 12.0 ? 12 : 11;
    return CreateGrowingFirFromBuffers(channels, set.length, irs.data(), 8, 15, threadOrder, 0, true, false);
}

ConvolutionProcessor::ConvolutionProcessor(std::uint32_t channelCount) : channels(std::max<std::uint32_t>(channelCount, 1))
{
}

ConvolutionProcessor::~ConvolutionProcessor()
{
    Collect();
    delete incoming.exchange(nullptr);
    delete pending;
    delete current;
}

void ConvolutionProcessor::SetSampleRate(float rate, std::uint32_t maxBlockSize)
{
    sampleRate = rate;
    blockSize = maxBlockSize;
    capacity = std::max(maxBlockSize, kProcessorMinCapacity);
    wetBuffers.assign(channels, std::vector<float>(capacity, 0.0f));
    wetPointers.resize(channels);
    for (std::uint32_t c = 0; c < channels; ++c)
        wetPointers[c] = wetBuffers[c].data();
}

void ConvolutionProcessor::Offer(std::unique_ptr<ConvolutionEngine> engine)
{
    Collect();
    delete incoming.exchange(engine.release(), std::memory_order_acq_rel);
}

void ConvolutionProcessor::Collect()
{
    for (auto& slot : retired)
        delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

void ConvolutionProcessor::SetMix(float wetShare) noexcept
{
    linearGains = false;
    mix = wetShare;
}

void ConvolutionProcessor::SetGains(float dry, float wet) noexcept
{
    linearGains = true;
    dryGain = dry;
    wetGain = wet;
}

std::size_t ConvolutionProcessor::FreeSlots() const noexcept
{
    // Only the builder empties slots and only this thread fills them: the count is never too high.
    return static_cast<std::size_t>(std::count_if(retired.begin(), retired.end(), [](const auto& slot)
                                                  { return slot.load(std::memory_order_acquire) == nullptr; }));
}

bool ConvolutionProcessor::Retire(ConvolutionEngine* engine) noexcept
{
    if (engine == nullptr)
        return true;
    for (auto& slot : retired)
        if (slot.load(std::memory_order_acquire) == nullptr)
        {
            slot.store(engine, std::memory_order_release);
            return true;
        }
    return false;
}

void ConvolutionProcessor::TakeOffer() noexcept
{
    // Two free slots: one for a waiting engine replaced now, one for the engine the fade ends.
    ConvolutionEngine* next = TakeIncoming(2);
    if (next == nullptr)
        return;
    if (current == nullptr)
    {
        current = next;
        return;
    }
    if (pending != nullptr)
        Retire(pending);
    pending = next;
    if (!fade.IsRunning())
        fade.Start(sampleRate);
}

ConvolutionEngine* ConvolutionProcessor::TakeIncoming(std::size_t slotsNeeded) noexcept
{
    if (incoming.load(std::memory_order_acquire) == nullptr || FreeSlots() < slotsNeeded)
        return nullptr;
    ConvolutionEngine* next = incoming.exchange(nullptr, std::memory_order_acq_rel);
    if (next != nullptr && next->GetNumChannels() != channels)
    {
        Retire(next);
        return nullptr;
    }
    return next;
}

void ConvolutionProcessor::TakeOfferNow() noexcept
{
    // Room for the current and the waiting engine, and one more for a later fade's end.
    ConvolutionEngine* next = TakeIncoming(3);
    if (next == nullptr)
        return;
    Retire(pending);
    Retire(current);
    pending = nullptr;
    current = next;
    fade.Stop();
}

void ConvolutionProcessor::Process(float* const* io, std::uint32_t n) noexcept
{
    TakeOffer();
    if (resetRequested.exchange(false, std::memory_order_acq_rel))
    {
        if (current != nullptr)
            current->Reset();
        if (pending != nullptr)
            pending->Reset();
    }
    if (current == nullptr || wetPointers.empty())
        return;
    float dry = dryGain;
    float wet = wetGain;
    if (!linearGains)
    {
        const float share = std::clamp(mix, 0.0f, 1.0f);
        dry = std::sqrt(1.0f - share);
        wet = std::sqrt(share);
    }
    for (std::uint32_t off = 0; off < n && current != nullptr; off += capacity)
    {
        const std::uint32_t count = std::min(capacity, n - off);
        for (std::uint32_t c = 0; c < channels; ++c)
            VecCopy(count, io[c] + off, wetPointers[c]);
        current->Process(wetPointers.data(), wetPointers.data(), count);
        if (fade.IsRunning() && fade.Apply(wetPointers.data(), channels, count))
        {
            Retire(current);
            current = pending;
            pending = nullptr;
        }
        if (wet > 0.0f)
            for (std::uint32_t c = 0; c < channels; ++c)
            {
                VecScaleInPlace(count, io[c] + off, dry);
                VecAddScaled(io[c] + off, wetPointers[c], count, wet);
            }
    }
}
} // namespace vyr
