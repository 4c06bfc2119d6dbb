/*
 * Links a position from 0 to 1 to a parameter whose type is found at run time. ElementChanged sets
 * at most one of three description pointers, and the other methods use whichever is set as their
 * type switch; with an element but no description, reads answer 0 and writes do nothing. Engine
 * changes come in through Receive, writes go out through Write. Receive and Echo test localEcho in
 * opposite senses, so in either state only one of them stores the value and calls onChange.
 */
#include "Vyr/UI/Widgets/ElementParameterValue.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/BoolParameterDescription.h"
#include "Vyr/Engine/Parameters/FloatParameterDescription.h"
#include "Vyr/Engine/Parameters/IntParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
template <typename T>
ElementParameterValue<T>::ElementParameterValue(EngineProxy& proxy, const String& path, unsigned id,
                                                ChangeCallback callback)
    : SimpleElementParameterView(proxy), onChange(std::move(callback))
{
    // The callback is stored before this binds. onElementBound can only be assigned after
    // construction, so a binding made here is not reported to it.
    SetParameter(path, id);
}

template <typename T> void ElementParameterValue<T>::ElementChanged(const ElementChange& change)
{
    SimpleElementParameterView::ElementChanged(change);
    Element* element = GetElement();
    // Cleared first, so a description of the previous element cannot stay behind when the new one
    // is null or lacks the parameter.
    floatDescription = nullptr;
    intDescription = nullptr;
    boolDescription = nullptr;
    type = ParameterType::NotRegistered;
    if (element != nullptr)
    {
        Refresh();
        const unsigned id = GetResolvedId();
        const ParameterRegistry& registry = ParameterRegistry::Instance();
        type = registry.GetType(id);
        // The registry knows the id's type, but the element must carry the parameter too;
        // otherwise all three pointers stay null.
        if (type == ParameterType::Float && element->GetFloatParameterInfo(id) != nullptr)
            floatDescription = registry.FindFloat(id);
        else if (type == ParameterType::Int && element->GetIntParameterInfo(id) != nullptr)
            intDescription = registry.FindInt(id);
        else if (type == ParameterType::Bool && element->GetBoolParameterInfo(id) != nullptr)
            boolDescription = registry.FindBool(id);
    }
    if (onElementBound)
        onElementBound(element != nullptr);
}

template <typename T> void ElementParameterValue<T>::Receive(T value)
{
    if (localEcho)
        return;
    lastValue = value;
    if (onChange)
        onChange(value);
}

template <typename T> float ElementParameterValue<T>::GetPosition() const
{
    const Element* element = GetElement();
    if (element == nullptr)
        return static_cast<float>(lastValue);
    const unsigned id = GetResolvedId();
    if (boolDescription != nullptr)
        return element->GetParameter<bool>(id) ? 1.0f : 0.0f;
    if (intDescription != nullptr)
    {
        const IntParameterRange range = intDescription->GetRange();
        if (range.max <= range.min)
            return 0.0f;
        const double value = element->GetParameter<std::int32_t>(id);
        // In double, so a wide range cannot overflow: 3 in -2 .. 8 gives 5 / 10 = 0.5.
        return static_cast<float>((value - range.min) / (static_cast<double>(range.max) - range.min));
    }
    if (floatDescription != nullptr)
    {
        float value = element->GetParameter<float>(id);
        floatDescription->MapFromValue(element, value);
        return value;
    }
    return 0.0f;
}

// V is deduced from the argument, so callers pass the parameter's exact type. The element is not
// checked here: callers return earlier when there is none.
template <typename T> template <typename V> bool ElementParameterValue<T>::Write(V value)
{
    Element* element = GetElement();
    const unsigned id = GetResolvedId();
    if (element->GetParameter<V>(id) == value)
        return false;
    element->SetParameterDeferred(id, value, true);
    return true;
}

template <typename T> void ElementParameterValue<T>::Echo(T value)
{
    if (!localEcho)
        return;
    lastValue = value;
    if (onChange)
        onChange(value);
}

template <typename T> void ElementParameterValue<T>::SetPosition(float p)
{
    // std::clamp would let a NaN through, so it becomes 0 first.
    p = std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 1.0f);
    if (GetElement() == nullptr)
    {
        lastValue = static_cast<T>(p);
        return;
    }
    if (boolDescription != nullptr)
    {
        const bool value = p > 0.5f;
        if (Write(value))
            Echo(value ? T(1) : T(0));
    }
    else if (intDescription != nullptr)
    {
        const IntParameterRange range = intDescription->GetRange();
        // In float, as the pad's point is: 0.35 of 0 .. 10 is 3.5 and rounds up.
        const auto value = static_cast<std::int32_t>(
            std::floor(static_cast<float>(range.min) + p * static_cast<float>(range.max - range.min) + 0.5f));
        if (Write(value))
            Echo(static_cast<T>(value));
    }
    else if (floatDescription != nullptr)
    {
        // The mapper works in place: value goes in as a position and comes out as the parameter's
        // value.
        float value = p;
        floatDescription->MapToValue(GetElement(), value);
        if (Write(value))
            Echo(static_cast<T>(value));
    }
}

// Without an element this does nothing, and lastValue stays as it was.
template <typename T> void ElementParameterValue<T>::ResetToDefault()
{
    if (GetElement() == nullptr)
        return;
    if (boolDescription != nullptr)
    {
        Write(boolDescription->defaultValue);
        Echo(boolDescription->defaultValue ? T(1) : T(0));
    }
    else if (intDescription != nullptr)
    {
        Write(intDescription->defaultValue);
        Echo(static_cast<T>(intDescription->defaultValue));
    }
    else if (floatDescription != nullptr)
    {
        Write(floatDescription->defaultValue);
        Echo(static_cast<T>(floatDescription->defaultValue));
    }
}

// The bodies live in this .cpp, so a T not instantiated here would fail to link.
template class ElementParameterValue<float>;
template class ElementParameterValue<std::int32_t>;
} // namespace vyr
