#pragma once

struct lua_State;

namespace vyr::lua
{
class ClassRegistration;
}

namespace vyr
{
/** The ten global collection classes ("Inserts", "Auxs", "EventProcessors", "BasicSynthElements", "Sends",
    "Layers", "Keygroups", "Oscillators", "Connections", "Modulations") and, on the element
    class being registered, the properties that hand them out. A collection is a live, read-only view of one
    list of its element, held weakly: its length, entries by index from 1 (nil outside, and for an empty
    insert slot), and the members
    "__pairs" and "__ipairs" that the built-in library's pairs and ipairs walk. Asking an element that keeps
    no such list raises "this Element doesn't have <list>". Raises Lua errors. */
void RegisterCollectionClasses(lua_State* state);
void AddCollectionMembers(lua::ClassRegistration& element);
} // namespace vyr
