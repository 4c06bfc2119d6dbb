// Lua members of the push and on-off buttons.
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/ScriptUI/OnOffButton.h"
#include "Vyr/Script/ScriptUI/PushButton.h"
#include "Vyr/Script/ScriptUI/ScriptUiBindings.h"
#include "Vyr/Script/ScriptUI/WidgetColourAccessors.h"

namespace vyr::ScriptUI
{
namespace
{
// The accessors from here to SetFont are templates so that one body serves both button classes.
// Each is a free function taking the button by reference, which lets its address be passed to
// Property as a template argument.
template <typename B> String GetNormalImage(B& b)
{
    return b.GetNormalImage();
}
template <typename B> void SetNormalImage(B& b, const String& name)
{
    b.SetNormalImage(name);
}
template <typename B> String GetPressedImage(B& b)
{
    return b.GetPressedImage();
}
template <typename B> void SetPressedImage(B& b, const String& name)
{
    b.SetPressedImage(name);
}
template <typename B> String GetOverImage(B& b)
{
    return b.GetOverImage();
}
template <typename B> void SetOverImage(B& b, const String& name)
{
    b.SetOverImage(name);
}
// Scripts see this pair under the longer name triggeredOnMouseDown.
template <typename B> bool GetTriggered(B& b)
{
    return b.GetTriggeredOnMouseDown();
}
template <typename B> void SetTriggered(B& b, bool on)
{
    b.SetTriggeredOnMouseDown(on);
}
template <typename B> float GetFontSize(B& b)
{
    return b.GetFontSize();
}
template <typename B> void SetFontSize(B& b, float size)
{
    b.SetFontSize(size);
}
template <typename B> String GetFont(B& b)
{
    return b.GetFont();
}
template <typename B> void SetFont(B& b, const String& name)
{
    b.SetFont(name);
}

// Not a template, as only OnOffButton registers this image; PushButton has the three shared ones.
String GetOverPressedImage(OnOffButton& b)
{
    return b.GetOverPressedImage();
}
void SetOverPressedImage(OnOffButton& b, const String& name)
{
    b.SetOverPressedImage(name);
}
// Registered as a function rather than a property: scripts call it as push, with notify handed
// straight to the button.
void Push(PushButton& b, bool notify)
{
    b.Push(notify);
}
String GetDragPath(PushButton& b)
{
    return b.GetDragAndDropFilepath();
}
void SetDragPath(PushButton& b, const String& path)
{
    b.SetDragAndDropFilepath(path);
}

/** The members both buttons have, in their order after the images. */
template <typename B> void AddColoursAndFont(lua::ClassRegistration& registration)
{
    // The colour ids are constants of B and are template arguments, so each button class gets its
    // own accessor instances, fixed at compile time. Only the four colours are added here;
    // fontSize and font are registered by each caller, after triggeredOnMouseDown.
    registration.Property<&GetColour<B::kBackgroundOffColourId>, &SetColour<B::kBackgroundOffColourId>>(
        "backgroundColourOff");
    registration.Property<&GetColour<B::kTextOffColourId>, &SetColour<B::kTextOffColourId>>("textColourOff");
    registration.Property<&GetColour<B::kBackgroundOnColourId>, &SetColour<B::kBackgroundOnColourId>>(
        "backgroundColourOn");
    registration.Property<&GetColour<B::kTextOnColourId>, &SetColour<B::kTextOnColourId>>("textColourOn");
}
} // namespace

// Builds the Lua class in one pass: members first, then the global name, then Finish, and last the
// link from the C++ type. The strings are the names scripts use, so changing one breaks scripts
// that use it.
void RegisterPushButtonClass(lua_State* state)
{
    using B = PushButton;
    // Widget is passed as the parent class, whereas the on-off button names ValueWidget<bool>,
    // since a push button is registered without a value of its own.
    lua::ClassRegistration registration(state, lua::ClassOf<B>(), "PushButton", &lua::ClassOf<Widget>());
    registration.Function<&Push>("push");
    registration.Property<&GetNormalImage<B>, &SetNormalImage<B>>("normalImage");
    registration.Property<&GetPressedImage<B>, &SetPressedImage<B>>("pressedImage");
    registration.Property<&GetOverImage<B>, &SetOverImage<B>>("overImage");
    AddColoursAndFont<B>(registration);
    registration.Property<&GetDragPath, &SetDragPath>("dragAndDropFilepath");
    registration.Property<&GetTriggered<B>, &SetTriggered<B>>("triggeredOnMouseDown");
    registration.Property<&GetFontSize<B>, &SetFontSize<B>>("fontSize");
    registration.Property<&GetFont<B>, &SetFont<B>>("font");
    registration.Global("PushButton");
    registration.Finish();
    // Pairs the runtime type with the same ClassOf<B> record that was filled above; both arguments
    // must name the same class.
    lua::RegisterDynamicClass(state, typeid(B), lua::ClassOf<B>());
}

// Follows the same steps as the push button, with overPressedImage added after the shared images
// and without push or dragAndDropFilepath.
void RegisterOnOffButtonClass(lua_State* state)
{
    using B = OnOffButton;
    // The parent is the bool value widget, so the members tied to the on-off value are not listed
    // here.
    lua::ClassRegistration registration(state, lua::ClassOf<B>(), "OnOffButton",
                                        &lua::ClassOf<ValueWidget<bool>>());
    registration.Property<&GetNormalImage<B>, &SetNormalImage<B>>("normalImage");
    registration.Property<&GetPressedImage<B>, &SetPressedImage<B>>("pressedImage");
    registration.Property<&GetOverImage<B>, &SetOverImage<B>>("overImage");
    registration.Property<&GetOverPressedImage, &SetOverPressedImage>("overPressedImage");
    AddColoursAndFont<B>(registration);
    registration.Property<&GetTriggered<B>, &SetTriggered<B>>("triggeredOnMouseDown");
    registration.Property<&GetFontSize<B>, &SetFontSize<B>>("fontSize");
    registration.Property<&GetFont<B>, &SetFont<B>>("font");
    registration.Global("OnOffButton");
    registration.Finish();
    lua::RegisterDynamicClass(state, typeid(B), lua::ClassOf<B>());
}
} // namespace vyr::ScriptUI
