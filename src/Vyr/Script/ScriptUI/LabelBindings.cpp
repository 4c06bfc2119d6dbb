// Lua members of the label.
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/ScriptUI/Label.h"
#include "Vyr/Script/ScriptUI/ScriptUiBindings.h"
#include "Vyr/Script/ScriptUI/WidgetColourAccessors.h"

namespace vyr::ScriptUI
{
namespace
{
// The texts go between the label's slots and Lua's own strings without a String, so a block that sets or
// reads them takes no heap.
template <std::size_t (Label::*Copy)(TextSlots::Buffer&) noexcept> int GetLabelSlots(lua_State* state)
{
    if (!lua::detail::Arg<Label&>::Matches(state, 1))
        return 0;
    TextSlots::Buffer shown;
    const std::size_t length = (lua::detail::Arg<Label&>::Get(state, 1).*Copy)(shown);
    lua_pushlstring(state, shown, length);
    return 1;
}
// Nil is the empty text.
std::string_view TextOrEmpty(const char* text)
{
    return text != nullptr ? std::string_view(text) : std::string_view();
}
// Set in a block up to a thousand times: the length comes from Lua, and a zero byte is kept as the text's.
void SetLabelText(Label& l, std::string_view text)
{
    l.SetText(text);
}
void SetLabelUrl(Label& l, const char* text)
{
    l.SetUrl(TextOrEmpty(text));
}
void SetLabelAlign(Label& l, const char* text)
{
    l.SetAlign(TextOrEmpty(text));
}
float GetLabelFontSize(Label& l)
{
    return l.GetFontSize();
}
void SetLabelFontSize(Label& l, float size)
{
    l.SetFontSize(size);
}
void SetLabelFont(Label& l, const char* name)
{
    l.SetFont(TextOrEmpty(name));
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
    registration.RawProperty<&SetLabelText>("text", &GetLabelSlots<&L::CopyScriptText>);
    registration.RawProperty<&SetLabelUrl>("url", &GetLabelSlots<&L::CopyScriptUrl>);
    registration.RawProperty<&SetLabelAlign>("align", &GetLabelSlots<&L::CopyScriptAlign>);
    registration.Property<&GetLabelFontSize, &SetLabelFontSize>("fontSize");
    registration.RawProperty<&SetLabelFont>("font", &GetLabelSlots<&L::CopyScriptFont>);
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
