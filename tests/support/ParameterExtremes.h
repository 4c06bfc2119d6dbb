#pragma once

// The numbers an element binds, each at both ends of its range, shared by the element and oscillator kits.

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vyr::test
{
/** Finite and not subnormal. */
inline bool IsClean(float x)
{
    return std::isfinite(x) && (x == 0.0f || std::abs(x) >= FLT_MIN);
}

/** Each number the element binds, as (id, low end, high end); bools as 0 and 1. */
struct Extreme
{
    ParameterId id;
    ParameterType type;
    float low;
    float high;
    std::string name;
    /** Written to documents; the others keep the loading element's own values. */
    bool persistent = true;
};

inline std::vector<Extreme> CollectExtremes(const Element& element)
{
    std::vector<Extreme> found;
    for (const auto& info : element.GetParameterInfos())
    {
        const ParameterDescriptionBase& base = info->GetDescriptionBase();
        if (base.IsReadOnly() || info->GetId() == Element::GetBypassId())
            continue;
        const std::string name(base.name.CStr());
        switch (info->GetType())
        {
        case ParameterType::Float:
        {
            const auto& d = static_cast<const ParameterDescription<float>&>(base);
            if (d.HasRange())
                found.push_back({info->GetId(), ParameterType::Float, d.min, d.max, name});
            break;
        }
        case ParameterType::Int:
        {
            const auto& d = static_cast<const ParameterDescription<std::int32_t>&>(base);
            if (d.HasRange())
                found.push_back({info->GetId(), ParameterType::Int, static_cast<float>(d.min),
                                 static_cast<float>(d.max), name});
            break;
        }
        case ParameterType::Bool:
            found.push_back({info->GetId(), ParameterType::Bool, 0.0f, 1.0f, name});
            break;
        default:
            break;
        }
        if (!found.empty() && found.back().id == info->GetId())
            found.back().persistent = base.IsSerialized();
    }
    return found;
}

inline void SetValue(Element& element, const Extreme& parameter, float value)
{
    switch (parameter.type)
    {
    case ParameterType::Float:
        element.SetParameter(parameter.id, value);
        break;
    case ParameterType::Int:
        element.SetParameter(parameter.id, static_cast<std::int32_t>(std::lround(value)));
        break;
    default:
        element.SetParameter(parameter.id, value > 0.5f);
        break;
    }
}

inline float ReadValue(const Element& element, const Extreme& parameter)
{
    switch (parameter.type)
    {
    case ParameterType::Float:
        return element.GetParameter<float>(parameter.id);
    case ParameterType::Int:
        return static_cast<float>(element.GetParameter<std::int32_t>(parameter.id));
    default:
        return element.GetParameter<bool>(parameter.id) ? 1.0f : 0.0f;
    }
}
} // namespace vyr::test
