#pragma once

#include "Vyr/Engine/Parameters/ParameterDescriptionCommon.h"

#include <memory>

namespace vyr
{
class ParameterModulationType;

/** A bool parameter, shown as "true" or "false" and typed as a number (non-zero is true). */
template <>
class ParameterDescription<bool> : public ParameterDescriptionCommon<bool>
{
public:
    ParameterDescription(const String& parameterName, bool defaultParameterValue, bool readOnly = false,
                         bool elementHeld = false);

    std::shared_ptr<ParameterModulationType> modulationType;
    /** 1 when values pushed into the modulation holder multiply the value, 0 when they add. */
    int32_t multiplicative = 0;
};
} // namespace vyr
