#pragma once

// Modulation source test kit: a rig that holds one source in a parent element, connects it to a parameter
// of a sink so that it renders, starts and releases voices of its own, and reads back the control values of
// a render (a constant output spread over all of them).

#include "EnvelopeTestSupport.h"

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr::test
{
/** One source in a parent, connected, prepared at `rate`; voices of its own. */
class SourceRig
{
  public:
    explicit SourceRig(std::unique_ptr<ControlSignalSource> made, float rate = 48000.0f) : source(made.get())
    {
        SinkParameterId();
        parent.AddControlSignalSource(made.release());
        auto* sink = new Sink();
        parent.AdoptChild(sink);
        ModulationRequest request;
        request.parameterId = SinkParameterId();
        request.source = String("../%1").Arg(source->GetName().Get());
        sink->AddConnection(request, false);
        parent.Prepare(512, rate);
        source->Prepare(512, rate);
        sink->Prepare(512, rate);
        context.SetSampleRate(rate);
        voices.reserve(64);
    }

    ~SourceRig()
    {
        for (auto& voice : voices)
            voice->Reset();
    }

    SourceRig(const SourceRig&) = delete;
    SourceRig& operator=(const SourceRig&) = delete;

    template <class T> T& As() { return static_cast<T&>(*source); }

    /** A new voice started by a note-on of that key and velocity. */
    VoiceContext* Start(int key = 60, int velocity = 127, std::int64_t time = 0)
    {
        voices.push_back(std::make_unique<VoiceContext>());
        VoiceContext* voice = voices.back().get();
        Restart(voice, key, velocity, time);
        return voice;
    }

    void Restart(VoiceContext* voice, int key = 60, int velocity = 127, std::int64_t time = 0)
    {
        const Event note(time, 144, 0, 0, key, velocity);
        context.SetCurrentVoice(voice);
        voice->Init(context, note, nullptr);
        voice->Start(context);
        if (source->StartsWithVoice(context))
            source->StartVoice(context, note);
        context.SetCurrentVoice(nullptr);
    }

    void NoteOff(VoiceContext* voice, int key = 60, int velocity = 0)
    {
        const Event off(0, 128, 0, 0, key, velocity);
        context.SetCurrentVoice(voice);
        voice->Release(context, off);
        if (source->ReleasesWithVoice(context))
            source->NoteOff(context, off);
        context.SetCurrentVoice(nullptr);
    }

    /** One block of `frames` for the voice (null: the live state), as an owner renders it; the state. */
    ControlSignalSourceState& RenderBlock(VoiceContext* voice, std::uint32_t frames, bool subBlocks = false)
    {
        context.BeginBlock();
        context.SetCurrentVoice(voice);
        auto* state = static_cast<ControlSignalSourceState*>(context.GetElementState(*source));
        if (subBlocks)
            state->SetFlag(ElementState::kAllConstant, false);
        source->EnsureOutput(context, frames, state);
        context.SetCurrentVoice(nullptr);
        context.EndBlock(frames);
        return *state;
    }

    /** One block: its ceil(frames / 32) + 1 values. */
    std::vector<float> Render(VoiceContext* voice, std::uint32_t frames)
    {
        const ControlSignalSourceState& state = RenderBlock(voice, frames);
        const std::uint32_t count = (frames + 31) / 32 + 1;
        std::vector<float> values(count);
        for (std::uint32_t k = 0; k < count; ++k)
            values[k] = state.IsOutputConstant() ? state.GetControlValues()[0] : state.GetControlValues()[k];
        return values;
    }

    /** Blocks of `block` frames until `frames` are rendered: the value at the start of every 32 samples,
        then the value after the last (block a multiple of 32). */
    std::vector<float> RenderSteps(VoiceContext* voice, std::uint32_t frames, std::uint32_t block = 512)
    {
        std::vector<float> values;
        for (std::uint32_t done = 0; done < frames; done += block)
        {
            std::vector<float> part = Render(voice, block);
            if (!values.empty())
                values.pop_back();
            values.insert(values.end(), part.begin(), part.end());
        }
        return values;
    }

    template <class State> State& StateOf(VoiceContext* voice)
    {
        context.SetCurrentVoice(voice);
        auto* state = static_cast<State*>(context.GetElementState(*source));
        context.SetCurrentVoice(nullptr);
        return *state;
    }

    RenderContext context;
    RigParent parent;
    ControlSignalSource* source;
    std::vector<std::unique_ptr<VoiceContext>> voices;
};
} // namespace vyr::test
