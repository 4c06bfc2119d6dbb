#pragma once

// The Lua member tables of the script UI classes, registered in the order RegisterUiApi fixes.

struct lua_State;

namespace vyr::ScriptUI
{
void RegisterWidgetClass(lua_State* state);
void RegisterParamWidgetClass(lua_State* state);
void RegisterValueWidgetFloatClass(lua_State* state);
void RegisterValueWidgetIntClass(lua_State* state);
void RegisterValueWidgetBoolClass(lua_State* state);
void RegisterPanelClass(lua_State* state);
void RegisterViewportClass(lua_State* state);
void RegisterWaveViewClass(lua_State* state);
} // namespace vyr::ScriptUI
