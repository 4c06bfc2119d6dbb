/*
 * Builds the descriptions with which envelope times and curve amounts are registered, each
 * returned by value for the caller to register.
 */
#include "Vyr/Modulation/EnvelopeParameterDescriptions.h"

#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"

#include <memory>

namespace vyr
{
namespace
{
// Bends the slider and automation mapping only; the range itself stays 0 to the maximum.
constexpr float kTimeShape = 0.9f;
} // namespace

ParameterDescription<float> MakeEnvelopeTimeDescription(const char* name, const char* displayName,
                                                        float maximum, float defaultValue,
                                                        const char* ownerType, bool multiplicative)
{
    const ParameterRange range{0.0f, maximum};
    ParameterDescription<float> description(String(name), range, ParameterUnit::Seconds, nullptr,
                                            defaultValue);
    description.displayName = displayName;
    description.ownerType = ownerType;
    // One mapper serves both roles, so a slider position and an automation value of the same size
    // mean the same time. It must be built on the description's own range.
    const auto display = std::make_shared<CurveMapper>(range, kTimeShape);
    description.normalisingMapper = display;
    description.sourceMapper = display;
    // Type and flag are set together; otherwise both stay as the description's constructor left
    // them.
    if (multiplicative)
    {
        description.modulationType = std::make_shared<MultiplicativeParameterModulation>();
        description.multiplicative = 1;
    }
    return description;
}

ParameterDescription<float> MakeEnvelopeCurveDescription(const char* name, const char* displayName,
                                                         const char* ownerType)
{
    ParameterDescription<float> description(String(name), ParameterRange{-1.0f, 1.0f}, ParameterUnit::Generic,
                                            nullptr, 0.0f);
    description.displayName = displayName;
    description.ownerType = ownerType;
    // A curve amount therefore changes by being set, not through a modulation connection.
    description.SetFlag(ParameterFlag::modulatable, false);
    return description;
}
} // namespace vyr
