#pragma once

#include "Vyr/Utils/String.h"

namespace vyr
{
/** An element parameter as host automation addresses it: the element's path from the engine root
    ("/vyr/Part 1/Program", "/" for the root itself) and the parameter's name. Bindings keep the key, not
    the element, so that a binding outlives a program load and finds the new element by its path. */
struct HostParameterKey
{
    String elementPath;
    String parameterName;

    bool IsEmpty() const noexcept { return elementPath.IsEmpty() || parameterName.IsEmpty(); }
    bool operator==(const HostParameterKey& other) const
    {
        return elementPath == other.elementPath && parameterName == other.parameterName;
    }
};
} // namespace vyr
