/*
 * Multiplies a signal by a sine carrier, blended with the dry signal by the mix. Each block sets
 * the carrier to the stored frequency, writes one gain per sample into scratch memory and
 * multiplies every channel by that same curve. The carrier belongs to the state and its phase
 * continues from block to block, also through silent ones. Loading translates the attributes of
 * legacy documents into the two parameters.
 */
#include "Vyr/Effects/Utility/RingModulator.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
struct RingModulatorIds
{
    ParameterId freq = 0;
    ParameterId mix = 0;
};
RingModulatorIds ringModulatorIds;
std::once_flag ringModulatorRegistered;

// The owner type must be set before Register, which receives the finished description.
ParameterId RegisterRingModulatorFloat(const char* name, ParameterRange range, ParameterUnit unit,
                                       float value)
{
    ParameterDescription<float> description(name, range, unit, nullptr, value);
    description.ownerType = "RingModulator";
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

RingModulatorState::RingModulatorState(Element* owner) noexcept : ProcessingElementState(owner)
{
    // Brings the carrier in line with the default of 1000 Hz; Process sets it again at the start
    // of each block.
    carrier.SetFrequency(frequency);
}

void RingModulatorState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    carrier.SetSampleRate(sampleRate);
}

void RingModulator::RegisterParameters()
{
    // Runs its body once per process, however many instances are constructed.
    std::call_once(ringModulatorRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       ringModulatorIds.freq =
                           RegisterRingModulatorFloat("Freq", {0.1f, 2000.0f}, ParameterUnit::Hertz, 1000.0f);
                       ringModulatorIds.mix = RegisterRingModulatorFloat(
                           "Mix", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 1.0f);
                   });
}

ParameterId RingModulator::GetFreqId() noexcept
{
    return ringModulatorIds.freq;
}
ParameterId RingModulator::GetMixId() noexcept
{
    return ringModulatorIds.mix;
}

RingModulator::RingModulator(const String& elementName) : BasicProcessingElement("RingModulator", elementName)
{
    RegisterParameters();
    InitSineTables();
    SetDisplayType("Ring Modulator");
    SetStates(new RingModulatorState(this), new RingModulatorState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        ringModulatorIds.freq, this, &RingModulator::GetFrequency, &RingModulator::SetFrequency));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ringModulatorIds.mix, this, &RingModulator::GetMix,
                                                           &RingModulator::SetMix));
    AddParameterInfos(std::move(infos));
    // The position in this list is the generic id, so its order must stay as it is for ids already
    // in use.
    SetGenericIdTable({ringModulatorIds.freq, ringModulatorIds.mix});
}

bool RingModulator::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    // The base class loads first, so that the legacy values below have the last word.
    BasicProcessingElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy)
        return true;
    const std::optional<float> wet = XmlGetOptionalFloat(node, "WetMix");
    // Above 1 the value is read as a percentage: 50 becomes 0.5, while 0.5 stays 0.5. Exactly 1
    // means fully wet, not one percent.
    float mix = wet ? *wet : 1.0f;
    if (mix > 1.0f)
        mix *= 0.01f;
    Element::SetParameter(ringModulatorIds.mix, mix);
    LoadLegacyFloat(*this, node, "RingModulatorSpeed", ringModulatorIds.freq);
    return true;
}

std::int32_t RingModulator::GetTailLength(RenderContext&)
{
    // At 48000 Hz this is 4800 samples.
    return static_cast<std::int32_t>(0.1f * GetSampleRate());
}

void RingModulator::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                            float* const* channels, bool& silent)
{
    auto& state = static_cast<RingModulatorState&>(base);
    dsp::LFOHelper& carrier = state.carrier;
    // SetFrequency of this class only stores the number, so a new value reaches the carrier here,
    // at the next block.
    carrier.SetFrequency(state.frequency);
    if (silent)
    {
        // Moves the phase by the whole block in one step, without computing gains for samples that
        // are silent.
        carrier.phase += carrier.increment * frames;
        return;
    }
    // Gives the scratch memory back on leaving the function, by the early return as well.
    MemoryPool::ScopedPosition scratch(context.GetScratchPool());
    float* gain = context.GetScratchPool().AllocateArray<float>(frames);
    if (gain == nullptr)
        return;
    const float mix = state.mix;
    const float dry = 1.0f - mix;
    // The carrier advances once per sample, not once per channel, which keeps all channels in
    // phase. With a mix of 0.25, `dry` is 0.75 and a carrier of -1 gives a gain of 0.5; with a mix
    // of 1 the gain is the carrier itself.
    for (std::uint32_t i = 0; i < frames; ++i)
        gain[i] = dry + carrier.Next() * mix;
    for (std::uint32_t c = 0; c < GetChannelCount(); ++c)
        VecMulInPlace(frames, gain, channels[c]);
}
} // namespace vyr
