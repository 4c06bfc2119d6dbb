#pragma once

#include "Vyr/Engine/Parameters/ParameterDescriptionCommon.h"

namespace vyr
{
/** A text parameter, shown and typed as itself. */
template <>
class ParameterDescription<String> : public ParameterDescriptionCommon<String>
{
public:
    ParameterDescription(const String& parameterName, const String& defaultParameterValue, bool readOnly = false,
                         bool elementHeld = false);
};
} // namespace vyr
