/*
 * Maps the four value types to string literals, so callers never free the result but must check it
 * for null.
 */
#include "Vyr/Engine/Parameters/ParameterTypes.h"

namespace vyr
{
const char* GetParameterTypeName(ParameterType type) noexcept
{
    switch (type)
    {
    case ParameterType::Float: return "float";
    case ParameterType::Int: return "int";
    case ParameterType::Bool: return "bool";
    case ParameterType::String: return "string";
    default: return nullptr;
    }
}
} // namespace vyr
