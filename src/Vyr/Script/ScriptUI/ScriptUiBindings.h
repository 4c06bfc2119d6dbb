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
void RegisterFloatKnobClass(lua_State* state);
void RegisterIntKnobClass(lua_State* state);
void RegisterFloatSliderClass(lua_State* state);
void RegisterIntSliderClass(lua_State* state);
void RegisterFloatTableClass(lua_State* state);
void RegisterIntTableClass(lua_State* state);
void RegisterFloatSpinnerClass(lua_State* state);
void RegisterIntSpinnerClass(lua_State* state);
void RegisterPanelClass(lua_State* state);
void RegisterViewportClass(lua_State* state);
void RegisterWaveViewClass(lua_State* state);

// Buttons (ButtonBindings.cpp).
void RegisterPushButtonClass(lua_State* state);
void RegisterOnOffButtonClass(lua_State* state);

// Pictures, labels and item lists (PictureBindings.cpp, LabelBindings.cpp, ItemBindings.cpp).
void RegisterImageClass(lua_State* state);
void RegisterSvgClass(lua_State* state);
void RegisterLabelClass(lua_State* state);
void RegisterMenuClass(lua_State* state);
void RegisterMultiStateButtonClass(lua_State* state);

// XY pad and audio meter (PadMeterBindings.cpp).
void RegisterXYClass(lua_State* state);
void RegisterAudioMeterClass(lua_State* state);

// File selector and drop area (FileBindings.cpp).
void RegisterDnDAreaClass(lua_State* state);
void RegisterFileSelectorClass(lua_State* state);
} // namespace vyr::ScriptUI
