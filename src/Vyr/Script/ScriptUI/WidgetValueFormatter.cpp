/*
 * Chooses the text shown for a widget's value from three sources in turn: the wrapper's display
 * text, the registered parameter's own conversion, then the plain ParamValueFormatter. The float
 * and int overrides both go through one template, so the order is the same for both.
 */
#include "Vyr/Script/ScriptUI/WidgetValueFormatter.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"

namespace vyr::ScriptUI
{
template <typename T> String WidgetValueFormatter::Format(const Element* element, T value) const
{
    if (!wrapper.GetDisplayText().IsEmpty())
        return wrapper.GetDisplayText();
    // Find is asked for a description of type T; without one, the base formatter below writes the
    // value.
    if (const ParameterDescription<T>* description = ParameterRegistry::Instance().Find<T>(parameterId))
        // Descriptions only read the element they format for.
        return description->ValueToText(const_cast<Element*>(element), value);
    return ParamValueFormatter().ValueToText(element, value);
}

String WidgetValueFormatter::ValueToText(const Element* element, float value)
{
    return Format<float>(element, value);
}

String WidgetValueFormatter::ValueToText(const Element* element, int value)
{
    return Format<std::int32_t>(element, value);
}
} // namespace vyr::ScriptUI
