// Lua members of the bitmap image and the SVG drawing.
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/ScriptUI/Picture.h"
#include "Vyr/Script/ScriptUI/ScriptUiBindings.h"

namespace vyr::ScriptUI
{
namespace
{
// Plain functions taking the object by reference, so that they can be given to Property as
// template arguments.
String GetImageName(Image& i)
{
    return i.GetImage();
}
// Assigning the name already held queues no refresh, because the image stores it only when it
// changes.
void SetImageName(Image& i, const String& name)
{
    i.SetImage(name);
}
String GetOverImageName(Image& i)
{
    return i.GetOverImage();
}
void SetOverImageName(Image& i, const String& name)
{
    i.SetOverImage(name);
}
String GetSvgName(SVG& s)
{
    return s.GetSvg();
}
void SetSvgName(SVG& s, const String& name)
{
    s.SetSvg(name);
}
// One template serves both classes, as the placement lives in their common C++ base.
template <typename W> int GetPlacement(W& w)
{
    return w.GetRectanglePlacement();
}
template <typename W> void SetPlacement(W& w, int value)
{
    w.SetRectanglePlacement(value);
}
} // namespace

// The Lua base is Widget, not PictureWidget, so rectanglePlacement has to be registered here and
// once more for the drawing.
void RegisterImageClass(lua_State* state)
{
    lua::ClassRegistration registration(state, lua::ClassOf<Image>(), "Image", &lua::ClassOf<Widget>());
    registration.Property<&GetImageName, &SetImageName>("image");
    registration.Property<&GetOverImageName, &SetOverImageName>("overImage");
    registration.Property<&GetPlacement<Image>, &SetPlacement<Image>>("rectanglePlacement");
    registration.Global("Image");
    registration.Finish();
    // Uses the same class object as the registration above, paired with the C++ type Image itself.
    lua::RegisterDynamicClass(state, typeid(Image), lua::ClassOf<Image>());
}

// Follows the same order as the image: properties first, then the global name, Finish, and the
// dynamic type.
void RegisterSvgClass(lua_State* state)
{
    lua::ClassRegistration registration(state, lua::ClassOf<SVG>(), "SVG", &lua::ClassOf<Widget>());
    registration.Property<&GetSvgName, &SetSvgName>("svg");
    registration.Property<&GetPlacement<SVG>, &SetPlacement<SVG>>("rectanglePlacement");
    registration.Global("SVG");
    registration.Finish();
    lua::RegisterDynamicClass(state, typeid(SVG), lua::ClassOf<SVG>());
}
} // namespace vyr::ScriptUI
