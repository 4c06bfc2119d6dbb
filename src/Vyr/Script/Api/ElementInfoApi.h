#pragma once

namespace vyr::lua
{
class ClassRegistration;
}

namespace vyr
{
/** Adds to the element class being registered what describes an element: "numParams", "children" (its
    processing-element children by name), "output" (1 for the main output, n for extra output n, 0 for
    elements that route nothing), "getParameterConnections" (a parameter's additive, then multiplicative
    connections; nothing without any), "parameterDefinitions" (one table per parameter list position, holes
    for generic ids), "modulations" (modulation sources by name), "displayName" and "parts". A member that does
    not apply answers nothing, 0 or "". Raises Lua errors. */
void AddElementInfoMembers(lua::ClassRegistration& element);
} // namespace vyr
