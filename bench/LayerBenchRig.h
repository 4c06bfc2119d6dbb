#pragma once

// A layer rendered block by block into a stereo bus, as the benchmarks of the voice engine drive it: the
// benchmark fills the layer with its keygroups, then Start prepares it and hands it the bus.

#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/Event.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr::bench
{
inline Event Note(bool on, std::int64_t time, int key)
{
    return Event(time, on ? 0x90 : 0x80, 0, 0, key, on ? 100 : 0);
}

struct LayerBenchRig
{
    LayerBenchRig(std::uint16_t blockFrames, float rate, std::size_t reservedVoices = 512)
        : blockSize(blockFrames), sampleRate(rate), storage(2, std::vector<float>(blockFrames, 0.0f))
    {
        Engine::RegisterParameters();
        Layer::RegisterParameters();
        Keygroup::RegisterParameters();
        VoiceContextPool::Instance().Reserve(reservedVoices);
        for (auto& channel : storage)
            pointers.push_back(channel.data());
        output = std::make_unique<Bus>(ChannelLayout::Stereo, blockFrames, pointers.data());
        layer = std::make_shared<Layer>(String("Layer 0"));
    }
    ~LayerBenchRig() { layer->SetOutputBus(0, nullptr); }
    LayerBenchRig(const LayerBenchRig&) = delete;
    LayerBenchRig& operator=(const LayerBenchRig&) = delete;

    void Start(std::int32_t voiceLimit, std::int32_t voicesPerNote = 1)
    {
        context.SetSampleRate(sampleRate);
        layer->Prepare(blockSize, sampleRate);
        layer->SetOutputBus(0, output.get());
        layer->SetVoiceLimit(voiceLimit);
        layer->SetNumVoicesPerNote(voicesPerNote);
    }

    void Render(const std::vector<Event>& events)
    {
        context.BeginBlock();
        output->Allocate(nullptr, blockSize);
        layer->ReceiveEvents(context, events.data(), events.size(), blockSize);
        layer->Process(context, blockSize);
        context.EndBlock(blockSize);
    }

    std::uint16_t blockSize;
    float sampleRate;
    RenderContext context;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    std::unique_ptr<Bus> output;
    std::shared_ptr<Layer> layer;
};
} // namespace vyr::bench
