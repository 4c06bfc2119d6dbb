#pragma once

// Envelope test kit: a free multi-point envelope whose points the tests set, and a rig that holds an
// envelope in a parent element, connects it to a parameter of a sink so that it renders, starts voices and
// reads back the control values of a render (a constant output spread over all of them).

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Modulation/MultiPointEnvelope.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vyr::test
{
/** The multi-point envelope's parameter ids, shared by every envelope built on it. */
inline const MultiPointEnvelope::ParameterIds& EnvelopeIds()
{
    return MultiPointEnvelope::GetParameterIds();
}

/** A rate at which step times of k / kExactRate seconds are exactly k samples. */
constexpr float kExactRate = 32768.0f;

/** Seconds of `samples` at kExactRate. */
constexpr float Samples(float samples)
{
    return samples / kExactRate;
}

/** An envelope with the points it is given, binding every step and the settings the named envelopes leave
    unbound (Speed, Smooth, Bipolar, NumSteps, SyncToHost). */
class FreeEnvelope : public MultiPointEnvelope
{
  public:
    explicit FreeEnvelope(std::initializer_list<EnvelopePoint> points, const String& elementName = "Free")
        : MultiPointEnvelope("FreeEnvelope", elementName)
    {
        for (const EnvelopePoint& point : points)
            AddPoint(point.time, point.level, point.curve);
        BindStepParameters(kMaxPoints);
        const ParameterIds& ids = GetParameterIds();
        std::vector<std::unique_ptr<ParameterInfoBase>> infos;
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.speed, this, &FreeEnvelope::GetSpeed,
                                                               &FreeEnvelope::SetSpeed));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.smooth, this, &FreeEnvelope::GetSmooth,
                                                               &FreeEnvelope::SetSmooth));
        infos.push_back(std::make_unique<ParameterInfo<bool>>(
            ids.bipolar, this, &FreeEnvelope::GetBipolarValue, &FreeEnvelope::SetBipolarValue));
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids.numSteps, this,
                                                                      &FreeEnvelope::GetNumSteps, nullptr));
        infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                              &FreeEnvelope::GetTempoSyncValue,
                                                              &FreeEnvelope::SetTempoSyncValue));
        AddParameterInfos(std::move(infos));
    }
};

/** The parameter the rig's envelope drives, registered once per process after the library's own. */
inline ParameterId SinkParameterId()
{
    static const ParameterId id = []
    {
        RegisterModulationElementTypes();
        ParameterDescription<float> gain("EnvelopeSinkGain", ParameterRange{0.0f, 1.0f},
                                         ParameterUnit::Generic, nullptr, 1.0f);
        return ParameterRegistry::Instance().Register(gain);
    }();
    return id;
}

struct SinkState : ProcessingElementState
{
    using ProcessingElementState::ProcessingElementState;
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    float gain = 1.0f;
};

/** Holds the parameter the envelope is connected to; renders nothing. */
class Sink : public ProcessingElement
{
  public:
    Sink() : ProcessingElement((SinkParameterId(), "EnvelopeSink"), "Sink")
    {
        SetStates(new SinkState(this), new SinkState(this));
        std::vector<std::unique_ptr<ParameterInfoBase>> infos;
        infos.push_back(
            std::make_unique<ParameterInfo<float>>(SinkParameterId(), this, &Sink::GetGain, &Sink::SetGain));
        AddParameterInfos(std::move(infos));
    }

  private:
    float GetGain(SinkState* state) const { return state->gain; }
    void SetGain(SinkState* state, float value) { state->gain = value; }
};

class RigParent : public ProcessingElement
{
  public:
    RigParent() : ProcessingElement((SinkParameterId(), "RigParent"), "Parent") {}
};

/** One envelope in a parent, connected, prepared at `rate`; voices of its own. */
template <typename Envelope> class EnvelopeRig
{
  public:
    explicit EnvelopeRig(std::unique_ptr<Envelope> made, float rate = kExactRate) : envelope(made.get())
    {
        parent.AddControlSignalSource(made.release());
        auto* sink = new Sink();
        parent.AdoptChild(sink);
        ModulationRequest request;
        request.parameterId = SinkParameterId();
        request.source = String("../%1").Arg(envelope->GetName().Get());
        sink->AddConnection(request, false);
        // Containers prepare their children; this parent is no container.
        parent.Prepare(512, rate);
        envelope->Prepare(512, rate);
        sink->Prepare(512, rate);
        context.SetSampleRate(rate);
        voices.reserve(16);
    }

    ~EnvelopeRig()
    {
        for (auto& voice : voices)
            voice->Reset();
    }

    EnvelopeRig(const EnvelopeRig&) = delete;
    EnvelopeRig& operator=(const EnvelopeRig&) = delete;

    /** A new voice started by a note-on of that velocity; offset as a keygroup gives it; time the note's
        time stamp. */
    VoiceContext* Start(int velocity = 127, int offset = 0, std::int64_t time = 0)
    {
        voices.push_back(std::make_unique<VoiceContext>());
        VoiceContext* voice = voices.back().get();
        Restart(voice, velocity, offset, time);
        return voice;
    }

    /** Starts the voice again (after Reset) with a new note. */
    void Restart(VoiceContext* voice, int velocity = 127, int offset = 0, std::int64_t time = 0)
    {
        const Event note(time, 144, 0, 0, 60, velocity);
        context.SetCurrentVoice(voice);
        voice->Init(context, note, nullptr);
        voice->Start(context);
        envelope->StartVoice(context, note, offset);
        context.SetCurrentVoice(nullptr);
    }

    void NoteOff(VoiceContext* voice)
    {
        context.SetCurrentVoice(voice);
        envelope->NoteOff(context, Event(0, 128, 0, 0, 60, 0));
        context.SetCurrentVoice(nullptr);
    }

    /** One block of `frames` for the voice (null: the live state), as an owner renders it; allocates
        nothing. The state rendered. */
    MultiPointEnvelopeState& RenderBlock(VoiceContext* voice, std::uint32_t frames)
    {
        context.BeginBlock();
        context.SetCurrentVoice(voice);
        auto* state = static_cast<MultiPointEnvelopeState*>(context.GetElementState(*envelope));
        envelope->EnsureOutput(context, frames, state);
        lastConstant = state->IsOutputConstant();
        context.SetCurrentVoice(nullptr);
        context.EndBlock(frames);
        return *state;
    }

    /** One block: its ceil(frames / 32) + 1 values. */
    std::vector<float> Render(VoiceContext* voice, std::uint32_t frames)
    {
        const MultiPointEnvelopeState& state = RenderBlock(voice, frames);
        const std::uint32_t count = (frames + 31) / 32 + 1;
        std::vector<float> values(count);
        for (std::uint32_t k = 0; k < count; ++k)
            values[k] = state.IsOutputConstant() ? state.GetControlValues()[0] : state.GetControlValues()[k];
        return values;
    }

    /** Blocks of `block` frames until `frames` are rendered: the value at the start of every 32 samples
       (block must be a multiple of 32), then the value after the last. */
    std::vector<float> RenderSteps(VoiceContext* voice, std::uint32_t frames, std::uint32_t block)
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

    MultiPointEnvelopeState& StateOf(VoiceContext* voice)
    {
        context.SetCurrentVoice(voice);
        auto* state = static_cast<MultiPointEnvelopeState*>(context.GetElementState(*envelope));
        context.SetCurrentVoice(nullptr);
        return *state;
    }

    RenderContext context;
    RigParent parent;
    Envelope* envelope;
    std::vector<std::unique_ptr<VoiceContext>> voices;
    bool lastConstant = false;
};
} // namespace vyr::test
