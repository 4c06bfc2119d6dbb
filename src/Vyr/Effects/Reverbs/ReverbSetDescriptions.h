#pragma once

// Building blocks of the parameter-only reverb sets: one float description added to the registry.

#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <memory>
#include <utility>

namespace vyr::reverbsets
{
constexpr ParameterUnit kPercent = ParameterUnit::PercentNormalized;

struct FloatSpec
{
    const char* name;
    const char* display;
    ParameterRange range;
    float value;
    ParameterUnit unit;
    /** Logarithmic over the range with this offset when set. */
    bool logarithmic = false;
    float offset = 0.0f;
    bool smoothed = true;
    const char* help = nullptr;
};

inline ParameterDescription<float> Describe(const FloatSpec& spec)
{
    std::shared_ptr<ParameterMapper> mapper;
    if (spec.logarithmic)
        mapper = std::make_shared<LogMapper>(spec.range, spec.offset);
    ParameterDescription<float> d(spec.name, spec.range, spec.unit, std::move(mapper), spec.value);
    d.displayName = spec.display;
    d.smoothed = spec.smoothed;
    if (spec.help != nullptr)
        d.helpText = spec.help;
    return d;
}

inline ParameterId Add(ParameterDescription<float> d)
{
    return ParameterRegistry::Instance().Add(d);
}

inline ParameterId Add(const FloatSpec& spec)
{
    return Add(Describe(spec));
}
} // namespace vyr::reverbsets
