#pragma once

namespace vyr::lua
{
class ClassRegistration;
}

namespace vyr
{
/** Adds "setParameter", "getParameter" and "hasParameter" to the element class being registered. A key is a
    parameter's registered name or an id; a key, value or element that fits nothing does nothing, answers no
    value or false. Writes apply at once while the script's Lua manager is in immediate mode, or for
    parameters flagged immediate; otherwise they wait for the element's next refresh on the audio thread. */
void AddParameterMembers(lua::ClassRegistration& element);
} // namespace vyr
