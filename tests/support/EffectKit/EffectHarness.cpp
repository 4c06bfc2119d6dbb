/*
 * Drives one element over a bus that wraps the harness's own channel vectors, so whatever the
 * effect writes in place can be read straight back from them. Run and RunSilence cut their signal
 * into blocks and hand each to Block, which fills the bus, processes it and appends the result to
 * the output. Element and context live as long as the harness, so a second run goes on from the
 * state the first one left.
 */
#include "support/EffectKit/EffectHarness.h"

#include "Vyr/DSP/MeterFifo.h"

#include "Vyr/DSP/Vector/FlushToZero.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Runtime/Engine.h"

#include <algorithm>

namespace vyr::test::effects
{
std::vector<float> DrainMeter(MeterFifo& meter)
{
    // Sized by what is waiting, then cut to the count Read returns, so no unread zeros are passed
    // on.
    std::vector<float> values(meter.GetNumWaiting());
    values.resize(meter.Read(values.data(), static_cast<std::uint32_t>(values.size())));
    return values;
}

EffectHarness::EffectHarness(std::shared_ptr<Element> effectToDrive, ChannelLayout layout, float sampleRate)
    : owner(std::move(effectToDrive)), effect(static_cast<ProcessingElement*>(owner.get()))
{
    Engine::RegisterParameters();
    RegisterEffectElementTypes();
    const int count = Bus::GetNumChannels(layout);
    // The buffers get their full length before their addresses are taken; resizing one later would
    // leave the bus with a dangling pointer.
    storage.assign(static_cast<std::size_t>(count), std::vector<float>(kMaxBlock, 0.0f));
    for (auto& channel : storage)
        pointers.push_back(channel.data());
    bus = std::make_unique<Bus>(layout, kMaxBlock, pointers.data());
    context.SetSampleRate(sampleRate);
    effect->Prepare(kMaxBlock, sampleRate);
    // As an owner connects an insert: prepared first, then given its bus.
    effect->SetOutputBus(0, bus.get());
}

EffectHarness::~EffectHarness()
{
    // The caller may still share the element, so it must let go of the bus before the bus is
    // destroyed.
    effect->SetOutputBus(0, nullptr);
}

void EffectHarness::Block(std::uint32_t frames, const std::vector<std::vector<float>>* input,
                          std::size_t offset, std::vector<std::vector<float>>& out)
{
    ScopedFlushToZero denormalsOff;
    context.BeginBlock();
    bus->Allocate(nullptr, static_cast<int>(frames));
    if (input != nullptr)
    {
        float* const* channels = bus->GetWritePointers();
        for (std::size_t c = 0; c < storage.size(); ++c)
        {
            // One input channel feeds all bus channels, since min(c, 0) is 0. An input without
            // channels never gets here: Run finds length 0 and renders nothing.
            const std::vector<float>& source = (*input)[std::min(c, input->size() - 1)];
            for (std::uint32_t n = 0; n < frames; ++n)
                channels[c][n] = offset + n < source.size() ? source[offset + n] : 0.0f;
        }
    }
    else
    {
        for (auto& channel : storage)
            std::fill(channel.begin(), channel.end(), 0.0f);
    }
    effect->Process(context, frames);
    context.EndBlock(frames);
    // A bus flagged silent reads as zeros, whatever its storage still holds.
    for (std::size_t c = 0; c < storage.size(); ++c)
        for (std::uint32_t n = 0; n < frames; ++n)
            out[c].push_back(bus->IsSilent() ? 0.0f : storage[c][n]);
}

std::vector<std::vector<float>> EffectHarness::Run(const std::vector<std::vector<float>>& channels,
                                                   std::uint32_t block)
{
    std::vector<std::vector<float>> out(storage.size());
    std::size_t length = 0;
    for (const auto& channel : channels)
        length = std::max(length, channel.size());
    for (std::size_t done = 0; done < length;)
    {
        // 150 samples in blocks of 64 run as 64, 64 and 22. `block` must be above 0, or the loop
        // never advances, and at most kMaxBlock, the length of the storage.
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(block, length - done));
        Block(frames, &channels, done, out);
        done += frames;
    }
    return out;
}

std::vector<float> EffectHarness::RunMono(const std::vector<float>& input, std::uint32_t block)
{
    return Run({input}, block)[0];
}

std::vector<std::vector<float>> EffectHarness::RunSilence(std::uint32_t frames, std::uint32_t block)
{
    std::vector<std::vector<float>> out(storage.size());
    for (std::uint32_t done = 0; done < frames;)
    {
        const std::uint32_t n = std::min(block, frames - done);
        Block(n, nullptr, done, out);
        done += n;
    }
    return out;
}
} // namespace vyr::test::effects
