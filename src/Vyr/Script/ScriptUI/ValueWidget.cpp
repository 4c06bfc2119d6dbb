#include "Vyr/Script/ScriptUI/ValueWidget.h"

#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/Mapper.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include <algorithm>

namespace vyr::ScriptUI
{
namespace
{
/** The registry's stored description of the id, for the widget that owns the id to adjust. Stored
    descriptions never move and are not const objects; the widget's hooks are their only writer. */
template <typename T> ParameterDescription<T>* EditableDescription(ParameterId id)
{
    if (id == 0)
        return nullptr;
    return const_cast<ParameterDescription<T>*>(ParameterRegistry::Instance().Find<T>(id));
}

/** The parameter's modulation holder, or null. */
ElementParamEnvelope* HolderOf(ParameterInfoBase* info) noexcept
{
    return info != nullptr ? info->GetModulation() : nullptr;
}

template <typename T> ParameterRange FloatRange(T a, T b)
{
    return ParameterRange{static_cast<float>(a), static_cast<float>(b)};
}

/** A change of the parameter's range or mapper: a base held from the block's end is taken first, so that it
    keeps the position the old ones give it, and the holder maps through the description's mapper after. */
template <typename Change> void ChangeMapping(ElementParamEnvelope* holder, Change&& change)
{
    if (holder != nullptr)
        holder->TakeHeldBase();
    change();
    if (holder != nullptr)
        holder->RefreshMapper();
}
} // namespace

template <typename T>
ValueWidget<T>::ValueWidget(const String& name, T initial, T low, T high)
    : ParamWidget(name), value(initial), defaultValue(initial), minimum(low), maximum(high)
{
}

template <typename T> void ValueWidget<T>::RegisterParameter()
{
    WidgetManager* manager = GetWidgetManager();
    if (manager == nullptr)
        return;
    if constexpr (std::is_same_v<T, float>)
        paramId = RegisterFloatParameter(*manager, *this, ParameterName(), FloatRange(GetMin(), GetMax()),
                                         mapper, exported, GetDefault());
    else if constexpr (std::is_same_v<T, std::int32_t>)
        paramId = RegisterIntParameter(*manager, *this, ParameterName(), GetDefault(),
                                       IntParameterRange{GetMin(), GetMax()}, mapper, exported);
    else
        paramId = RegisterBoolParameter(*manager, *this, ParameterName(), GetDefault(), mapper, exported);
}

template <typename T> void ValueWidget<T>::UpdatePersistence()
{
    if (auto* description = EditableDescription<T>(paramId))
        description->SetFlag(ParameterFlag::serialize, IsPersistent());
}

template <typename T> void ValueWidget<T>::CheckMapper(int type) const
{
    if constexpr (std::is_same_v<T, float>)
        if (GetWidgetManager() != nullptr)
            (void)CreateMapper(type, FloatRange(GetMin(), GetMax()));
}

template <typename T> void ValueWidget<T>::UpdateMapper()
{
    if constexpr (std::is_same_v<T, float>)
    {
        if (GetWidgetManager() == nullptr)
            return;
        if (auto* description = EditableDescription<float>(paramId))
        {
            std::shared_ptr<ParameterMapper> next = CreateMapper(mapper, FloatRange(GetMin(), GetMax()));
            ChangeMapping(HolderOf(parameterInfo), [&] { description->SetMapper(std::move(next)); });
        }
    }
}

template <typename T> void ValueWidget<T>::UpdateUnit()
{
    if constexpr (!std::is_same_v<T, bool>)
        if (GetWidgetManager() != nullptr)
            if (auto* description = EditableDescription<T>(paramId))
                description->unit = static_cast<ParameterUnit>(unit);
}

template <typename T> void ValueWidget<T>::UpdateExported()
{
    if (GetWidgetManager() != nullptr)
        if (auto* description = EditableDescription<T>(paramId))
            description->SetFlag(ParameterFlag::exported, exported);
}

template <typename T> void ValueWidget<T>::SetValue(T newValue, bool notify)
{
    if (newValue == GetValue())
        return;
    StoreValue(newValue);
    // The engine's write (both states, the modulation holder, the modified mark and the notification)
    // costs ten ring entries; a block may change a value hundreds of times, so it waits for the block's
    // end. A write already pending means this is the block's thread: only the block sets it, and its end
    // clears it. The view hears of the value through the parameter's notification, as of any other change
    // of the parameter: no widget update is queued for it.
    if (!parameterWritePending)
    {
        WidgetManager* manager = GetWidgetManager();
        if (manager != nullptr && manager->IsInScriptBlock())
        {
            parameterWritePending = true;
            manager->NoteParameterWritePending();
        }
        else if (ScriptProcessor* processor = manager != nullptr ? manager->GetProcessor() : nullptr)
        {
            processor->SetParameter(paramId, newValue);
        }
    }
    if (notify)
        OnValueChanged();
}

template <typename T> bool ValueWidget<T>::FlushParameterWrite(bool markModified, std::size_t bindingIndex, bool together)
{
    if (!parameterWritePending)
        return false;
    parameterWritePending = false;
    WidgetManager* manager = GetWidgetManager();
    if (manager == nullptr || manager->GetProcessor() == nullptr)
        return false;
    if (parameterInfo != nullptr)
    {
        // A bool goes as 0 or 1, as the holder takes it.
        const auto base = static_cast<float>(GetValue());
        return manager->GetProcessor()->PublishScriptParameter(*parameterInfo, base, markModified, bindingIndex,
                                                               together);
    }
    manager->GetProcessor()->SetParameter(paramId, GetValue());
    return false;
}

template <typename T> void ValueWidget<T>::SetDefault(T newDefault)
{
    const T clamped = Clamp(newDefault);
    defaultValue.store(clamped, std::memory_order_relaxed);
    if (auto* description = EditableDescription<T>(paramId))
        description->defaultValue = clamped;
    QueueUpdate();
}

template <typename T> void ValueWidget<T>::SetRange(T a, T b)
{
    T low, high;
    if constexpr (std::is_same_v<T, bool>)
    {
        low = a && b;
        high = a || b;
    }
    else
    {
        low = std::min(a, b);
        high = std::max(a, b);
    }
    if constexpr (std::is_same_v<T, float>)
        if (GetWidgetManager() != nullptr)
            (void)CreateMapper(mapper, FloatRange(low, high)); // throws before anything changes
    minimum.store(low, std::memory_order_relaxed);
    maximum.store(high, std::memory_order_relaxed);
    const T previousDefault = GetDefault();
    if (previousDefault < low)
        defaultValue.store(low, std::memory_order_relaxed);
    else if (previousDefault > high)
        defaultValue.store(high, std::memory_order_relaxed);
    if constexpr (!std::is_same_v<T, bool>)
        if (auto* description = EditableDescription<T>(paramId))
        {
            ChangeMapping(HolderOf(parameterInfo),
                          [&]
                          {
                              description->min = low;
                              description->max = high;
                              if constexpr (std::is_same_v<T, float>)
                                  description->SetMapper(CreateMapper(mapper, FloatRange(low, high)));
                          });
        }
    QueueUpdate();
}

template <typename T> void ValueWidget<T>::SetShowPopupDisplay(bool show)
{
    if (GetShowPopupDisplay() == show)
        return;
    showPopupDisplay.store(show, std::memory_order_relaxed);
    QueueUpdate();
}

template class ValueWidget<float>;
template class ValueWidget<std::int32_t>;
template class ValueWidget<bool>;
} // namespace vyr::ScriptUI
