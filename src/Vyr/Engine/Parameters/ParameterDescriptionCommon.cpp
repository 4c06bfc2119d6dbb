#include "Vyr/Engine/Parameters/ParameterDescriptionCommon.h"

#include "Vyr/Engine/Parameters/ParameterOwner.h"

#include <type_traits>

namespace vyr
{
template <typename T>
ParameterDescriptionCommon<T>::ParameterDescriptionCommon(const String& parameterName, const T& defaultParameterValue,
                                                          bool readOnly, bool elementHeld)
    : ParameterDescriptionBase(parameterName, MakeParameterFlags(ParameterTypeOf<T>(), readOnly, elementHeld)),
      defaultValue(defaultParameterValue)
{
}

template <typename T>
ParameterOwner* ParameterDescriptionCommon<T>::ResolveElement(ParameterOwner* element)
{
    return element != nullptr ? element->ResolveProxy() : nullptr;
}

template <typename T>
String ParameterDescriptionCommon<T>::ValueToText(ParameterOwner* element, const T& value) const
{
    if (valueToText)
        return valueToText(ResolveElement(element), value);
    if constexpr (std::is_same_v<T, bool>)
        return String(value ? "true" : "false");
    else
        return String("%1").Arg(value);
}

template <typename T>
bool ParameterDescriptionCommon<T>::TextToValue(ParameterOwner* element, const String& text, T& value) const
{
    if (textToValue)
        return textToValue(ResolveElement(element), text, value);
    if constexpr (std::is_same_v<T, bool>)
    {
        bool ok = false;
        value = text.ToUInt(&ok, 10) != 0;
        return ok;
    }
    else if constexpr (std::is_same_v<T, String>)
    {
        value = text;
        return true;
    }
    else if constexpr (std::is_same_v<T, float>)
    {
        bool ok = false;
        value = text.ToFloat(&ok);
        return ok;
    }
    else
    {
        bool ok = false;
        value = text.ToInt(&ok, 10);
        return ok;
    }
}

template class ParameterDescriptionCommon<float>;
template class ParameterDescriptionCommon<int32_t>;
template class ParameterDescriptionCommon<bool>;
template class ParameterDescriptionCommon<String>;
} // namespace vyr
