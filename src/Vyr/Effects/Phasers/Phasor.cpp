/*
 * Connects the engine that makes the sound, a PhasorDsp held in each state, to the element, its
 * parameters and the host tempo. Registration fills one process-wide set of ids, which the
 * constructor binds to getters and setters. Each block hands the state's engine the tempo and the
 * sync flag, then either processes audio or, while idle, only advances the LFO. Sync mode and last
 * tempo belong to the element and are shared by its states.
 */
#include "Vyr/Effects/Phasers/Phasor.h"

#include "Vyr/Effects/Phasers/NoteFrequencyText.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Event.h"

#include <array>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
// The ids stay 0 until RegisterParameters has run, so the id getters are meaningful only after it.
struct PhasorIds
{
    ParameterId speed = 0;
    ParameterId minFreq = 0;
    ParameterId maxFreq = 0;
    ParameterId feedback = 0;
    ParameterId depth = 0;
    ParameterId spread = 0;
    ParameterId order = 0;
    ParameterId shape = 0;
};
PhasorIds phasorIds;
std::once_flag phasorRegistered;
// The position is the stored shape value, so 2 selects "S&H"; reordering would change what stored
// numbers mean.
constexpr std::array<const char*, 4> kPhasorShapeLabels{"Triangle", "Sine", "S&H", "Random"};

ParameterId RegisterPhasorFloat(ParameterDescription<float>& description, const char* displayName)
{
    description.displayName = displayName;
    description.ownerType = "Phasor";
    return ParameterRegistry::Instance().Register(description);
}

// Shared by both ends of the sweep: a logarithmic control whose text also accepts a note name, so
// typing "A3" sets 440 Hz.
ParameterId RegisterPhasorFrequency(const char* name, const char* displayName, float defaultValue)
{
    const ParameterRange range{20.0f, 20000.0f};
    ParameterDescription<float> description(name, range, ParameterUnit::Hertz, nullptr, defaultValue);
    description.SetLogMapper(range, 0.0f);
    description.valueToText = &NoteFrequencyToText;
    description.textToValue = &NoteFrequencyFromText;
    return RegisterPhasorFloat(description, displayName);
}

ParameterId RegisterPhasorShare(const char* name, ParameterRange range, float defaultValue)
{
    ParameterDescription<float> description(name, range, ParameterUnit::PercentNormalized, nullptr,
                                            defaultValue);
    return RegisterPhasorFloat(description, name);
}
} // namespace

ElementState* PhasorState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    // The copy keeps the values but starts its engine afresh on the voice's pool; a null clone is
    // returned untouched.
    if (clone != nullptr)
        clone->dsp.StartAfresh(&pool);
    return clone;
}

void PhasorState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // A count of -1 would turn into a huge unsigned size, so it is held at 0 before the cast.
    const auto channels = static_cast<std::size_t>(std::max(GetOutputNumChannels(0), 0));
    dsp.Prepare(maxBlockSize, channels, sampleRate);
}

void Phasor::RegisterParameters()
{
    // The constructor comes through here as well, so the flag keeps a second instance, or another
    // thread, from registering again.
    std::call_once(
        phasorRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            const ParameterRange rate{0.01f, 10.0f};
            // The sync-linear main mapper of the tempo unit; sliders and automation move logarithmically.
            ParameterDescription<float> speed("Speed", rate, ParameterUnit::SyncHertz, nullptr, 0.3f);
            speed.normalisingMapper = std::make_shared<LogMapper>(rate, 0.0f);
            phasorIds.speed = RegisterPhasorFloat(speed, "Speed");
            phasorIds.minFreq = RegisterPhasorFrequency("MinFreq", "Min Freq", 200.0f);
            phasorIds.maxFreq = RegisterPhasorFrequency("MaxFreq", "Max Freq", 3000.0f);
            // Feedback may be negative and stops at 0.99 either way, short of the gain of 1 at
            // which a loop no longer decays.
            phasorIds.feedback = RegisterPhasorShare("Feedback", {-0.99f, 0.99f}, 0.7f);
            phasorIds.depth = RegisterPhasorShare("Depth", {0.0f, 1.0f}, 1.0f);
            phasorIds.spread = RegisterPhasorShare("Spread", {0.0f, 1.0f}, 1.0f);
            ParameterDescription<std::int32_t> order("Order", 3, IntParameterRange{1, PhasorDsp::kMaxOrder});
            order.ownerType = "Phasor";
            phasorIds.order = ParameterRegistry::Instance().Register(order);
            ParameterDescription<std::int32_t> shape("LFOSHape", 0, IntParameterRange{0, 3});
            shape.displayName = "LFO Shape";
            shape.ownerType = "Phasor";
            MakeEnumEntries(shape, kPhasorShapeLabels.data(),
                            static_cast<std::int32_t>(kPhasorShapeLabels.size()));
            phasorIds.shape = ParameterRegistry::Instance().Register(shape);
        });
}

ParameterId Phasor::GetSpeedId() noexcept
{
    return phasorIds.speed;
}
ParameterId Phasor::GetMinFreqId() noexcept
{
    return phasorIds.minFreq;
}
ParameterId Phasor::GetMaxFreqId() noexcept
{
    return phasorIds.maxFreq;
}
ParameterId Phasor::GetFeedbackId() noexcept
{
    return phasorIds.feedback;
}
ParameterId Phasor::GetDepthId() noexcept
{
    return phasorIds.depth;
}
ParameterId Phasor::GetSpreadId() noexcept
{
    return phasorIds.spread;
}
ParameterId Phasor::GetOrderId() noexcept
{
    return phasorIds.order;
}
ParameterId Phasor::GetShapeId() noexcept
{
    return phasorIds.shape;
}

Phasor::Phasor(const String& elementName) : PerVoiceRecordsEffect("Phasor", elementName)
{
    // The ids must exist before the infos and the generic table below are built from them.
    RegisterParameters();
    InitSineTables();
    SetDisplayType("Phasor");
    SetStates(new PhasorState(this), new PhasorState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(phasorIds.speed, this, &Phasor::GetSpeed, &Phasor::SetSpeed));
    infos.push_back(std::make_unique<ParameterInfo<float>>(phasorIds.minFreq, this, &Phasor::GetMinFreq,
                                                           &Phasor::SetMinFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(phasorIds.maxFreq, this, &Phasor::GetMaxFreq,
                                                           &Phasor::SetMaxFreq));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(phasorIds.depth, this, &Phasor::GetDepth, &Phasor::SetDepth));
    infos.push_back(std::make_unique<ParameterInfo<float>>(phasorIds.feedback, this, &Phasor::GetFeedback,
                                                           &Phasor::SetFeedback));
    infos.push_back(std::make_unique<ParameterInfo<float>>(phasorIds.spread, this, &Phasor::GetSpread,
                                                           &Phasor::SetSpread));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(phasorIds.order, this, &Phasor::GetOrder,
                                                                  &Phasor::SetOrder));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(phasorIds.shape, this, &Phasor::GetShape,
                                                                  &Phasor::SetShape));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &Phasor::GetSyncToHost, &Phasor::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    // The position in this table is the generic number: speed is 0, feedback 4, although it was
    // registered before depth, and shape 7. Reordering would point existing generic ids at other
    // parameters.
    SetGenericIdTable({phasorIds.speed, phasorIds.minFreq, phasorIds.maxFreq, phasorIds.depth,
                       phasorIds.feedback, phasorIds.spread, phasorIds.order, phasorIds.shape});
}

void Phasor::SetSyncToHost(bool on)
{
    // Setting the mode it already has must not convert the speed a second time.
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    // The prototype converts; the states that render take the speed at the next apply step and the flag
    // from the element at their next block.
    PhasorDsp& dsp = static_cast<PhasorState*>(GetPrototypeState())->dsp;
    // The tempo goes in before the mode, since converting between hertz and beats depends on it:
    // at 120 beats per minute, 0.5 Hz corresponds to a cycle of 4 beats.
    dsp.SetTempo(tempo.lastTempo);
    dsp.SetSync(on);
    RaiseParametersChanged();
}

void Phasor::StartVoice(RenderContext& context, const Event& event)
{
    PerVoiceRecordsEffect::StartVoice(context, event);
    auto* state = static_cast<PhasorState*>(context.GetElementState(*this));
    // Seeds a voice's own state and leaves the live state alone. The seed comes from the event, so
    // voices started with equal data1 receive the same value.
    if (state != nullptr && state != GetLiveState())
        state->dsp.SeedForVoice(event.data1);
}

std::int32_t Phasor::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<PhasorState*>(context.GetElementState(*this));
    // Without a state the answer is a tenth of a second, 4800 samples at 48 kHz.
    return state != nullptr ? state->dsp.GetTailLength() : static_cast<std::int32_t>(GetSampleRate() * 0.1f);
}

void Phasor::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                     float* const* channels, bool&)
{
    auto& state = static_cast<PhasorState&>(base);
    // Kept on the element too, so that a later sync switch converts with the latest host tempo.
    tempo.lastTempo = context.tempo;
    state.dsp.SetTempo(tempo.lastTempo);
    // Sets the flag alone, not SetSync: the converted speed arrives from the prototype, and
    // converting here as well would change it twice.
    state.dsp.SetSyncFlag(tempo.sync);
    state.dsp.Process(channels, GetChannelCount(), frames);
}

void Phasor::ProcessIdle(RenderContext& context, ProcessingElementState& base, std::uint32_t frames)
{
    auto& state = static_cast<PhasorState&>(base);
    tempo.lastTempo = context.tempo;
    state.dsp.SetTempo(tempo.lastTempo);
    state.dsp.SetSyncFlag(tempo.sync);
    // The sweep keeps time while idle, at the same tempo and sync mode as in Process, so the sound
    // returns at the right point of the cycle.
    state.dsp.AdvanceLfo(frames);
}
} // namespace vyr
