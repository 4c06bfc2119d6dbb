#include "Vyr/Effects/Phasers/CrossPhaser.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Phasers/Phaser.h"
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
struct CrossPhaserIds
{
    ParameterId speed = 0;
    ParameterId minFreq = 0;
    ParameterId maxFreq = 0;
    ParameterId feedback = 0;
    ParameterId depth = 0;
};
CrossPhaserIds crossPhaserIds;
std::once_flag crossPhaserRegistered;

ParameterId RegisterCrossPhaserFloat(const char* name, const char* displayName, ParameterRange range,
                                     ParameterUnit unit, float defaultValue)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.displayName = displayName;
    description.ownerType = "CrossPhaser";
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

ElementState* CrossPhaserState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->channels.UseVoicePool(&pool);
    return clone;
}

void CrossPhaserState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    const std::size_t count =
        channels.Resize(static_cast<std::size_t>(std::max(GetOutputNumChannels(0), 0)), CrossPhaserChannel{});
    for (std::size_t i = 0; i < count; ++i)
    {
        dsp::LFOHelper& lfo = channels[i].lfo;
        lfo.table.SetShared(0);
        lfo.SetSampleRate(sampleRate);
        lfo.SetFrequency(speed);
        const float share = static_cast<float>(i) * 4294967296.0f / static_cast<float>(count);
        lfo.phase = static_cast<std::uint32_t>(static_cast<std::uint64_t>(share));
    }
}

void CrossPhaser::RegisterParameters()
{
    std::call_once(
        crossPhaserRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            crossPhaserIds.speed =
                RegisterCrossPhaserFloat("Speed", "Speed", {0.0f, 10.0f}, ParameterUnit::SyncHertz, 0.8f);
            crossPhaserIds.minFreq = RegisterCrossPhaserFloat("MinFreq", "Min Freq", {100.0f, 20000.0f},
                                                              ParameterUnit::Hertz, 400.0f);
            crossPhaserIds.maxFreq = RegisterCrossPhaserFloat("MaxFreq", "Max Freq", {100.0f, 20000.0f},
                                                              ParameterUnit::Hertz, 800.0f);
            crossPhaserIds.feedback = RegisterCrossPhaserFloat("Feedback", "Feedback", {0.0f, 1.0f},
                                                               ParameterUnit::PercentNormalized, 0.7f);
            crossPhaserIds.depth = RegisterCrossPhaserFloat("Depth", "Depth", {0.0f, 1.0f},
                                                            ParameterUnit::PercentNormalized, 0.8f);
        });
}

ParameterId CrossPhaser::GetSpeedId() noexcept
{
    return crossPhaserIds.speed;
}
ParameterId CrossPhaser::GetMinFreqId() noexcept
{
    return crossPhaserIds.minFreq;
}
ParameterId CrossPhaser::GetMaxFreqId() noexcept
{
    return crossPhaserIds.maxFreq;
}
ParameterId CrossPhaser::GetFeedbackId() noexcept
{
    return crossPhaserIds.feedback;
}
ParameterId CrossPhaser::GetDepthId() noexcept
{
    return crossPhaserIds.depth;
}

CrossPhaser::CrossPhaser(const String& elementName) : PerVoiceRecordsEffect("CrossPhaser", elementName)
{
    RegisterParameters();
    InitSineTables();
    SetDisplayType("Cross Phaser");
    SetStates(new CrossPhaserState(this), new CrossPhaserState(this));
    using Info = ParameterInfo<float>;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(
        std::make_unique<Info>(crossPhaserIds.speed, this, &CrossPhaser::GetSpeed, &CrossPhaser::SetSpeed));
    infos.push_back(std::make_unique<Info>(crossPhaserIds.minFreq, this, &CrossPhaser::GetMinFreq,
                                           &CrossPhaser::SetMinFreq));
    infos.push_back(std::make_unique<Info>(crossPhaserIds.maxFreq, this, &CrossPhaser::GetMaxFreq,
                                           &CrossPhaser::SetMaxFreq));
    infos.push_back(std::make_unique<Info>(crossPhaserIds.feedback, this, &CrossPhaser::GetFeedback,
                                           &CrossPhaser::SetFeedback));
    infos.push_back(
        std::make_unique<Info>(crossPhaserIds.depth, this, &CrossPhaser::GetDepth, &CrossPhaser::SetDepth));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &CrossPhaser::GetSyncToHost,
                                                          &CrossPhaser::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({crossPhaserIds.speed, crossPhaserIds.minFreq, crossPhaserIds.maxFreq,
                       crossPhaserIds.depth, crossPhaserIds.feedback});
}

void CrossPhaser::SetFeedback(CrossPhaserState* s, float v)
{
    s->feedback = v;
    InvalidateTail();
}

void CrossPhaser::SetSyncToHost(bool on)
{
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<CrossPhaserState*>(GetPrototypeState());
    const float converted = on ? TempoSync::RateToDivisionBeats(tempo.lastTempo, prototype->speed)
                               : TempoSync::BeatsToRate(tempo.lastTempo, prototype->speed, 0.0f, 10.0f);
    WriteConvertedValue(*this, crossPhaserIds.speed, prototype->speed, converted);
}

std::int32_t CrossPhaser::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<CrossPhaserState*>(context.GetElementState(*this));
    if (state == nullptr)
        return static_cast<std::int32_t>(context.GetSampleRate() * 0.1f);
    return OlderPhaserTail(state->feedback, state->minFreq, state->maxFreq, context.GetSampleRate());
}

void CrossPhaser::UpdateRate(RenderContext& context, CrossPhaserState& state)
{
    tempo.lastTempo = context.tempo;
    const float rate = OlderPhaserRate(tempo, state.speed);
    const auto count = std::min<std::size_t>(state.channels.size(), GetChannelCount());
    for (std::size_t c = 0; c < count; ++c)
        state.channels[c].lfo.SetFrequency(rate);
}

void CrossPhaser::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                          float* const* channels, bool&)
{
    auto& state = static_cast<CrossPhaserState&>(base);
    UpdateRate(context, state);
    const float scale = 1.0f / (GetSampleRate() * 0.5f);
    const float lo = SixStageFrequency(state.minFreq) * scale;
    const float hi = SixStageFrequency(state.maxFreq) * scale;
    MemoryPool::ScopedPosition scratch(context.GetScratchPool());
    float* w = context.GetScratchPool().AllocateArray<float>(frames);
    if (w == nullptr)
        return;
    const float feedback = SixStageFeedback(state.feedback);
    const float depth = HeldInRange(state.depth, 0.0f, 1.0f);
    const auto count = std::min<std::size_t>(state.channels.size(), GetChannelCount());
    for (std::size_t c = 0; c < count; ++c)
    {
        SixStageSweep(state.channels[c].lfo, lo, hi, w, frames);
        RunSixStageChain(state.channels[c].chain, channels[c], w, frames, feedback, depth);
    }
}

void CrossPhaser::ProcessIdle(RenderContext& context, ProcessingElementState& base, std::uint32_t frames)
{
    auto& state = static_cast<CrossPhaserState&>(base);
    UpdateRate(context, state);
    const auto count = std::min<std::size_t>(state.channels.size(), GetChannelCount());
    for (std::size_t c = 0; c < count; ++c)
        state.channels[c].lfo.phase += state.channels[c].lfo.increment * frames;
}

bool CrossPhaser::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
    {
        LoadLegacyFloat(*this, node, "CrossPhaserSpeed", crossPhaserIds.speed);
        LoadLegacyFloat(*this, node, "CrossPhaserMinFreq", crossPhaserIds.minFreq);
        LoadLegacyFloat(*this, node, "CrossPhaserMaxFreq", crossPhaserIds.maxFreq);
        LoadLegacyFloat(*this, node, "CrossPhaserDepth", crossPhaserIds.depth);
        LoadLegacyFloat(*this, node, "CrossPhaserFeedBack", crossPhaserIds.feedback);
    }
    return true;
}
} // namespace vyr
