/*
 * Holds the modulation side of one parameter of a target element: the connections feeding it, and
 * per state the parameter's base value combined with any value pushed from outside. SetValue
 * records a push and marks the owner's state for refresh; Evaluate later reads the base through
 * InitValue, combines the two and publishes one constant value. Revision numbers tell Evaluate
 * when the base is out of date. Connections are children of the holder and are also filed in one
 * of two lists, and each change to those lists must be followed by a new active flag and a notice
 * to the target.
 */
#include "Vyr/Engine/ElementParamEnvelope.h"

#include "Vyr/Engine/ElementParamEnvelopeState.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterMapper.h"
#include "Vyr/Engine/RecursiveLock.h"
#include "Vyr/Engine/RenderContext.h"
#include "Vyr/Engine/SignalConnection.h"

#include <algorithm>

namespace vyr
{
namespace
{
// Builds the bits that stay fixed for the holder's life: the value kind, whether to clamp, and
// audio rate. kActive is left out, as UpdateActiveFlag sets it from the connections.
std::uint8_t MakeFlags(const ParameterInfoBase& binding)
{
    const ParameterDescriptionBase& base = binding.GetDescriptionBase();
    switch (binding.GetType())
    {
    case ParameterType::Float: {
        const auto& description = static_cast<const ParameterDescription<float>&>(base);
        std::uint8_t flags = ElementParamEnvelope::kKindFloat;
        // A float is marked for clamping only when its description has bounds, whereas ints and
        // bools are marked always.
        if (description.IsBounded())
            flags |= ElementParamEnvelope::kClamp;
        if (description.modulationResolution == 1)
            flags |= ElementParamEnvelope::kAudioRate;
        return flags;
    }
    case ParameterType::Int:
        return ElementParamEnvelope::kKindInt | ElementParamEnvelope::kClamp;
    default:
        return ElementParamEnvelope::kKindBool | ElementParamEnvelope::kClamp;
    }
}

// Decides how a pushed value meets the base value, and how relative pushes accumulate: by product
// if true, by sum if false.
bool IsMultiplicative(const ParameterInfoBase& binding)
{
    const ParameterDescriptionBase& base = binding.GetDescriptionBase();
    switch (binding.GetType())
    {
    case ParameterType::Float:
        return static_cast<const ParameterDescription<float>&>(base).multiplicative == 1;
    case ParameterType::Int:
        return static_cast<const ParameterDescription<std::int32_t>&>(base).multiplicative == 1;
    case ParameterType::Bool:
        return static_cast<const ParameterDescription<bool>&>(base).multiplicative == 1;
    default:
        return false;
    }
}
} // namespace

// Returns null for any other parameter type, so callers must check. The filter also means that
// MakeFlags can treat whatever is neither float nor int as a bool.
ElementParamEnvelope* ElementParamEnvelope::Create(Element& target, ParameterInfoBase& binding)
{
    const ParameterType type = binding.GetType();
    if (type != ParameterType::Float && type != ParameterType::Int && type != ParameterType::Bool)
        return nullptr;
    return new ElementParamEnvelope(target, binding);
}

// A new holder has no connections and so starts inactive. It keeps plain pointers to target and
// binding, so both must outlive it.
ElementParamEnvelope::ElementParamEnvelope(Element& targetElement, ParameterInfoBase& targetBinding)
    : Element("ElementParamEnvelope", ">" + targetBinding.GetDescriptionBase().name), target(&targetElement),
      binding(&targetBinding), flags(MakeFlags(targetBinding))
{
    SetStates(new ElementParamEnvelopeState(this), new ElementParamEnvelopeState(this));
}

ElementParamEnvelope::~ElementParamEnvelope() = default;

ParameterId ElementParamEnvelope::GetTargetParameterId() const noexcept
{
    return binding->GetId();
}

// ---- Values -------------------------------------------------------------------------------------------------

void ElementParamEnvelope::InitValue(ElementParamEnvelopeState& state, Element& element)
{
    const ParameterId id = binding->GetId();
    const ParameterDescriptionBase& base = binding->GetDescriptionBase();
    switch (GetValueKind())
    {
    case kKindBool:
        // Bools are carried as 0 or 1, so value and position are the same number.
        state.baseValue = element.GetParameterValue<bool>(id) ? 1.0f : 0.0f;
        state.basePosition = state.baseValue;
        break;
    case kKindInt: {
        const auto value = element.GetParameterValue<std::int32_t>(id);
        const auto& description = static_cast<const ParameterDescription<std::int32_t>&>(base);
        state.baseValue = static_cast<float>(value);
        // Position within the range as 0..1: value 3 in 0..6 gives 0.5. A range with a single
        // value gives 0, which avoids dividing by zero.
        state.basePosition = description.max > description.min
                                 ? static_cast<float>(value - description.min)
                                       / static_cast<float>(description.max - description.min)
                                 : 0.0f;
        break;
    }
    default: {
        const float value = element.GetParameterValue<float>(id);
        const auto& description = static_cast<const ParameterDescription<float>&>(base);
        state.baseValue = value;
        float position = value;
        // Unmap rewrites its argument in place, turning the value into a mapper position. Without
        // a mapper the position is simply the value, so it need not lie within 0..1.
        if (description.mapper != nullptr)
            description.mapper->Unmap(&element, position);
        state.basePosition = position;
        break;
    }
    }
    // Remembers which revision the base was read at; Evaluate reads it again once the target
    // state's revision differs.
    state.SetRevision(element.GetStateRevision());
}

void ElementParamEnvelope::Evaluate(RenderContext&, std::uint32_t, ElementParamEnvelopeState& state,
                                    ElementState* targetState)
{
    // A missing target state counts as unchanged, so only a push or an active connection then
    // leads to an evaluation.
    const bool revisionMoved = targetState != nullptr && targetState->GetRevision() != state.GetRevision();
    // Nothing can have altered the value, so the state offers none. A push therefore yields a
    // value for one evaluation on an inactive holder, and later calls end here until something
    // changes.
    if (!IsActive() && !revisionMoved && !state.valuePushed)
    {
        state.hasValue = false;
        return;
    }
    // The parameter's own value, with a voice's pushed value; the connections' sums come with modulation.
    if (revisionMoved || state.valuePushed)
        InitValue(state, *target);
    float value = state.baseValue;
    // The pushed value outlasts its valuePushed mark, so a later change of the base combines with
    // it again. With base 0.5 and push 2 the result is 1 when multiplicative and 2.5 otherwise.
    if (state.hasPushedValue)
        value = IsMultiplicative(*binding) ? value * state.pushedValue : value + state.pushedValue;
    state.valuePushed = false;
    state.hasValue = true;
    // Marks one value for the whole block, with no per-sample array behind it.
    state.constant = true;
    state.value = value;
    state.values = nullptr;
}

void ElementParamEnvelope::SetValue(ElementParamEnvelopeState& state, bool relative, bool immediate,
                                    ElementState* ownerState, float value)
{
    // A relative push builds on the previous one: 0.5 followed by a relative 0.5 gives 0.25 when
    // multiplicative, 1 when additive. The first push has nothing to build on and is stored as it
    // is, and an absolute push replaces what was there.
    if (relative && state.hasPushedValue)
        value = IsMultiplicative(*binding) ? state.pushedValue * value : state.pushedValue + value;
    state.pushedValue = value;
    state.hasPushedValue = true;
    state.valuePushed = true;
    state.pushedImmediate = immediate;
    // Asks the owner for a refresh; without an owner state the push just waits in this state for
    // the next Evaluate.
    if (ownerState != nullptr)
        ownerState->SetFlag(ElementState::kRefreshAll, true);
}

// ---- Voices -----------------------------------------------------------------------------------------------------

void ElementParamEnvelope::StartVoice(RenderContext& context, const Event& event, int)
{
    Element::StartVoice(context, event);
    // The base is read before any connection starts, so the voice begins from the parameter's
    // present value. If the context has no state for this holder, that step is skipped and the
    // connections still start.
    if (auto* state = static_cast<ElementParamEnvelopeState*>(context.GetElementState(*this)))
        InitValue(*state, *target);
    for (SignalConnection* connection : additive)
        connection->StartVoice(context, event);
}

void ElementParamEnvelope::NoteOn(RenderContext& context, const Event& event)
{
    for (SignalConnection* connection : additive)
        connection->NoteOn(context, event);
}

void ElementParamEnvelope::NoteOff(RenderContext& context, const Event& event)
{
    for (SignalConnection* connection : additive)
        connection->NoteOff(context, event);
}

// Passes the per-voice setting to both lists. It is separate from the kActive flag, which depends
// on the list contents alone.
void ElementParamEnvelope::SetActive(bool perVoiceActive)
{
    Element::SetActive(perVoiceActive);
    for (SignalConnection* connection : additive)
        connection->SetActive(perVoiceActive);
    for (SignalConnection* connection : multiplicative)
        connection->SetActive(perVoiceActive);
}

// ---- Connections ------------------------------------------------------------------------------------------------

SignalConnection* ElementParamEnvelope::AddConnection(const String& connectionName, const String& sourcePath,
                                                      std::uint32_t mode, float ratio, bool saved, bool lock,
                                                      const String& mapperName, bool inverted)
{
    auto* connection =
        new SignalConnection(connectionName, this, sourcePath, mode, ratio, saved, mapperName, inverted);
    // The source is looked up before filing, so the connection is already resolved when the target
    // hears of it.
    connection->ResolveSource(lock);
    // A connection added to a prepared holder joins too late for the holder's own preparation, so
    // it gets the same block size and rate here.
    if (IsPrepared())
        connection->Prepare(GetMaxBlockSize(), GetSampleRate());
    // Adopting makes the holder the owner; the lists and the returned pointer only refer to the
    // connection, and are valid until DisconnectSource removes it.
    AdoptChild(connection);
    FileConnection(connection, mode);
    return connection;
}

// Mode 0 files as additive and every other mode as multiplicative. A connection goes into exactly
// one list, which the collecting loops below depend on to find it once.
void ElementParamEnvelope::FileConnection(SignalConnection* connection, std::uint32_t mode)
{
    (mode == 0 ? additive : multiplicative).push_back(connection);
    UpdateActiveFlag();
    target->UpdateActiveModulation(this);
}

void ElementParamEnvelope::UpdateActiveFlag()
{
    // Changes the one bit and keeps kind, clamp and audio rate. Only the additive list counts: a
    // holder with multiplicative connections alone stays inactive.
    flags = additive.empty() ? flags & ~kActive : flags | kActive;
}

// Only takes the pointer out of the lists, keeping the order of the rest; the connection itself
// lives on.
void ElementParamEnvelope::RemoveConnection(SignalConnection* connection)
{
    additive.erase(std::remove(additive.begin(), additive.end(), connection), additive.end());
    multiplicative.erase(std::remove(multiplicative.begin(), multiplicative.end(), connection), multiplicative.end());
}

void ElementParamEnvelope::DisconnectSource(SignalConnection* connection)
{
    if (connection == nullptr)
        return;
    // Read before the list changes, so that the step from active to inactive can be recognised
    // below. Removing one of two additive connections leaves the holder active and raises nothing.
    const bool wasActive = IsActive();
    connection->DetachSource();
    RemoveConnection(connection);
    UpdateActiveFlag();
    target->UpdateActiveModulation(this);
    if (wasActive && !IsActive())
    {
        // The next update evaluates every holder once, so the unmodulated value returns to the states.
        target->RaiseParametersChanged();
        target->RaiseValuesPending();
    }
    // Must come last, since the connection is used above and no list may still point to it once it
    // is released.
    RemoveOwnedChild(connection);
}

void ElementParamEnvelope::RemoveConnections(bool all)
{
    // Collected first because DisconnectSource erases from the very lists being walked, which
    // would invalidate the loop's iterators. With all false, unsaved connections stay.
    std::vector<SignalConnection*> doomed;
    for (const auto* list : {&additive, &multiplicative})
        for (SignalConnection* connection : *list)
            if (all || connection->IsSaved())
                doomed.push_back(connection);
    for (SignalConnection* connection : doomed)
        DisconnectSource(connection);
}

void ElementParamEnvelope::RemoveDanglingConnections()
{
    // Gathers connections whose source is null, in a separate list for the same reason as in
    // RemoveConnections.
    std::vector<SignalConnection*> dangling;
    for (const auto* list : {&additive, &multiplicative})
        for (SignalConnection* connection : *list)
            if (connection->GetSource() == nullptr)
                dangling.push_back(connection);
    for (SignalConnection* connection : dangling)
        DisconnectSource(connection);
}

void ElementParamEnvelope::SaveState(tinyxml2::XMLNode*, ElementIOContext&)
{
    // The connections' documents come with modulation; a holder writes nothing of its own.
}

bool ElementParamEnvelope::LoadConnectionXml(const tinyxml2::XMLElement*, const ElementLoadContext&, int)
{
    return false;
}
} // namespace vyr
