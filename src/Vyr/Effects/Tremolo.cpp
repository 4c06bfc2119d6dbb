/*
 * Fades every channel up and down with one sine LFO. The constructor registers the parameters,
 * then makes the states from which Process takes depth, rate and LFO phase. For a block, Process
 * stores the context's tempo in the element, sets the LFO rate from it and the state's stored
 * rate, fills one gain curve in scratch memory and multiplies the channels by it. Tempo and sync
 * flag belong to the element, so its states share them.
 */
#include "Vyr/Effects/Tremolo.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
struct TremoloIds
{
    ParameterId depth = 0;
    ParameterId freq = 0;
};
TremoloIds tremoloIds;
// Lets the first caller fill the ids above; a concurrent caller waits until they are complete.
std::once_flag tremoloRegistered;
} // namespace

TremoloState::TremoloState(Element* owner) : ProcessingElementState(owner)
{
    // Starts the LFO at the default 5 Hz, in step with the stored rate before a block has run.
    lfo.SetFrequency(rate);
}

void TremoloState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    lfo.SetSampleRate(sampleRate);
}

void Tremolo::RegisterParameters()
{
    std::call_once(tremoloRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       ParameterDescription<float> depth("Depth", ParameterRange{0.0f, 1.0f},
                                                         ParameterUnit::PercentNormalized, nullptr, 1.0f);
                       depth.modulationType = std::make_shared<MultiplicativeParameterModulation>();
                       depth.multiplicative = 1;
                       depth.ownerType = "Tremolo";
                       tremoloIds.depth = registry.Register(depth);
                       // No mapper given: the tempo unit gets the sync-linear one.
                       ParameterDescription<float> freq("Freq", ParameterRange{kMinRate, kMaxRate},
                                                        ParameterUnit::SyncHertz, nullptr, 5.0f);
                       freq.ownerType = "Tremolo";
                       tremoloIds.freq = registry.Register(freq);
                   });
}

ParameterId Tremolo::GetDepthId() noexcept
{
    return tremoloIds.depth;
}
ParameterId Tremolo::GetFreqId() noexcept
{
    return tremoloIds.freq;
}

Tremolo::Tremolo(const String& elementName) : BasicProcessingElement("Tremolo", elementName)
{
    // Has to come first: the ids read below are 0 until registration has run.
    RegisterParameters();
    SetStates(new TremoloState(this), new TremoloState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(tremoloIds.freq, this, &Tremolo::GetRate, &Tremolo::SetRate));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(tremoloIds.depth, this, &Tremolo::GetDepth, &Tremolo::SetDepth));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &Tremolo::GetSyncToHost, &Tremolo::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({tremoloIds.freq, tremoloIds.depth, ProcessingElement::GetSyncToHostId()});
}

void Tremolo::SetSyncToHost(bool on)
{
    auto* prototype = static_cast<TremoloState*>(GetPrototypeState());
    SwitchSyncedRate(*this, tempo, on, tremoloIds.freq, prototype->rate, kMinRate, kMaxRate);
}

std::int32_t Tremolo::GetTailLength(RenderContext&)
{
    // The gain acts only on the current sample, so nothing rings on after the input ends.
    return 0;
}

void Tremolo::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                      float* const* channels, bool&)
{
    auto& state = static_cast<TremoloState&>(base);
    // Stored before CurrentRate reads it. Synced at tempo 120, a stored 0.5 beats gives 120 / 60 /
    // 0.5 = 4 Hz.
    tempo.lastTempo = context.tempo;
    state.lfo.SetFrequency(tempo.CurrentRate(state.rate));

    MemoryPool::ScopedPosition scratch(context.GetScratchPool());
    // One curve serves all channels, so the LFO advances once per frame whatever the channel
    // count. With no scratch memory left, the block passes unchanged and the phase stays put.
    float* gain = context.GetScratchPool().AllocateArray<float>(frames);
    if (gain == nullptr)
        return;
    const float depth = state.depth;
    // An LFO value of -1 gives gain 1 and +1 gives 1 - depth; at depth 0.5 a value of 0 gives 1 -
    // 0.25 = 0.75.
    for (std::uint32_t i = 0; i < frames; ++i)
        gain[i] = 1.0f + depth * (-0.5f * state.lfo.Next() - 0.5f);
    for (std::uint32_t c = 0; c < GetChannelCount(); ++c)
        VecMulInPlace(frames, gain, channels[c]);
}

bool Tremolo::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
    {
        LoadLegacyFloat(*this, node, "TremoloSpeed", tremoloIds.freq);
        LoadLegacyFloat(*this, node, "TremoloDepth", tremoloIds.depth);
    }
    return true;
}
} // namespace vyr
