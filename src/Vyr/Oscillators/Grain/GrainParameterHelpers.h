#pragma once

// Description builders the granular oscillators and the grain parameter sets register with: a float over a
// range (linear, a curve through a middle value, or logarithmic), an option list from a first value.

#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <initializer_list>
#include <memory>

namespace vyr::grain
{
inline ParameterId AddFloat(const char* name, const char* display, ParameterRange range, ParameterUnit unit,
                            float defaultValue, std::shared_ptr<ParameterMapper> mapper = nullptr)
{
    ParameterDescription<float> description(name, range, unit, std::move(mapper), defaultValue);
    if (display != nullptr)
        description.displayName = display;
    return ParameterRegistry::Instance().Register(description);
}

/** The middle of the control's travel gives `middle`. */
inline ParameterId AddCurve(const char* name, const char* display, ParameterRange range, ParameterUnit unit,
                            float defaultValue, float middle)
{
    return AddFloat(name, display, range, unit, defaultValue,
                    std::make_shared<CurveMapper>(range, CurvePoint{0.5f, middle}));
}

inline ParameterId AddLog(const char* name, const char* display, ParameterRange range, ParameterUnit unit,
                          float defaultValue, float offset)
{
    return AddFloat(name, display, range, unit, defaultValue, std::make_shared<LogMapper>(range, offset));
}

/** Values first, first + 1, ... with the labels, shown as an option list. */
inline ParameterId AddChoice(const char* name, const char* display, std::int32_t defaultValue,
                             std::int32_t first, std::initializer_list<const char*> labels)
{
    ParameterDescription<std::int32_t> description(
        name, defaultValue, IntParameterRange{first, first + static_cast<std::int32_t>(labels.size()) - 1});
    if (display != nullptr)
        description.displayName = display;
    std::int32_t value = first;
    for (const char* label : labels)
        description.entries.push_back({value++, String(label)});
    description.setupEnum();
    return ParameterRegistry::Instance().Register(description);
}
} // namespace vyr::grain
