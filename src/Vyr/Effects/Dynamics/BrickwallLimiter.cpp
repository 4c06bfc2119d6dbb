#include "Vyr/Effects/Dynamics/BrickwallLimiter.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
struct BrickwallIds
{
    ParameterId threshold = 0;
    ParameterId margin = 0;
    ParameterId release = 0;
    ParameterId mix = 0;
};
BrickwallIds brickwallIds;
std::once_flag brickwallRegistered;

ParameterId RegisterBrickwallFloat(const char* name, ParameterRange range, float defaultValue,
                                   ParameterUnit unit)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    return ParameterRegistry::Instance().Register(description);
}

std::uint32_t BrickwallChannels(std::int32_t channels) noexcept
{
    return static_cast<std::uint32_t>(std::clamp<std::int32_t>(
        channels, 0, static_cast<std::int32_t>(BrickwallLimiterState::kMaxChannels)));
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ElementState* BrickwallLimiterState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->voicePool = &pool;
    return clone;
}

void BrickwallLimiterState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    core.SetSampleRate(sampleRate);
    Element* owner = GetOwner();
    const std::uint32_t channels = owner != nullptr && owner->GetPrototypeState() == this
                                       ? 0
                                       : BrickwallChannels(GetOutputNumChannels(0));
    const std::size_t floats = channels > 0 ? BrickwallLimiterCore::FloatsFor(channels) : 0;
    float* memory = floats > 0 ? StateMemory(voicePool, heapMemory, floats) : nullptr;
    // A refused request leaves the core unattached: its voice passes the signal unchanged.
    core.Attach(memory, memory != nullptr ? channels : 0);
}

void BrickwallLimiterState::Reset()
{
    core.Reset();
}

// ---- Element ----------------------------------------------------------------------------------------------

void BrickwallLimiter::RegisterParameters()
{
    std::call_once(brickwallRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       brickwallIds.threshold =
                           RegisterBrickwallFloat("Threshold", {-20.0f, 0.0f}, 0.0f, ParameterUnit::Decibels);
                       brickwallIds.margin =
                           RegisterBrickwallFloat("Margin", {-5.0f, 0.0f}, 0.0f, ParameterUnit::Decibels);
                       brickwallIds.release = RegisterBrickwallFloat("Release", {10.0f, 500.0f}, 100.0f,
                                                                     ParameterUnit::MilliSeconds);
                       brickwallIds.mix = RegisterBrickwallFloat("Mix", {0.0f, 1.0f}, 1.0f,
                                                                 ParameterUnit::PercentNormalized);
                   });
}

ParameterId BrickwallLimiter::GetThresholdId() noexcept
{
    return brickwallIds.threshold;
}
ParameterId BrickwallLimiter::GetMarginId() noexcept
{
    return brickwallIds.margin;
}
ParameterId BrickwallLimiter::GetReleaseId() noexcept
{
    return brickwallIds.release;
}
ParameterId BrickwallLimiter::GetMixId() noexcept
{
    return brickwallIds.mix;
}

BrickwallLimiter::BrickwallLimiter(const String& elementName)
    : BasicProcessingElement("BrickwallLimiter", elementName)
{
    RegisterParameters();
    SetDisplayType(String("Studio Limiter"));
    SetStates(new BrickwallLimiterState(this), new BrickwallLimiterState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        brickwallIds.threshold, this, &BrickwallLimiter::GetThreshold, &BrickwallLimiter::SetThreshold));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        brickwallIds.margin, this, &BrickwallLimiter::GetMargin, &BrickwallLimiter::SetMargin));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        brickwallIds.release, this, &BrickwallLimiter::GetRelease, &BrickwallLimiter::SetRelease));
    infos.push_back(std::make_unique<ParameterInfo<float>>(brickwallIds.mix, this, &BrickwallLimiter::GetMix,
                                                           &BrickwallLimiter::SetMix));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({brickwallIds.threshold, brickwallIds.margin, brickwallIds.release, brickwallIds.mix});
}

bool BrickwallLimiter::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy)
        return true;
    LoadLegacyFloat(*this, node, "BrickwallLimiterThreshold", brickwallIds.threshold);
    LoadLegacyFloat(*this, node, "BrickwallLimiterMargin", brickwallIds.margin);
    LoadLegacyFloat(*this, node, "BrickwallLimiterRelease", brickwallIds.release);
    return true;
}

std::int32_t BrickwallLimiter::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<BrickwallLimiterState*>(context.GetElementState(*this));
    const float release = state != nullptr ? HeldInRange(state->settings.releaseMs, 10.0f, 500.0f) : 100.0f;
    const auto samples = static_cast<std::int32_t>(std::trunc(release * 0.001f * GetSampleRate()));
    // At least the delay: at low rates a short release would let the effect sleep while its lines still hold
    // the end of the sound.
    return std::max(samples, static_cast<std::int32_t>(BrickwallLimiterCore::kDelay));
}

void BrickwallLimiter::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                               float* const* channels, bool&)
{
    auto& state = static_cast<BrickwallLimiterState&>(base);
    state.core.Process(channels, GetChannelCount(), frames, state.settings);
}

std::size_t BrickwallLimiter::VoiceBytes(std::int32_t channels) noexcept
{
    // With room for the arena's rounding of the record and of the buffers.
    return sizeof(BrickwallLimiterState) +
           BrickwallLimiterCore::FloatsFor(BrickwallChannels(channels)) * sizeof(float) + 64;
}

void BrickwallLimiter::ReserveVoiceMemory()
{
    voiceMemory.ReserveInKeygroupOf(*this, VoiceBytes(std::max(GetOutputNumChannels(0), 2)));
}

void BrickwallLimiter::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

void BrickwallLimiter::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}
} // namespace vyr
