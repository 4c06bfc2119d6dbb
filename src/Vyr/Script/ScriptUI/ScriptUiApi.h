#pragma once

#include "Vyr/Utils/String.h"

#include <memory>

struct lua_State;

namespace vyr::ScriptUI
{
class WidgetManager;

/** Registers the script user-interface API into the state: the widget classes with their members, the
    enumerations Mapper, RectanglePlacement, FileFormat and Unit, ModifierKeys, the constructor functions
    ("_Panel" ...), the registry entry "__WidgetManager" and the global "__mainPanel". Throws LuaError when
    the state refuses. Threads: the loading thread. */
void RegisterUiApi(lua_State* state, WidgetManager* widgetManager);

/** The widget manager of the state's "__WidgetManager" entry; null when it holds none. */
WidgetManager* FindWidgetManager(lua_State* state);

/** What a constructor function does: a widget of the name, given to the state's widget manager (which
    registers its parameter); null, and nothing made, without a manager. */
template <typename W, typename... Args>
W* CreateWidgetInState(lua_State* state, const String& name, Args&&... args);
} // namespace vyr::ScriptUI

#include "Vyr/Script/ScriptUI/WidgetManager.h"

template <typename W, typename... Args>
W* vyr::ScriptUI::CreateWidgetInState(lua_State* state, const String& name, Args&&... args)
{
    WidgetManager* manager = FindWidgetManager(state);
    if (manager == nullptr)
        return nullptr;
    return manager->CreateWidget<W>(name, std::forward<Args>(args)...);
}
