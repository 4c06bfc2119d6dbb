#pragma once

// A layer rendered block by block into a stereo bus, as the benchmarks of the voice engine drive it: the
// benchmark fills the layer with its keygroups, then Start prepares it and hands it the bus.

#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/Event.h"
#include "TimedBlocks.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vyr::bench
{
inline Event Note(bool on, std::int64_t time, int key)
{
    return Event(time, on ? 0x90 : 0x80, 0, 0, key, on ? 100 : 0);
}

/** A voice source whose every sample is 0.01: the benchmarks of the voice engine time the engine, not a sound. */
class FlatOscillator : public Oscillator
{
  public:
    FlatOscillator() : Oscillator("FlatOscillator", "Flat") {}

    std::uint32_t Render(RenderContext&, OscillatorState&, std::uint32_t frames, float* const* channels) override
    {
        for (std::uint32_t c = 0; c < GetRenderChannelCount(); ++c)
            for (std::uint32_t n = 0; n < frames; ++n)
                channels[c][n] = 0.01f;
        return frames;
    }
};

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
/** `voices` notes from `lowestKey` up, started in one block and held; after a warm-up of 64 blocks every
    iteration times one block. False, with the run marked, when not every voice sounds or a timed block
    allocated; then "voice_sample" and "voices_per_core" are set (SetVoiceCounters). */
inline bool TimeHeldVoices(benchmark::State& state, LayerBenchRig& rig, std::int32_t voices, int lowestKey)
{
    rig.context.offline = true; // late blocks never end a voice mid-measure
    std::vector<Event> start;
    for (std::int32_t k = 0; k < voices; ++k)
        start.push_back(Note(true, 0, lowestKey + k));
    rig.Render(start);
    const std::vector<Event> none;
    for (int warm = 0; warm < 64; ++warm)
        rig.Render(none);
    if (rig.layer->GetVoiceCount() != static_cast<std::size_t>(voices))
    {
        state.SkipWithError(("started " + std::to_string(rig.layer->GetVoiceCount()) + " voices").c_str());
        return false;
    }
    if (!TimeBlocksWithoutAllocation(state, [&] { rig.Render(none); }))
        return false;
    SetVoiceCounters(state, voices, rig.blockSize, rig.sampleRate);
    return true;
}
} // namespace vyr::bench
