#include "Vyr/Engine/Synth/HandleExclusiveGroupInterface.h"

#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** A choke fades its voices out over 10 ms. */
constexpr double kChokeFadeSeconds = 0.01;
/** Groups when the range is not registered yet: the "ExclusiveGroup" maximum. */
constexpr std::int32_t kDefaultGroupCount = 32;

std::size_t GroupCount()
{
    BasicSynthElement::RegisterParameters();
    const ParameterDescription<std::int32_t>* description =
        ParameterRegistry::Instance().FindInt(BasicSynthElement::GetExclusiveGroupId());
    const std::int32_t count = description != nullptr ? description->max : kDefaultGroupCount;
    return static_cast<std::size_t>(std::max(count, 0));
}

HandleExclusiveGroupInterface* TableAbove(BasicSynthElement& element)
{
    return dynamic_cast<HandleExclusiveGroupInterface*>(element.GetParent());
}
} // namespace

HandleExclusiveGroupInterface::HandleExclusiveGroupInterface() : groups(GroupCount())
{
    for (ExclusiveGroupEntry& entry : groups)
        entry.voices.reserve(kVoicesPerGroup);
}

HandleExclusiveGroupInterface::~HandleExclusiveGroupInterface() = default;

std::uint32_t HandleExclusiveGroupInterface::GetChokeFadeLength(float sampleRate) noexcept
{
    const double samples = std::nearbyint(static_cast<double>(sampleRate) * kChokeFadeSeconds);
    return samples > 0.0 ? static_cast<std::uint32_t>(samples) : 0u;
}

ExclusiveGroupEntry* HandleExclusiveGroupInterface::FindGroup(std::int32_t group) noexcept
{
    if (group < 1 || static_cast<std::size_t>(group) > groups.size())
        return nullptr;
    return &groups[static_cast<std::size_t>(group) - 1];
}

void HandleExclusiveGroupInterface::RegisterStartingVoice(BasicSynthElement& element, RenderContext& context,
                                                          VoiceContext& voice, VoiceChokeHandler& handler)
{
    const std::int32_t group = element.GetExclusiveGroup();
    if (group < 1)
        return;
    if (HandleExclusiveGroupInterface* table = TableAbove(element))
        table->RegisterVoice(group, context, voice, handler);
}

void HandleExclusiveGroupInterface::UnregisterEndingVoice(BasicSynthElement& element, VoiceContext& voice)
{
    const std::int32_t group = element.GetExclusiveGroup();
    if (group < 1)
        return;
    if (HandleExclusiveGroupInterface* table = TableAbove(element))
        table->UnregisterVoice(group, voice);
}

void HandleExclusiveGroupInterface::RegisterVoice(std::int32_t group, RenderContext& context,
                                                  VoiceContext& voice, VoiceChokeHandler& handler)
{
    ExclusiveGroupEntry* entry = FindGroup(group);
    if (entry == nullptr)
        return;
    const Event& trigger = voice.GetStartEvent();
    const std::uint64_t now = context.GetRunningSampleCount();
    const bool sameTrigger = trigger == entry->lastTrigger && entry->lastStamp == now;
    if (!entry->voices.empty() && !sameTrigger)
    {
        for (VoiceContext* choked : entry->voices)
        {
            if (choked->IsStolen() || choked->GetKeygroup() == nullptr ||
                choked->GetState() == VoiceContext::State::Stopping)
                continue;
            handler.LowerVoiceCount(*choked);
            choked->StartStealFade(GetChokeFadeLength(handler.GetVoiceSampleRate(*choked)));
        }
        entry->voices.clear();
    }
    // Never grows on the audio thread: a surplus voice of one trigger stays unlisted.
    if (entry->voices.size() < entry->voices.capacity())
        entry->voices.push_back(&voice);
    entry->lastTrigger = trigger;
    entry->lastStamp = now;
}

void HandleExclusiveGroupInterface::UnregisterVoice(std::int32_t group, VoiceContext& voice)
{
    ExclusiveGroupEntry* entry = FindGroup(group);
    if (entry == nullptr || voice.GetState() == VoiceContext::State::Pending)
        return;
    const auto place = std::find(entry->voices.begin(), entry->voices.end(), &voice);
    if (place != entry->voices.end())
        entry->voices.erase(place);
}
} // namespace vyr
