#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"

namespace vyr::lua
{
class ClassRegistration;
struct AnyValue;
} // namespace vyr::lua

namespace vyr
{
/** Adds "setParameter", "getParameter" and "hasParameter" to the element class being registered. A key is a
    parameter's registered name or an id; a key, value or element that fits nothing does nothing, answers no
    value or false. Writes apply at once while the script's Lua manager is in immediate mode, or for
    parameters flagged immediate; otherwise they wait for the element's next refresh on the audio thread. */
void AddParameterMembers(lua::ClassRegistration& element);

class Element;
/** The id a script's key names on the element: a registered name (compared exactly; one with a NUL inside
    names nothing) or a number truncated to an id; 0 (no parameter) for anything else, a name no parameter
    has, NaN, or a number below 1 or beyond the id range. */
ParameterId ResolveParameterKey(const Element& element, lua::AnyValue key);
} // namespace vyr
