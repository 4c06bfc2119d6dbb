#include "Vyr/Effects/Delays/Zedo.h"

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace vyr
{
namespace
{
struct ZedoIds
{
    ParameterId trash = 0;
    ParameterId spread = 0;
    ParameterId delay = 0;
    ParameterId feedback = 0;
    ParameterId wet = 0;
    ParameterId dry = 0;
    ParameterId distortionMode = 0;
    ParameterId interpolationTime = 0;
};
ZedoIds zedoIds;
std::once_flag zedoRegistered;
const char* const kZedoModes[] = {"Tape", "Tape/Tube", "Analog"};

ParameterId RegisterZedoFloat(const char* name, float low, float high, float defaultValue, ParameterUnit unit)
{
    ParameterDescription<float> description(name, ParameterRange{low, high}, unit, nullptr, defaultValue);
    description.ownerType = "Zedo";
    return ParameterRegistry::Instance().Register(description);
}

/** A legacy percentage attribute set as a 0..1 value. */
void LoadLegacyPercent(Element& element, const tinyxml2::XMLElement* node, const char* attribute,
                       ParameterId id)
{
    if (const std::optional<float> value =
            node != nullptr ? XmlGetOptionalFloat(node, attribute) : std::nullopt)
        element.Element::SetParameter(id, *value * 0.01f);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ElementState* BuzzState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void BuzzState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<Zedo*>(GetOwner());
    const auto channels = static_cast<std::size_t>(
        std::clamp(GetOutputNumChannels(0), 0, static_cast<int>(BuzzDsp::kMaxChannels)));
    float* lines = nullptr;
    if (owner != nullptr && owner->GetPrototypeState() != this && sampleRate > 0.0f && channels > 0)
        lines = memory.Take(channels * BuzzDsp::LineLength(sampleRate));
    if (owner != nullptr)
    {
        kernel.SetSync(owner->GetSyncToHost());
        kernel.SetTempo(owner->GetLastTempo());
    }
    kernel.Prepare(maxBlockSize, channels, sampleRate, lines);
}

// ---- Element ----------------------------------------------------------------------------------------------

void Zedo::RegisterParameters()
{
    std::call_once(zedoRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       using U = ParameterUnit;
                       ZedoIds& ids = zedoIds;
                       ids.trash = RegisterZedoFloat("Trash", 0.0f, 1.0f, 0.25f, U::PercentNormalized);
                       ids.spread = RegisterZedoFloat("Spread", 0.0f, 2.0f, 1.0f, U::PercentNormalized);
                       ids.delay = RegisterZedoFloat("Delay", 40.0f, 2000.0f, 200.0f, U::SyncMilliSeconds);
                       ids.feedback = RegisterZedoFloat("Feedback", 0.0f, 1.0f, 0.2f, U::PercentNormalized);
                       ids.wet = RegisterZedoFloat("Wet", 0.0f, 1.0f, 0.5f, U::PercentNormalized);
                       ids.dry = RegisterZedoFloat("Dry", 0.0f, 1.0f, 0.5f, U::PercentNormalized);
                       ParameterDescription<std::int32_t> mode("DistortionMode", 0, IntParameterRange{0, 2});
                       mode.displayName = "Distortion Mode";
                       mode.ownerType = "Zedo";
                       MakeEnumEntries(mode, kZedoModes, 3);
                       ids.distortionMode = ParameterRegistry::Instance().Register(mode);
                       const ParameterRange glide{0.01f, 1.0f};
                       ParameterDescription<float> time("InterpolationTime", glide, U::Seconds, nullptr,
                                                        0.1f);
                       time.ownerType = "Zedo";
                       // A logarithmic knob over a linear value.
                       auto knob = std::make_shared<LogMapper>(glide, 0.0f);
                       time.normalisingMapper = knob;
                       time.sourceMapper = knob;
                       ids.interpolationTime = ParameterRegistry::Instance().Register(time);
                   });
}

ParameterId Zedo::GetTrashId() noexcept
{
    return zedoIds.trash;
}
ParameterId Zedo::GetSpreadId() noexcept
{
    return zedoIds.spread;
}
ParameterId Zedo::GetDelayId() noexcept
{
    return zedoIds.delay;
}
ParameterId Zedo::GetFeedbackId() noexcept
{
    return zedoIds.feedback;
}
ParameterId Zedo::GetWetId() noexcept
{
    return zedoIds.wet;
}
ParameterId Zedo::GetDryId() noexcept
{
    return zedoIds.dry;
}
ParameterId Zedo::GetDistortionModeId() noexcept
{
    return zedoIds.distortionMode;
}
ParameterId Zedo::GetInterpolationTimeId() noexcept
{
    return zedoIds.interpolationTime;
}

Zedo::Zedo(const String& elementName) : DelayElement("Zedo", elementName)
{
    RegisterParameters();
    SetDisplayType("Analog Tape Delay");
    SetStates(new BuzzState(this), new BuzzState(this));
    const ZedoIds& ids = zedoIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &Zedo::GetSyncToHost, &Zedo::SetSyncToHost));
    auto addFloat =
        [&](ParameterId id, float (Zedo::*get)(BuzzState*) const, void (Zedo::*set)(BuzzState*, float))
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, get, set)); };
    addFloat(ids.trash, &Zedo::GetTrash, &Zedo::SetTrash);
    addFloat(ids.spread, &Zedo::GetSpread, &Zedo::SetSpread);
    addFloat(ids.delay, &Zedo::GetDelay, &Zedo::SetDelay);
    addFloat(ids.feedback, &Zedo::GetFeedback, &Zedo::SetFeedback);
    addFloat(ids.dry, &Zedo::GetDry, &Zedo::SetDry);
    addFloat(ids.wet, &Zedo::GetWet, &Zedo::SetWet);
    addFloat(ids.interpolationTime, &Zedo::GetInterpolationTime, &Zedo::SetInterpolationTime);
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids.distortionMode, this, &Zedo::GetDistortionMode, &Zedo::SetDistortionMode));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({ids.delay, ids.feedback, ids.trash, ids.spread, ids.distortionMode,
                       ids.interpolationTime, ids.dry, ids.wet});
}

void Zedo::SetTrash(BuzzState* s, float v)
{
    s->kernel.SetTrash(v);
    InvalidateTail();
}
void Zedo::SetDelay(BuzzState* s, float v)
{
    s->kernel.SetDelayTime(v * 0.001f);
    InvalidateTail();
}
void Zedo::SetFeedback(BuzzState* s, float v)
{
    s->kernel.feedback = v;
    InvalidateTail();
}
void Zedo::SetDistortionMode(BuzzState* s, std::int32_t v)
{
    s->kernel.SetDistortionMode(v);
    InvalidateTail();
}

void Zedo::SetSyncToHost(bool on)
{
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<BuzzState*>(GetPrototypeState());
    BuzzDsp& kernel = prototype->kernel;
    kernel.SetSync(on);
    const float converted =
        on ? tempo.SecondsToDivisionBeats(kernel.GetDelayTime())
           : tempo.BeatsToSeconds(kernel.GetDelayTime(), BuzzDsp::kMinSeconds, BuzzDsp::kMaxSeconds);
    // The parameter reads the field x 1000: listeners are told through the converted field.
    WriteConvertedValue(*this, zedoIds.delay, kernel.DelayTimeField(), converted);
    kernel.SetDelayTime(converted);
    InvalidateTail();
}

std::int32_t Zedo::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<BuzzState*>(context.GetElementState(*this));
    if (state == nullptr)
        state = static_cast<BuzzState*>(GetLiveState());
    return state != nullptr ? state->kernel.GetTailLength() : 0;
}

std::size_t Zedo::VoiceBytes() const
{
    const int channels = std::clamp(GetOutputNumChannels(0), 2, static_cast<int>(BuzzDsp::kMaxChannels));
    return static_cast<std::size_t>(channels) * BuzzDsp::LineLength(GetSampleRate()) * sizeof(float) + 64;
}

void Zedo::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                   float* const* channels, bool&)
{
    auto& state = static_cast<BuzzState&>(base);
    BuzzDsp& kernel = state.kernel;
    tempo.lastTempo = context.tempo;
    // Every kernel follows the element's mode and the host's tempo; its lengths move with them.
    if (kernel.GetSync() != tempo.sync)
    {
        kernel.SetSync(tempo.sync);
        kernel.SetDelayTime(kernel.GetDelayTime());
    }
    kernel.SetTempo(context.tempo);
    MemoryPool::ScopedPosition scratch(context.GetScratchPool());
    kernel.Process(channels, GetChannelCount(), frames, context.GetScratchPool());
}

bool Zedo::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
    {
        const ZedoIds& ids = zedoIds;
        LoadLegacyFloat(*this, node, "BuzzDelay", ids.delay);
        LoadLegacyPercent(*this, node, "BuzzFeedback", ids.feedback);
        LoadLegacyFloat(*this, node, "BuzzSpread", ids.spread);
        LoadLegacyFloat(*this, node, "BuzzTrash", ids.trash);
        LoadLegacyPercent(*this, node, "BuzzWetOut", ids.wet);
        LoadLegacyPercent(*this, node, "BuzzDryOut", ids.dry);
        LoadLegacyInt(*this, node, "BuzzDistortionMode", ids.distortionMode);
    }
    return true;
}
} // namespace vyr
