/*
 * Filters each prepared channel in place through a low shelf and then a high shelf. A setter
 * stores its value in one section of the state and has that section redesigned at once, so Process
 * only runs samples through finished coefficients. The design needs a sample rate: while a
 * section's rate is 0 the setters just store values, and Prepare designs both sections from them
 * later. Registration fills the shared ids before the constructor binds them to getters and
 * setters.
 */
#include "Vyr/Effects/TwoBandEq.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
struct EqIds
{
    ParameterId lowFreq = 0;
    ParameterId lowGain = 0;
    ParameterId highFreq = 0;
    ParameterId highGain = 0;
};
EqIds twoBandEqIds;
std::once_flag twoBandEqRegistered;

// Sets what the four parameters have in common, the owner type and the absence of a mapper, and
// hands back the registry's id.
ParameterId TwoBandEqRegisterFloat(const char* name, const char* displayName, ParameterRange range, float defaultValue,
                          ParameterUnit unit)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.displayName = displayName;
    description.ownerType = "TwoBandEq";
    return ParameterRegistry::Instance().Register(description);
}

// Recomputes one section from the values it holds; the caller must pass the `low` that fits the
// section, since nothing here checks it.
void Redesign(EqSection& section, bool low)
{
    // Without a rate there is nothing to design for; the new value stays in the section until
    // Prepare uses it.
    if (section.sampleRate == 0.0f)
        return;
    if (low)
        section.DesignLowShelf();
    else
        section.DesignHighShelf();
}
} // namespace

TwoBandEqState::TwoBandEqState(Element* owner) noexcept : ProcessingElementState(owner)
{
    // The same corners as the defaults in RegisterParameters; the two places have to change
    // together.
    highShelf.frequency = 10000.0f;
    lowShelf.frequency = 80.0f;
}

void TwoBandEqState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // The rate goes in before the design that uses it. A corner or rate of 0 skips the design.
    lowShelf.sampleRate = sampleRate;
    if (lowShelf.frequency != 0.0f && sampleRate != 0.0f)
        lowShelf.DesignLowShelf();
    highShelf.sampleRate = sampleRate;
    if (highShelf.frequency != 0.0f && sampleRate != 0.0f)
        highShelf.DesignHighShelf();
    // Bounds the channel index that Process passes to the sections: on a bus wider than
    // kMaxChannels, only the first kMaxChannels channels are filtered.
    channelCount = std::clamp(GetOutputNumChannels(0), 0, EqSection::kMaxChannels);
}

void TwoBandEq::RegisterParameters()
{
    std::call_once(
        twoBandEqRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            twoBandEqIds.lowFreq = TwoBandEqRegisterFloat("LowFreq", "Low Freq", {20.0f, 1200.0f}, 80.0f, ParameterUnit::Hertz);
            twoBandEqIds.lowGain =
                TwoBandEqRegisterFloat("LowGain", "Low Gain", {-24.0f, 24.0f}, 0.0f, ParameterUnit::Decibels);
            twoBandEqIds.highFreq =
                TwoBandEqRegisterFloat("HighFreq", "High Freq", {4000.0f, 20000.0f}, 10000.0f, ParameterUnit::Hertz);
            twoBandEqIds.highGain =
                TwoBandEqRegisterFloat("HighGain", "High Gain", {-24.0f, 24.0f}, 0.0f, ParameterUnit::Decibels);
        });
}

ParameterId TwoBandEq::GetLowFreqId() noexcept
{
    return twoBandEqIds.lowFreq;
}
ParameterId TwoBandEq::GetLowGainId() noexcept
{
    return twoBandEqIds.lowGain;
}
ParameterId TwoBandEq::GetHighFreqId() noexcept
{
    return twoBandEqIds.highFreq;
}
ParameterId TwoBandEq::GetHighGainId() noexcept
{
    return twoBandEqIds.highGain;
}

TwoBandEq::TwoBandEq(const String& elementName) : BasicProcessingElement("TwoBandEq", elementName)
{
    // Comes first because the parameter infos below take their ids from twoBandEqIds.
    RegisterParameters();
    SetDisplayType("2 Band EQ");
    SetStates(new TwoBandEqState(this), new TwoBandEqState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(twoBandEqIds.lowFreq, this, &TwoBandEq::GetLowFreq,
                                                           &TwoBandEq::SetLowFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(twoBandEqIds.lowGain, this, &TwoBandEq::GetLowGain,
                                                           &TwoBandEq::SetLowGain));
    infos.push_back(std::make_unique<ParameterInfo<float>>(twoBandEqIds.highFreq, this, &TwoBandEq::GetHighFreq,
                                                           &TwoBandEq::SetHighFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(twoBandEqIds.highGain, this, &TwoBandEq::GetHighGain,
                                                           &TwoBandEq::SetHighGain));
    AddParameterInfos(std::move(infos));
}

void TwoBandEq::SetLowFreq(TwoBandEqState* state, float value)
{
    state->lowShelf.frequency = value;
    Redesign(state->lowShelf, true);
}

void TwoBandEq::SetLowGain(TwoBandEqState* state, float value)
{
    // The gain has to be in the section before the redesign, which takes no value of its own.
    state->lowShelf.SetGain(value);
    Redesign(state->lowShelf, true);
}

void TwoBandEq::SetHighFreq(TwoBandEqState* state, float value)
{
    state->highShelf.frequency = value;
    Redesign(state->highShelf, false);
}

void TwoBandEq::SetHighGain(TwoBandEqState* state, float value)
{
    state->highShelf.SetGain(value);
    Redesign(state->highShelf, false);
}

std::int32_t TwoBandEq::GetTailLength(RenderContext&)
{
    // The filters can ring on after the input stops; the tenth of a second is 4410 samples at
    // 44100 Hz and 4800 at 48000 Hz.
    return static_cast<std::int32_t>(GetSampleRate() * 0.1f);
}

void TwoBandEq::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                        float* const* channels, bool& silent)
{
    auto& state = static_cast<TwoBandEqState&>(base);
    // The bus may have gained channels since the state was prepared: those pass unchanged.
    const auto count =
        std::min<std::int32_t>(state.channelCount, static_cast<std::int32_t>(GetChannelCount()));
    // `c` selects the channel in both sections, so one channel's filter memory does not mix with
    // another's. With 2 prepared channels and a bus of 6, channels 2 to 5 are untouched; with a
    // bus of 1, only channel 0 is read.
    for (std::int32_t c = 0; c < count; ++c)
    {
        float* data = channels[c];
        for (std::uint32_t i = 0; i < frames; ++i)
            data[i] = state.highShelf.ProcessSample(c, state.lowShelf.ProcessSample(c, data[i]));
    }
    // The filters can still sound after silent input, so the block is not reported as silent.
    silent = false;
}

bool TwoBandEq::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
    {
        LoadLegacyFloat(*this, node, "EQLowGain", twoBandEqIds.lowGain);
        LoadLegacyFloat(*this, node, "EQLowFreq", twoBandEqIds.lowFreq);
        LoadLegacyFloat(*this, node, "EQHighGain", twoBandEqIds.highGain);
        LoadLegacyFloat(*this, node, "EQHighFreq", twoBandEqIds.highFreq);
    }
    return true;
}
} // namespace vyr
