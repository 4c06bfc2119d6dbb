// Lua members of the XY pad and the audio meter.
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/ScriptUI/AudioMeterScript.h"
#include "Vyr/Script/ScriptUI/ScriptUiBindings.h"
#include "Vyr/Script/ScriptUI/WidgetColourAccessors.h"
#include "Vyr/Script/ScriptUI/XY.h"

namespace vyr::ScriptUI
{
namespace
{
// The accessors are free functions taking the widget as their first argument, the form in which
// the registrations below receive them as template arguments. Text passes through a String in both
// directions here, unlike the label's getters, which push a buffer straight to Lua.
String GetParamX(XY& pad)
{
    return pad.GetParamX();
}
void SetParamX(XY& pad, const String& name)
{
    pad.SetParamX(name);
}
String GetParamY(XY& pad)
{
    return pad.GetParamY();
}
void SetParamY(XY& pad, const String& name)
{
    pad.SetParamY(name);
}
bool GetCanOnlyDragHandle(XY& pad)
{
    return pad.GetCanOnlyDragHandle();
}
void SetCanOnlyDragHandle(XY& pad, bool only)
{
    pad.SetCanOnlyDragHandle(only);
}
String GetHandleImage(XY& pad)
{
    return pad.GetHandleImage();
}
void SetHandleImage(XY& pad, const String& name)
{
    pad.SetHandleImage(name);
}

// The meter's accessors follow the same form; the unnamed namespace keeps such general names local
// to this translation unit.
bool GetDisplayScale(AudioMeterScript& meter)
{
    return meter.GetDisplayScale();
}
void SetDisplayScale(AudioMeterScript& meter, bool on)
{
    meter.SetDisplayScale(on);
}
bool GetDisplayAsMono(AudioMeterScript& meter)
{
    return meter.GetDisplayAsMono();
}
void SetDisplayAsMono(AudioMeterScript& meter, bool on)
{
    meter.SetDisplayAsMono(on);
}
// Registered as a function, not a property, because it needs two values, the image name and the
// frame count, and a Lua assignment supplies only one.
void SetStripImage(AudioMeterScript& meter, const String& name, int frames)
{
    meter.SetStripImage(name, frames);
}
} // namespace

void RegisterXYClass(lua_State* state)
{
    using P = XY;
    // The chain runs on a temporary that is destroyed at its closing semicolon, so the
    // registration object is gone before RegisterDynamicClass is called. The colour properties
    // need no accessors of their own: each colour id instantiates its own GetColour and SetColour
    // pair.
    lua::ClassRegistration(state, lua::ClassOf<P>(), "XY", &lua::ClassOf<Widget>())
        .Property<&GetParamX, &SetParamX>("paramX")
        .Property<&GetParamY, &SetParamY>("paramY")
        .Property<&GetColour<P::kBackgroundColourId>, &SetColour<P::kBackgroundColourId>>("backgroundColour")
        .Property<&GetColour<P::kHandleColourId>, &SetColour<P::kHandleColourId>>("handleColour")
        .Property<&GetCanOnlyDragHandle, &SetCanOnlyDragHandle>("canOnlyDragHandle")
        .Property<&GetHandleImage, &SetHandleImage>("handleImage")
        .Global("XY");
    lua::RegisterDynamicClass(state, typeid(P), lua::ClassOf<P>());
}

void RegisterAudioMeterClass(lua_State* state)
{
    using M = AudioMeterScript;
    // Names that begin with a digit, such as "0dBColour", are not valid Lua identifiers. A script
    // has to write meter["0dBColour"], as meter.0dBColour does not parse.
    lua::ClassRegistration(state, lua::ClassOf<M>(), "AudioMeter", &lua::ClassOf<Widget>())
        .Property<&GetDisplayScale, &SetDisplayScale>("displayScale")
        .Property<&GetDisplayAsMono, &SetDisplayAsMono>("displayAsMono")
        .Property<&GetColour<M::kBackgroundColourId>, &SetColour<M::kBackgroundColourId>>("backgroundColour")
        .Property<&GetColour<M::kForegroundColourId>, &SetColour<M::kForegroundColourId>>("foregroundColour")
        .Property<&GetColour<M::kTextColourId>, &SetColour<M::kTextColourId>>("textColour")
        .Property<&GetColour<M::kOverColourId>, &SetColour<M::kOverColourId>>("overColour")
        .Property<&GetColour<M::k0dBColourId>, &SetColour<M::k0dBColourId>>("0dBColour")
        .Property<&GetColour<M::k3dBColourId>, &SetColour<M::k3dBColourId>>("3dBColour")
        .Property<&GetColour<M::k6dBColourId>, &SetColour<M::k6dBColourId>>("6dBColour")
        .Property<&GetColour<M::k10dBColourId>, &SetColour<M::k10dBColourId>>("10dBColour")
        .Function<&SetStripImage>("setStripImage")
        .Global("AudioMeter");
    // Uses the same class record as the chain above, this time paired with the C++ type's typeid.
    lua::RegisterDynamicClass(state, typeid(M), lua::ClassOf<M>());
}
} // namespace vyr::ScriptUI
