#include "Vyr/Effects/Phasers/Phaser.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Phasers/PhaserTail.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
struct PhaserIds
{
    ParameterId speed = 0;
    ParameterId minFreq = 0;
    ParameterId maxFreq = 0;
    ParameterId feedback = 0;
    ParameterId depth = 0;
};
PhaserIds phaserIds;
std::once_flag phaserRegistered;

ParameterId RegisterPhaserFloat(const char* name, const char* displayName, ParameterRange range,
                                ParameterUnit unit, float defaultValue)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.displayName = displayName;
    description.ownerType = "Phaser";
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

float OlderPhaserRate(const TempoSync& tempo, float speed) noexcept
{
    const float rate = tempo.sync ? tempo.lastTempo * TempoSync::kPerMinute / speed : speed;
    return rate < 10.0f ? rate : 10.0f;
}

std::int32_t OlderPhaserTail(float feedback, float minFreq, float maxFreq, float sampleRate) noexcept
{
    // Each section delays the lowest frequencies by 1 / w samples, w the normalised sweep frequency.
    const float lowest = std::min(SixStageFrequency(minFreq), SixStageFrequency(maxFreq));
    return PhaserTailSamples(feedback, 6.0 * 0.5 * static_cast<double>(sampleRate) / lowest, sampleRate);
}

PhaserState::PhaserState(Element* owner) noexcept : ProcessingElementState(owner)
{
    lfo.SetFrequency(speed);
}

ElementState* PhaserState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->chains.UseVoicePool(&pool);
    return clone;
}

void PhaserState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    lfo.SetSampleRate(sampleRate);
    chains.Resize(static_cast<std::size_t>(std::max(GetOutputNumChannels(0), 0)), SixStageChain{});
}

void Phaser::RegisterParameters()
{
    std::call_once(
        phaserRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            phaserIds.speed =
                RegisterPhaserFloat("Speed", "Speed", {0.0f, 10.0f}, ParameterUnit::SyncHertz, 0.8f);
            phaserIds.minFreq =
                RegisterPhaserFloat("MinFreq", "Min Freq", {100.0f, 20000.0f}, ParameterUnit::Hertz, 400.0f);
            phaserIds.maxFreq =
                RegisterPhaserFloat("MaxFreq", "Max Freq", {100.0f, 20000.0f}, ParameterUnit::Hertz, 800.0f);
            phaserIds.feedback = RegisterPhaserFloat("Feedback", "Feedback", {0.0f, 1.0f},
                                                     ParameterUnit::PercentNormalized, 0.7f);
            phaserIds.depth =
                RegisterPhaserFloat("Depth", "Depth", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 0.8f);
        });
}

ParameterId Phaser::GetSpeedId() noexcept
{
    return phaserIds.speed;
}
ParameterId Phaser::GetMinFreqId() noexcept
{
    return phaserIds.minFreq;
}
ParameterId Phaser::GetMaxFreqId() noexcept
{
    return phaserIds.maxFreq;
}
ParameterId Phaser::GetFeedbackId() noexcept
{
    return phaserIds.feedback;
}
ParameterId Phaser::GetDepthId() noexcept
{
    return phaserIds.depth;
}

Phaser::Phaser(const String& elementName) : PerVoiceRecordsEffect("Phaser", elementName)
{
    RegisterParameters();
    InitSineTables();
    SetStates(new PhaserState(this), new PhaserState(this));
    using Info = ParameterInfo<float>;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<Info>(phaserIds.speed, this, &Phaser::GetSpeed, &Phaser::SetSpeed));
    infos.push_back(
        std::make_unique<Info>(phaserIds.minFreq, this, &Phaser::GetMinFreq, &Phaser::SetMinFreq));
    infos.push_back(
        std::make_unique<Info>(phaserIds.maxFreq, this, &Phaser::GetMaxFreq, &Phaser::SetMaxFreq));
    infos.push_back(
        std::make_unique<Info>(phaserIds.feedback, this, &Phaser::GetFeedback, &Phaser::SetFeedback));
    infos.push_back(std::make_unique<Info>(phaserIds.depth, this, &Phaser::GetDepth, &Phaser::SetDepth));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &Phaser::GetSyncToHost, &Phaser::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable(
        {phaserIds.speed, phaserIds.minFreq, phaserIds.maxFreq, phaserIds.depth, phaserIds.feedback});
}

void Phaser::SetFeedback(PhaserState* s, float v)
{
    s->feedback = v;
    InvalidateTail();
}

void Phaser::SetSyncToHost(bool on)
{
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<PhaserState*>(GetPrototypeState());
    const float converted = on ? TempoSync::RateToDivisionBeats(tempo.lastTempo, prototype->speed)
                               : TempoSync::BeatsToRate(tempo.lastTempo, prototype->speed, 0.0f, 10.0f);
    WriteConvertedValue(*this, phaserIds.speed, prototype->speed, converted);
}

std::int32_t Phaser::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<PhaserState*>(context.GetElementState(*this));
    if (state == nullptr)
        return static_cast<std::int32_t>(context.GetSampleRate() * 0.1f);
    return OlderPhaserTail(state->feedback, state->minFreq, state->maxFreq, context.GetSampleRate());
}

void Phaser::UpdateRate(RenderContext& context, PhaserState& state)
{
    tempo.lastTempo = context.tempo;
    const float rate = OlderPhaserRate(tempo, state.speed);
    state.lfo.SetFrequency(rate);
}

void Phaser::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                     float* const* channels, bool&)
{
    auto& state = static_cast<PhaserState&>(base);
    UpdateRate(context, state);
    const float scale = 1.0f / (GetSampleRate() * 0.5f);
    const float lo = SixStageFrequency(state.minFreq) * scale;
    const float hi = SixStageFrequency(state.maxFreq) * scale;
    MemoryPool::ScopedPosition scratch(context.GetScratchPool());
    float* w = context.GetScratchPool().AllocateArray<float>(frames);
    if (w == nullptr)
        return;
    SixStageSweep(state.lfo, lo, hi, w, frames);
    const float feedback = SixStageFeedback(state.feedback);
    const float depth = HeldInRange(state.depth, 0.0f, 1.0f);
    const auto count = std::min<std::size_t>(state.chains.size(), GetChannelCount());
    for (std::size_t c = 0; c < count; ++c)
        RunSixStageChain(state.chains[c], channels[c], w, frames, feedback, depth);
}

void Phaser::ProcessIdle(RenderContext& context, ProcessingElementState& base, std::uint32_t frames)
{
    auto& state = static_cast<PhaserState&>(base);
    UpdateRate(context, state);
    state.lfo.phase += state.lfo.increment * frames;
}

bool Phaser::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
    {
        LoadLegacyFloat(*this, node, "PhaserSpeed", phaserIds.speed);
        LoadLegacyFloat(*this, node, "PhaserMinFreq", phaserIds.minFreq);
        LoadLegacyFloat(*this, node, "PhaserMaxFreq", phaserIds.maxFreq);
        LoadLegacyFloat(*this, node, "PhaserDepth", phaserIds.depth);
        LoadLegacyFloat(*this, node, "PhaserFeedBack", phaserIds.feedback);
    }
    return true;
}
} // namespace vyr
