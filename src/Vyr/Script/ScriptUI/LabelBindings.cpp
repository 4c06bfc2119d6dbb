// Lua members of the label.
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/ScriptUI/Label.h"
#include "Vyr/Script/ScriptUI/ScriptUiBindings.h"
#include "Vyr/Script/ScriptUI/WidgetColourAccessors.h"

namespace vyr::ScriptUI
{
namespace
{
// The text goes between the label's slots and Lua's own strings without a String, so a block that sets or
// reads it takes no heap.
int GetLabelText(lua_State* state)
{
    if (!lua::detail::Arg<Label&>::Matches(state, 1))
        return 0;
    TextSlots::Buffer shown;
    const std::size_t length = lua::detail::Arg<Label&>::Get(state, 1).CopyScriptText(shown);
    lua_pushlstring(state, shown, length);
    return 1;
}
// Texts and links take nil as the empty text.
void SetLabelText(Label& l, const char* text)
{
    l.SetText(std::string_view(text != nullptr ? text : ""));
}
String GetLabelUrl(Label& l)
{
    return l.GetUrl();
}
void SetLabelUrl(Label& l, const char* text)
{
    l.SetUrl(String(text != nullptr ? text : ""));
}
String GetLabelAlign(Label& l)
{
    return l.GetAlign();
}
void SetLabelAlign(Label& l, const String& text)
{
    l.SetAlign(text);
}
float GetLabelFontSize(Label& l)
{
    return l.GetFontSize();
}
void SetLabelFontSize(Label& l, float size)
{
    l.SetFontSize(size);
}
String GetLabelFont(Label& l)
{
    return l.GetFont();
}
void SetLabelFont(Label& l, const String& name)
{
    l.SetFont(name);
}
bool GetLabelEditable(Label& l)
{
    return l.IsEditable();
}
void SetLabelEditable(Label& l, bool on)
{
    l.SetEditable(on);
}
float GetLabelMinimumScale(Label& l)
{
    return l.GetMinimumHorizontalScale();
}
void SetLabelMinimumScale(Label& l, float scale)
{
    l.SetMinimumHorizontalScale(scale);
}
} // namespace

void RegisterLabelClass(lua_State* state)
{
    using L = Label;
    lua::ClassRegistration registration(state, lua::ClassOf<L>(), "Label", &lua::ClassOf<Widget>());
    registration.RawProperty<&SetLabelText>("text", &GetLabelText);
    registration.Property<&GetLabelUrl, &SetLabelUrl>("url");
    registration.Property<&GetLabelAlign, &SetLabelAlign>("align");
    registration.Property<&GetLabelFontSize, &SetLabelFontSize>("fontSize");
    registration.Property<&GetLabelFont, &SetLabelFont>("font");
    registration.Property<&GetColour<L::kBackgroundColourId>, &SetColour<L::kBackgroundColourId>>(
        "backgroundColour");
    registration.Property<&GetLabelEditable, &SetLabelEditable>("editable");
    registration.Property<&GetColour<L::kTextColourId>, &SetColour<L::kTextColourId>>("textColour");
    registration.Property<&GetColour<L::kTextWhenEditingColourId>, &SetColour<L::kTextWhenEditingColourId>>(
        "textColourWhenEditing");
    registration.Property<&GetLabelMinimumScale, &SetLabelMinimumScale>("minimumHorizontalScale");
    registration.Property<&GetColour<L::kBackgroundWhenEditingColourId>,
                          &SetColour<L::kBackgroundWhenEditingColourId>>("backgroundColourWhenEditing");
    registration.Global("Label");
    registration.Finish();
    lua::RegisterDynamicClass(state, typeid(L), lua::ClassOf<L>());
}
} // namespace vyr::ScriptUI
