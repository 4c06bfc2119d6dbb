#pragma once

// Oscillator test kit: a stand-in keygroup (tuning, voice kills, bus refreshes, a layer lock), a harness that
// plays voices from a voice pool through one oscillator block by block as a keygroup would, and a modulation
// source that plays a table of values.

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/Event.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr::test
{
inline Event NoteOnEvent(int key, int velocity = 100)
{
    return Event(0, 144, 0, 0, key, velocity);
}

inline Event NoteOffEvent(int key)
{
    return Event(0, 128, 0, 0, key, 0);
}

/** Writes `level` into every frame of every channel it renders. */
class LevelOscillator : public Oscillator
{
  public:
    explicit LevelOscillator(float value = 1.0f) : Oscillator("LevelOscillator", "Level"), level(value) {}

    std::uint32_t Render(RenderContext&, OscillatorState&, std::uint32_t frames,
                         float* const* channels) override
    {
        for (std::uint32_t c = 0; c < GetRenderChannelCount(); ++c)
            for (std::uint32_t n = 0; n < frames; ++n)
                channels[c][n] = level;
        return frames;
    }

    float level;
};

/** A mono wave that differs at every frame, so that a gain a frame out of place shows. */
class WavyMonoOscillator : public LevelOscillator
{
  public:
    int GetNumChannels() const override { return 1; }

    std::uint32_t Render(RenderContext&, OscillatorState&, std::uint32_t frames,
                         float* const* channels) override
    {
        for (std::uint32_t n = 0; n < frames; ++n)
            channels[0][n] = 0.25f + 0.5f * std::sin(0.173f * static_cast<float>(phase++));
        return frames;
    }

    std::uint64_t phase = 0;
};

/** WavyMonoOscillator on two channels, each its own wave. */
class WavyStereoOscillator : public LevelOscillator
{
  public:
    int GetNumChannels() const override { return 2; }

    std::uint32_t Render(RenderContext&, OscillatorState&, std::uint32_t frames,
                         float* const* channels) override
    {
        for (std::uint32_t n = 0; n < frames; ++n, ++phase)
        {
            channels[0][n] = 0.25f + 0.5f * std::sin(0.173f * static_cast<float>(phase));
            channels[1][n] = -0.1f + 0.4f * std::sin(0.291f * static_cast<float>(phase));
        }
        return frames;
    }

    std::uint64_t phase = 0;
};

/** The parent of the oscillator under test, standing in for a keygroup inside a layer. */
class TestKeygroup : public ProcessingElement, public OscillatorKeygroupInterface
{
  public:
    TestKeygroup() : ProcessingElement((RegisterOscillatorElementTypes(), "TestKeygroup"), "Keygroup") {}

    float GetTotalTuning() const noexcept override { return tuning; }
    void KillVoices() override { ++kills; }
    void RefreshOutputBus() override { ++refreshes; }
    RecursiveLock* GetLayerLock() noexcept override { return inLayer ? &layerLock : nullptr; }

    float tuning = 0.0f;
    int kills = 0;
    int refreshes = 0;
    bool inLayer = true;
    RecursiveLock layerLock;
};

/** Plays `table` slot after slot from each block's start (the last entry holds on). Unipolar. */
class TableSource : public ControlSignalSource
{
  public:
    explicit TableSource(std::vector<float> values)
        : ControlSignalSource("TableSource", "Table", kUnipolar), table(std::move(values))
    {
    }

    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override
    {
        state.BeginOutput();
        float* out = state.GetOutputBlock(context);
        const std::uint64_t first = (context.GetSubBlockOffset() + state.subBlockOffset) / 32;
        const std::uint64_t slots = wholeRange ? (frames + 31) / 32 : 1;
        for (std::uint64_t k = 0; k <= slots; ++k)
            out[k] = At(first + k);
        state.SetOutputConstant(false);
    }

    float At(std::uint64_t slot) const { return table[slot < table.size() ? slot : table.size() - 1]; }

    std::vector<float> table;
};

/*  Drives one oscillator as a keygroup does: the oscillator is the keygroup's child with the keygroup's bus
    (owning its buffers, taken from the render context each block), voices come from a voice pool, and each
    voice renders into the bus after the voice scratch pool is rewound. */
class OscillatorHarness
{
  public:
    static constexpr std::uint16_t kMaxBlock = 512;

    explicit OscillatorHarness(Oscillator* oscillatorToDrive, ChannelLayout layout = ChannelLayout::Stereo,
                               float sampleRate = 48000.0f)
        : bus(layout, kMaxBlock), pool(std::make_unique<VoiceContextPool>()), oscillator(oscillatorToDrive)
    {
        context.SetSampleRate(sampleRate);
        keygroup.AdoptChild(oscillator);
        oscillator->SetKeygroup(&keygroup);
        keygroup.Prepare(kMaxBlock, sampleRate);
        oscillator->Prepare(kMaxBlock, sampleRate);
        oscillator->SetOutputBus(0, &bus);
        voices.reserve(1024);
        pool->Reserve(64);
    }

    ~OscillatorHarness()
    {
        voices.clear();
        // A keygroup lets its oscillators go before it dies: their destructors must not call back into it.
        oscillator->SetKeygroup(nullptr);
        oscillator->SetOutputBus(0, nullptr);
    }

    OscillatorHarness(const OscillatorHarness&) = delete;
    OscillatorHarness& operator=(const OscillatorHarness&) = delete;

    VoiceContext& StartVoice(int key, int velocity = 100)
    {
        VoiceContextRef voice = pool->Acquire();
        const Event event = NoteOnEvent(key, velocity);
        voice->Init(context, event, nullptr);
        voice->Start(context);
        context.SetCurrentVoice(voice.get());
        oscillator->StartVoice(context, event);
        context.SetCurrentVoice(nullptr);
        voices.push_back(voice);
        return *voice;
    }

    void NoteOff(VoiceContext& voice)
    {
        const Event event = NoteOffEvent(voice.GetKey());
        voice.Release(context, event);
        context.SetCurrentVoice(&voice);
        oscillator->NoteOff(context, event);
        context.SetCurrentVoice(nullptr);
    }

    /** One block of one voice: the bus is fresh (silent), or holds `prefill` when one is given. */
    void RenderBlock(VoiceContext& voice, std::uint32_t frames, const float* prefill = nullptr)
    {
        context.BeginBlock();
        bus.Allocate(&context.GetScratchPool(), static_cast<int>(frames));
        RenderVoice(voice, frames, prefill);
        context.EndBlock(frames);
    }

    /** One block of every voice, each into a fresh bus, summed into the first channel of `mix` when given. */
    void RenderAll(std::uint32_t frames, float* mix = nullptr)
    {
        context.BeginBlock();
        bus.Allocate(&context.GetScratchPool(), static_cast<int>(frames));
        for (const VoiceContextRef& voice : voices)
        {
            RenderVoice(*voice, frames, nullptr);
            if (mix != nullptr && !bus.IsSilent())
                for (std::uint32_t n = 0; n < frames; ++n)
                    mix[n] += bus.GetChannel(0)[n];
        }
        context.EndBlock(frames);
    }

    /** Renders `total` frames of one voice in blocks of `block`, returning each channel's output. */
    std::vector<std::vector<float>> Collect(VoiceContext& voice, std::uint32_t total,
                                            std::uint32_t block = 128)
    {
        std::vector<std::vector<float>> out(static_cast<std::size_t>(bus.GetNumChannels()));
        for (auto& channel : out)
            channel.reserve(total);
        for (std::uint32_t done = 0; done < total; done += block)
        {
            const std::uint32_t frames = std::min(block, total - done);
            RenderBlock(voice, frames);
            for (std::size_t c = 0; c < out.size(); ++c)
                for (std::uint32_t n = 0; n < frames; ++n)
                    out[c].push_back(bus.IsSilent() ? 0.0f : bus.GetChannel(static_cast<int>(c))[n]);
        }
        return out;
    }

    /** The voice's state of the oscillator, as the voice holds it. */
    template <class State = OscillatorState> State* VoiceState(const VoiceContext& voice) const
    {
        return static_cast<State*>(voice.FindElementState(*oscillator));
    }

    const float* Channel(int channel) const { return bus.GetChannel(channel); }

    RenderContext context;
    Bus bus;
    TestKeygroup keygroup;
    std::unique_ptr<VoiceContextPool> pool;
    Oscillator* oscillator;
    std::vector<VoiceContextRef> voices;

  private:
    void RenderVoice(VoiceContext& voice, std::uint32_t frames, const float* prefill)
    {
        bus.SetSilent(true);
        if (prefill != nullptr)
        {
            float* const* channels = bus.GetWritePointers();
            for (int c = 0; c < bus.GetNumChannels(); ++c)
                for (std::uint32_t n = 0; n < frames; ++n)
                    channels[c][n] = prefill[n];
        }
        // As a layer does: the pool of voice control buffers starts afresh for each voice.
        context.GetArena().Rewind();
        context.SetCurrentVoice(&voice);
        oscillator->Process(context, frames);
        context.SetCurrentVoice(nullptr);
    }
};

/** Connects `source` (a source of the harness's keygroup) to the oscillator's parameter. */
inline void Connect(OscillatorHarness& harness, ParameterId id, const String& name, float ratio = 1.0f)
{
    ModulationRequest request;
    request.name = name;
    request.parameterId = id;
    request.source = String("../Table");
    request.ratio = ratio;
    harness.oscillator->AddConnection(request, false);
}
} // namespace vyr::test
