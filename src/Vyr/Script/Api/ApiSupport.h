#pragma once

// What the element members that build tables share: the element of a handle for the length of a call, the
// handle of an element, and a protected frame for the pushes.
//
// Lua raises its errors with longjmp, and every push may raise (the script's pool can run out). A member that
// makes several pushes while it holds an element therefore makes them in a protected call: the strong
// reference lives in the frame outside it and is released before the error, if any, is raised again.

#include "Vyr/Script/Binding/LuaBinding.h"

#include <lua.hpp>

#include <memory>

namespace vyr
{
class Element;
}

namespace vyr::script
{
/** The element of an element handle at the index, kept alive by `strong`; null for a gone element, nil or
    any other value. */
Element* LockElement(lua_State* state, int index, std::shared_ptr<void>& strong);

/** Pushes a handle of the element as its registered class (nil for null, or for an element no shared owner
    holds). May raise; holds nothing when it does. */
void PushElement(lua_State* state, Element* element);

/** Pushes the entry at position key - 1 of a list of elements, or nil outside it. */
template <typename List> void PushListEntry(lua_State* state, const List& list, lua_Number key)
{
    // NaN, fractions below 1 and numbers beyond the list address nothing.
    if (key >= 1.0 && key < static_cast<lua_Number>(list.size()) + 1.0)
        PushElement(state, list[static_cast<std::size_t>(key) - 1]);
    else
        lua_pushnil(state);
}

/** A member whose body pushes its own results: Body(state, element, firstArgument) returns how many. The
    body runs in a protected call with the element (null when the handle has gone) held meanwhile, and with
    the member's arguments after the handle from index `firstArgument` on. `arity` counts the handle; a call
    with another count, or with something other than an element or nil first, raises the overload error
    that names `signature`. */
int CallProtectedMember(lua_State* state, int arity, const char* signature,
                        int (*body)(lua_State*, Element*, int));

template <int (*Body)(lua_State*, Element*, int), int Arity, const char* const* Signature>
int ProtectedMember(lua_State* state)
{
    return CallProtectedMember(state, Arity, *Signature, Body);
}

/** Fields of the table on top of the stack. */
inline void SetNumberField(lua_State* state, const char* key, lua_Number value)
{
    lua_pushnumber(state, value);
    lua_setfield(state, -2, key);
}
inline void SetBooleanField(lua_State* state, const char* key, bool value)
{
    lua_pushboolean(state, value ? 1 : 0);
    lua_setfield(state, -2, key);
}
inline void SetStringField(lua_State* state, const char* key, const char* value)
{
    lua_pushstring(state, value);
    lua_setfield(state, -2, key);
}

/** Raises the binding's overload error for one signature (such as "Element __index(Layers const*,number)"). */
int RaiseNoMatch(lua_State* state, const char* signature);
} // namespace vyr::script
