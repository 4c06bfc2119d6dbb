#pragma once

struct lua_State;

namespace vyr::ScriptUI
{
class WidgetManager;

/** Registers the script user-interface API for a widget manager: the registry entry "__WidgetManager" and
    the global "__mainPanel", a panel object whose properties (size, height, backgroundImage,
    backgroundColour, pos and any field a script sets) are kept on the object, and whose "__add" method
    takes the widgets placed on it. Throws LuaError when the state refuses. Threads: the loading thread. */
void RegisterUiApi(lua_State* state, WidgetManager* widgetManager);
} // namespace vyr::ScriptUI
