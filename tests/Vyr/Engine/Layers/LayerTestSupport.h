#pragma once

// Layer test kit: a fake keygroup (a voice source that starts and releases voices through its layer as a
// keygroup would and writes a constant into the voice bus, faded by the voice's steal ramp), a probe that
// makes a modulation source render without a real connection, and a rig that owns a layer, its output bus and
// a render context and renders blocks with events.

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/EngineTestSupport.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Layers/Portamento.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Layers/VoiceSource.h"
#include "Vyr/Utils/Bus.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vyr::test::layer
{
inline void RegisterLayerUnits()
{
    Engine::RegisterParameters();
    Layer::RegisterParameters();
}

// One event maker for the whole engine suite: its files share translation units (see cmake/VyrLibrary.cmake).
using vyr::test::NoteOff;
using vyr::test::NoteOn;
/** Builds an event of the block at a sample position. */
inline Event Controller(std::int64_t time, int number, int value)
{
    return Event(time, static_cast<int>(EventType::Controller), 0, 0, number, value);
}

/*  A keygroup as the layer sees one. Note-ons (trigger mode 0) start voices, note-offs release them, or start
    them in the release-trigger modes; every other event handed over is kept. Each voice writes `level` into
    the voice bus, times its steal ramp; a voice ends when its ramp has run out, or at its next render once
   its key is in `endingKeys`. With `drivesPortamento` the voice starts and re-targets go to the layer's glide
   as a keygroup's pitch connection would pass them. */
class FakeKeygroup : public VoiceSource
{
  public:
    struct Call
    {
        int key;
        std::uint64_t offset;
        Event event;
    };

    explicit FakeKeygroup(const String& elementName = String(), int low = 0, int high = 127,
                          int lowVelocity = 1, int highVelocity = 127, int trigger = 0)
        : VoiceSource("FakeKeygroup", elementName), lowKey(low), highKey(high), lowVel(lowVelocity),
          highVel(highVelocity), triggerMode(trigger)
    {
        BindCommonParameters(SynthElementParameter::displayName | SynthElementParameter::outputName |
                             SynthElementParameter::exclusiveGroup);
        for (auto* log : {&handled, &begun, &retargeted, &released, &applied})
            log->reserve(256);
    }

    void SetKeyRange(int low, int high)
    {
        lowKey = low;
        highKey = high;
        if (GetLayer() != nullptr)
            GetLayer()->UpdateKeyMap(this);
    }

    std::int32_t GetLowKey() const override { return lowKey; }
    std::int32_t GetHighKey() const override { return highKey; }
    std::int32_t GetLowVelocity() const override { return lowVel; }
    std::int32_t GetHighVelocity() const override { return highVel; }
    std::int32_t GetTriggerMode() const override { return triggerMode; }
    void UpdateStreaming(bool streaming) override
    {
        ++streamingUpdates;
        lastStreaming = streaming;
    }

    void HandleLayerEvent(RenderContext& context, const Event& event) override
    {
        Log(handled, context, event);
        Layer* layer = GetLayer();
        if (layer == nullptr)
            return;
        if (event.type == EventType::NoteOn && triggerMode == kTriggerOn)
            layer->StartVoices(context, event, *this);
        else if (event.type == EventType::NoteOff)
        {
            if (triggerMode == kTriggerOn)
                layer->ReleaseVoices(context, event, *this);
            else
                layer->StartVoices(context, event, *this);
        }
    }

    bool IsPlayable(RenderContext&, const Event&) override { return playable; }

    void BeginVoice(RenderContext& context, VoiceContext& voice) override
    {
        Log(begun, context, voice.GetStartEvent());
        if (drivesPortamento && GetLayer() != nullptr)
            GetLayer()->GetPortamento()->StartVoice(context, voice.GetStartEvent());
    }

    void RetargetVoice(RenderContext& context, VoiceContext&, const Event& event) override
    {
        Log(retargeted, context, event);
        if (drivesPortamento && GetLayer() != nullptr)
            GetLayer()->GetPortamento()->NoteOn(context, event);
    }

    void ReleaseVoice(RenderContext& context, VoiceContext& voice, const Event& event) override
    {
        Call call{voice.GetKey(), context.GetSubBlockOffset(), event};
        if (released.size() < released.capacity())
            released.push_back(call);
    }

    void ApplyVoiceEvent(RenderContext& context, VoiceContext&, const Event& event) override
    {
        Log(applied, context, event);
    }

    void RenderVoice(RenderContext& context, VoiceContext& voice, std::uint32_t frames) override
    {
        ++renders;
        Layer* layer = GetLayer();
        if (std::find(endingKeys.begin(), endingKeys.end(), voice.GetKey()) != endingKeys.end())
        {
            layer->StopCurrentVoice(context);
            return;
        }
        if (Bus* bus = GetOutputBus(0))
        {
            const auto offset = static_cast<std::uint32_t>(context.GetSubBlockOffset());
            float* const* channels = bus->GetWritePointers();
            const float gain = voice.GetStealFadeGain();
            const float step = voice.GetStealFadeStep();
            for (int c = 0; c < bus->GetNumChannels(); ++c)
                for (std::uint32_t i = 0;
                     i < frames && offset + i < static_cast<std::uint32_t>(bus->GetNumFrames()); ++i)
                    channels[c][offset + i] += level * std::max(gain - step * static_cast<float>(i), 0.0f);
        }
        if (voice.AdvanceStealFade(frames))
            layer->StopCurrentVoice(context);
    }

    /** The note-ons, note-offs and other events handed over, as handled (with the offset they came at). */
    std::vector<Call> handled;
    std::vector<Call> begun;
    std::vector<Call> retargeted;
    std::vector<Call> released;
    std::vector<Call> applied;
    std::vector<int> endingKeys;
    int lowKey;
    int highKey;
    int lowVel;
    int highVel;
    int triggerMode;
    bool playable = true;
    bool drivesPortamento = false;
    float level = 1.0f;
    int renders = 0;
    int streamingUpdates = 0;
    bool lastStreaming = true;

  private:
    static void Log(std::vector<Call>& log, RenderContext& context, const Event& event)
    {
        if (log.size() < log.capacity())
            log.push_back(Call{event.data1, context.GetSubBlockOffset(), event});
    }
};

/** Makes a source render as if a connection read it (a connection that leads nowhere), for as long as it
   lives. Reads the value of the state's first slot of the last render. */
class SourceProbe
{
  public:
    explicit SourceProbe(ControlSignalSource& probed)
        : source(probed), connection(String("Probe"), nullptr, String(), 0, 1.0f, false, String(), false)
    {
        source.AttachConnection(&connection);
    }
    ~SourceProbe() { source.DetachConnection(&connection); }
    SourceProbe(const SourceProbe&) = delete;
    SourceProbe& operator=(const SourceProbe&) = delete;

    /** Renders the state for `frames` from the context's sub-block offset and gives slot `slot` of it. */
    float Render(RenderContext& context, ElementState* state, std::uint32_t frames, std::uint32_t slot = 0)
    {
        source.EnsureOutput(context, frames, state);
        const auto& rendered = static_cast<const ControlSignalSourceState&>(*state);
        const float* values = rendered.GetControlValues();
        if (values == nullptr)
            return 0.0f;
        return rendered.IsOutputConstant() ? values[0] : values[slot];
    }

  private:
    ControlSignalSource& source;
    SignalConnection connection;
};

/** A layer with a stereo output of its own, rendered block by block. */
struct LayerRig
{
    static constexpr std::uint16_t kBlockSize = 512;

    explicit LayerRig(float sampleRate = 48000.0f, std::int32_t voiceLimit = 16)
        : storage(2, std::vector<float>(kBlockSize, 0.0f))
    {
        RegisterLayerUnits();
        for (auto& channel : storage)
            pointers.push_back(channel.data());
        output = std::make_unique<Bus>(ChannelLayout::Stereo, kBlockSize, pointers.data());
        layer = std::make_shared<Layer>(String("Layer 0"));
        context.SetSampleRate(sampleRate);
        layer->Prepare(kBlockSize, sampleRate);
        layer->SetOutputBus(0, output.get());
        layer->SetVoiceLimit(voiceLimit);
    }
    ~LayerRig() { layer->SetOutputBus(0, nullptr); }
    LayerRig(const LayerRig&) = delete;
    LayerRig& operator=(const LayerRig&) = delete;

    /** A fake keygroup added to the layer (which owns it). */
    FakeKeygroup& Add(FakeKeygroup* keygroup)
    {
        layer->AddKeygroup(keygroup);
        return *keygroup;
    }
    FakeKeygroup& Add(int low = 0, int high = 127, int lowVelocity = 1, int highVelocity = 127,
                      int trigger = 0)
    {
        return Add(new FakeKeygroup(String(), low, high, lowVelocity, highVelocity, trigger));
    }

    /** One block with the events (sorted by time by the intake); the output bus starts silent. */
    void Render(std::initializer_list<Event> events = {}, std::uint32_t frames = kBlockSize)
    {
        Render(std::vector<Event>(events), frames);
    }
    void Render(const std::vector<Event>& events, std::uint32_t frames = kBlockSize)
    {
        context.BeginBlock();
        for (auto& channel : storage)
            std::fill(channel.begin(), channel.end(), 0.0f);
        output->Allocate(nullptr, static_cast<int>(frames));
        layer->ReceiveEvents(context, events.data(), events.size(), frames);
        layer->Process(context, frames);
        context.EndBlock(frames);
    }

    float Out(int frame) const
    {
        return output->IsSilent() ? 0.0f : storage[0][static_cast<std::size_t>(frame)];
    }

    /** The voices in acquisition order. */
    std::vector<const VoiceContext*> Voices() const
    {
        std::vector<const VoiceContext*> list;
        for (const auto& node : layer->GetVoices().InOrder())
            list.push_back(node.voice.get());
        return list;
    }
    /** The voices of a key, oldest first. */
    std::vector<const VoiceContext*> VoicesOf(int key) const
    {
        std::vector<const VoiceContext*> list;
        for (const VoiceContext* voice : Voices())
            if (voice->GetKey() == key)
                list.push_back(voice);
        return list;
    }

    RenderContext context;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    std::unique_ptr<Bus> output;
    std::shared_ptr<Layer> layer;
};
} // namespace vyr::test::layer
