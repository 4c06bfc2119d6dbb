#include "Vyr/Modulation/ScriptEventModulation.h"

#include "Vyr/Engine/ModulationRouting/ConstantControlOutput.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/RenderContextEventList.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Modulation/ModulationElementTypes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
ScriptEventModulation::ParameterIds scriptEventModulationIds;
std::once_flag scriptEventModulationIdsRegistered;

const String& ScriptEventModulationRegistered(const String& typeName)
{
    RegisterModulationElementTypes();
    return typeName;
}

constexpr std::uint32_t kSlot = ProcessingElement::kSubBlockSize;

/** Frames of a ramp time in milliseconds: rounded, and never beyond what the ramp counts. */
int RampFrames(float milliseconds, float sampleRate) noexcept
{
    const double frames = std::floor(static_cast<double>(milliseconds) * 0.001 * sampleRate + 0.5);
    return frames < static_cast<double>(INT_MAX) ? static_cast<int>(frames) : INT_MAX;
}
} // namespace

void ScriptEventModulation::RegisterParameters()
{
    std::call_once(scriptEventModulationIdsRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       // Both live in the element: one value for every voice, never in a state.
                       ParameterDescription<std::int32_t> id("EventId", 0, IntParameterRange{0, 127},
                                                             ParameterUnit::Generic, false, true);
                       id.displayName = "Event Id";
                       id.SetFlag(ParameterFlag::modulatable, false);
                       scriptEventModulationIds.eventId = registry.Register(id);
                       ParameterDescription<bool> bipolar("Bipolar", true, false, true);
                       bipolar.SetFlag(ParameterFlag::modulatable, false);
                       scriptEventModulationIds.bipolar = registry.Register(bipolar);
                   });
}

const ScriptEventModulation::ParameterIds& ScriptEventModulation::GetParameterIds() noexcept
{
    return scriptEventModulationIds;
}

ScriptEventModulation::ScriptEventModulation(const String& elementName)
    : ControlSignalSource(ScriptEventModulationRegistered(String("ScriptEventModulation")), elementName, kBipolar)
{
    SetReceivesEvents(true);
    SetDisplayType(String("Script Event Modulation"));
    SetStates(new ScriptEventModulationState(this), new ScriptEventModulationState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        scriptEventModulationIds.eventId, this, &ScriptEventModulation::GetEventId, &ScriptEventModulation::SetEventId));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(
        scriptEventModulationIds.bipolar, this, &ScriptEventModulation::GetBipolar, &ScriptEventModulation::SetBipolar));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({scriptEventModulationIds.eventId, scriptEventModulationIds.bipolar});
    SetActive(true);
}

ScriptEventModulation::~ScriptEventModulation()
{
    ReleaseVoiceStates();
    SetStates(nullptr, nullptr);
}

void ScriptEventModulation::HandleEvents(RenderContext& context, const EventList& list)
{
    ControlSignalSource::HandleEvents(context, list);
    events = nullptr;
    eventCount = 0;
    eventsContext = &context;
    eventsBlock = context.GetBlockCounter();
    const auto matches = [this](const Event& event)
    { return event.type == EventType::ScriptModulation && event.data1 == eventId; };
    const auto count = static_cast<std::size_t>(std::count_if(list.begin(), list.end(), matches));
    if (count == 0)
        return;
    // The source pool lives for the whole block; the first pool is handed back by every renderer.
    Event* copy = context.GetSourcePool().AllocateArray<Event>(count);
    if (copy == nullptr)
        return;
    std::copy_if(list.begin(), list.end(), copy, matches);
    events = copy;
    eventCount = static_cast<std::uint32_t>(count);
}

bool ScriptEventModulation::Takes(const Event& event, const RenderContext& context, std::uint64_t from,
                                  std::uint32_t frames) const noexcept
{
    if (event.time < 0 || static_cast<std::uint64_t>(event.time) < from ||
        static_cast<std::uint64_t>(event.time) >= from + frames)
        return false;
    if (!event.scriptModulation.hasVoice)
        return true;
    const VoiceContext* voice = context.GetCurrentVoice();
    return voice != nullptr && voice->GetNoteId() == event.data2;
}

void ScriptEventModulation::Apply(const Event& event, LinearRamp& ramp) const noexcept
{
    const ScriptModulationPayload& payload = event.scriptModulation;
    if (payload.hasStartValue)
        ramp.SetImmediate(payload.startValue);
    const float low = IsBipolar() ? -1.0f : 0.0f;
    const float value = std::isnan(payload.targetValue) ? low : std::clamp(payload.targetValue, low, 1.0f);
    if (!(payload.rampTime > 0.0f))
        ramp.SetImmediate(value);
    else
        ramp.SetTarget(RampFrames(payload.rampTime, GetSampleRate()), value);
}

void ScriptEventModulation::RenderControl(RenderContext& context, ControlSignalSourceState& stateBase,
                                          std::uint32_t frames, bool wholeRange)
{
    auto& state = static_cast<ScriptEventModulationState&>(stateBase);
    LinearRamp& ramp = state.ramp;
    const bool ours = eventsContext == &context && eventsBlock == context.GetBlockCounter();
    const Event* const first = ours ? events : nullptr;
    const Event* const last = ours ? events + eventCount : nullptr;
    const std::uint64_t g = context.GetSubBlockOffset() + state.subBlockOffset;
    const bool anyTaken =
        std::any_of(first, last, [&](const Event& event) { return Takes(event, context, g, frames); });
    if (!anyTaken && wholeRange && !ramp.IsRamping())
    {
        WriteConstantControlOutput(context, state, frames, wholeRange, ramp.GetValue());
        return;
    }

    float* const out = state.GetOutputBlock(context);
    if (out == nullptr)
        return;
    state.BeginOutput();
    state.SetOutputConstant(false);
    std::uint32_t entries = 0;
    std::uint32_t sum = 0; // frames covered by written entries
    std::uint32_t pos = 0; // frames the ramp has moved
    const auto advanceTo = [&](std::uint32_t target)
    {
        if (pos < target)
        {
            ramp.Advance(static_cast<int>(target - pos));
            pos = target;
        }
    };
    for (const Event* event = first; event != last; ++event)
    {
        if (!Takes(*event, context, g, frames))
            continue;
        const auto d = static_cast<std::uint32_t>(static_cast<std::uint64_t>(event->time) - g);
        advanceTo(std::min(d, sum));
        // Entries up to the event hold the values at their slot starts; the ramp stops at the event's frame.
        while (sum < d)
        {
            out[entries++] = ramp.GetValue();
            const std::uint32_t step = std::min({d - sum, frames - sum, kSlot});
            ramp.Advance(static_cast<int>(step));
            pos += step;
            sum += std::min(frames - sum, kSlot);
        }
        Apply(*event, ramp);
    }
    advanceTo(sum);
    while (sum < frames)
    {
        out[entries++] = ramp.GetValue();
        const std::uint32_t step = std::min(frames - sum, kSlot);
        ramp.Advance(static_cast<int>(step));
        sum += step;
    }
    out[entries] = ramp.PeekAhead(static_cast<int>((kSlot - frames % kSlot) % kSlot));
}
} // namespace vyr
