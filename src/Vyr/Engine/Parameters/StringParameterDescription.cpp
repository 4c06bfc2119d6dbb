/*
 * Hands name, default value and flags straight to the common description; a text value needs no
 * range or unit.
 */
#include "Vyr/Engine/Parameters/StringParameterDescription.h"

namespace vyr
{
ParameterDescription<String>::ParameterDescription(const String& parameterName, const String& defaultParameterValue,
                                                   bool readOnly, bool elementHeld)
    : ParameterDescriptionCommon<String>(parameterName, defaultParameterValue, readOnly, elementHeld)
{
}
} // namespace vyr
