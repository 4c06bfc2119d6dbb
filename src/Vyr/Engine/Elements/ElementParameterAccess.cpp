// Typed parameter access: immediate sets (prototype and live state at once), deferred sets (a pending value
// in the binding, brought into the prototype by the audio thread's apply step), direct sets (prototype only,
// raising the revision), reads, and the copy of current values into the live state.
#include "Vyr/Engine/Elements/Element.h"

#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/Elements/ElementState.h"

namespace vyr
{
namespace
{
template <typename T> void WriteToState(ParameterInfo<T>& info, ElementState* state, const T& value)
{
    // Element-held values ignore the state; state-held ones need one.
    if (state != nullptr || info.GetDescription().IsElementHeld())
        info.InvokeSetter(state, value);
}

template <typename T> void SyncOne(ParameterInfoBase& base, Element& element, ElementState* live)
{
    auto& info = static_cast<ParameterInfo<T>&>(base);
    info.InvokeSetter(live, info.GetValue(element));
}
} // namespace

template <typename T> ParameterInfo<T>* Element::FindTypedInfo(ParameterId id) const
{
    return FindParameterInfoAs<T>(id);
}

template <typename T> void Element::SetTyped(ParameterId id, const T& value)
{
    ParameterInfo<T>* info = FindTypedInfo<T>(id);
    if (info == nullptr)
        return;
    const auto& description = info->GetDescription();
    info->ClearPendingValue();
    WriteToState(*info, prototype.get(), value);
    if (!description.IsElementHeld())
        WriteToState(*info, live.get(), value);
    if (ElementParamEnvelope* holder = info->GetModulation())
        holder->InitOwnStates(*this);
    // Running voices keep their values: the revision stays, so only new voices and the live state see it.
    NotifyParameterChanged(info->GetId(), description.IsSerialized());
}

template <typename T> void Element::SetTypedDeferred(ParameterId id, const T& value, bool deferred)
{
    if (ParameterInfo<T>* info = FindTypedInfo<T>(id))
        info->SetValue(*this, value, deferred);
}

template <typename T> T Element::GetTyped(ParameterId id, int* error) const
{
    if (error != nullptr)
        *error = 0;
    const ParameterInfo<T>* info = FindTypedInfo<T>(id);
    return info != nullptr ? info->GetValue(*this) : T{};
}

void Element::SetParameter(ParameterId id, float value)
{
    SetTyped<float>(id, value);
}

void Element::SetParameterDeferred(ParameterId id, float value, bool deferred)
{
    SetTypedDeferred<float>(id, value, deferred);
}

float Element::GetFloatParameter(ParameterId id, int* error) const
{
    return GetTyped<float>(id, error);
}

ParameterInfo<float>* Element::GetFloatParameterInfo(ParameterId id) const
{
    return FindTypedInfo<float>(id);
}

void Element::SetParameter(ParameterId id, bool value)
{
    SetTyped<bool>(id, value);
}

void Element::SetParameterDeferred(ParameterId id, bool value, bool deferred)
{
    SetTypedDeferred<bool>(id, value, deferred);
}

bool Element::GetBoolParameter(ParameterId id, int* error) const
{
    return GetTyped<bool>(id, error);
}

ParameterInfo<bool>* Element::GetBoolParameterInfo(ParameterId id) const
{
    return FindTypedInfo<bool>(id);
}

void Element::SetParameter(ParameterId id, std::int32_t value)
{
    SetTyped<std::int32_t>(id, value);
}

void Element::SetParameterDeferred(ParameterId id, std::int32_t value, bool deferred)
{
    SetTypedDeferred<std::int32_t>(id, value, deferred);
}

std::int32_t Element::GetIntParameter(ParameterId id, int* error) const
{
    return GetTyped<std::int32_t>(id, error);
}

ParameterInfo<std::int32_t>* Element::GetIntParameterInfo(ParameterId id) const
{
    return FindTypedInfo<std::int32_t>(id);
}

void Element::SetParameter(ParameterId id, const String& value)
{
    SetTyped<String>(id, value);
}

void Element::SetParameterDeferred(ParameterId id, const String& value, bool deferred)
{
    SetTypedDeferred<String>(id, value, deferred);
}

String Element::GetStringParameter(ParameterId id, int* error) const
{
    return GetTyped<String>(id, error);
}

ParameterInfo<String>* Element::GetStringParameterInfo(ParameterId id) const
{
    return FindTypedInfo<String>(id);
}

bool Element::TakePendingParameters()
{
    // Both flags are taken every time. Stopping when parameters-changed reads clear would strand a value
    // whose writer raised values-pending just after an earlier step took parameters-changed but before it
    // took values-pending: that value would wait for some unrelated later change.
    const bool changed = TakeParametersChanged();
    const bool pending = TakeValuesPending();
    if (!changed && !pending)
        return false;
    stateRevision.fetch_add(1, std::memory_order_relaxed);
    // After the revision, the hold count: a voice's record of its steady blocks stands on the count, not on
    // the revision, which its blocks no longer ask. The raise moved the count too, but a take may come
    // between a raise's flag and its move.
    MoveModulationHoldEpoch();
    if (!pending)
        return true;
    ElementState* state = prototype.get();
    for (const auto& info : parameterInfos)
    {
        // A binding's flag is cleared before its value is read (ApplyPendingValue), so a value written
        // meanwhile is either read here or re-raises both element flags for the next step.
        if (info->HasPendingValue())
            info->ApplyPendingValue(*this, state);
    }
    return true;
}

void Element::SyncLiveState()
{
    ElementState* state = live.get();
    if (state == nullptr)
        return;
    for (const auto& info : parameterInfos)
    {
        const ParameterDescriptionBase& description = info->GetDescriptionBase();
        if (description.IsReadOnly() || description.IsElementHeld())
            continue;
        switch (info->GetType())
        {
        case ParameterType::Float:
            SyncOne<float>(*info, *this, state);
            break;
        case ParameterType::Int:
            SyncOne<std::int32_t>(*info, *this, state);
            break;
        case ParameterType::Bool:
            SyncOne<bool>(*info, *this, state);
            break;
        case ParameterType::String:
            SyncOne<String>(*info, *this, state);
            break;
        default:
            break;
        }
    }
}
} // namespace vyr
