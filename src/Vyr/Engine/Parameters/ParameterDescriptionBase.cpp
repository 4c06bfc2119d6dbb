#include "Vyr/Engine/Parameters/ParameterDescriptionBase.h"

namespace vyr
{
ParameterDescriptionBase::ParameterDescriptionBase(const String& parameterName, uint16_t parameterFlags)
    : name(parameterName), displayName(parameterName), flags(parameterFlags)
{
}

uint16_t MakeParameterFlags(ParameterType type, bool readOnly, bool elementHeld) noexcept
{
    uint16_t result = static_cast<uint16_t>(static_cast<uint16_t>(type) | ParameterFlag::serialize | ParameterFlag::bounded);
    if (readOnly)
        result |= ParameterFlag::readOnly;
    // A value that lives in the object itself has no state to modulate.
    result |= elementHeld ? ParameterFlag::elementHeld : ParameterFlag::modulatable;
    return result;
}
} // namespace vyr
