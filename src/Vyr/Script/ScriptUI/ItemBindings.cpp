// Lua members of the menu and the multi-state button: their item lists and their looks.
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/ScriptUI/Menu.h"
#include "Vyr/Script/ScriptUI/MultiStateButton.h"
#include "Vyr/Script/ScriptUI/ScriptUiBindings.h"
#include "Vyr/Script/ScriptUI/WidgetColourAccessors.h"

#include <lua.hpp>

namespace vyr::ScriptUI
{
namespace
{
using lua::AnyValue;

// ---- Both ------------------------------------------------------------------------------------------------

template <typename W> std::int32_t Length(W& w)
{
    // Counted from the list current at the call, so the answer follows each addItem or clear at
    // once.
    return w.Length();
}
template <typename W> String GetText(W& w, std::int64_t index)
{
    // The index stays 64 bits wide down to the range check, so 4294967297 is answered with an
    // empty string and is not cut to 1.
    return w.GetText(index);
}
template <typename W> String SelectedText(W& w)
{
    return w.GetSelectedText();
}
template <typename W> std::int32_t AddItem(W& w, const String& text)
{
    // The new number of items is also the 1-based index of the item just added: adding to a list
    // of two answers 3.
    return w.AddItem(text);
}
template <typename W> void SetItem(W& w, std::int64_t index, const String& text)
{
    // An index outside 1 to n throws std::runtime_error from here, before any new list is
    // published.
    w.SetItem(index, text);
}
template <typename W> void Clear(W& w)
{
    // An emptied widget keeps a range from 1 to the top given to its constructor, while its length
    // reads 0.
    w.Clear();
}
template <typename W> std::int32_t GetSelected(W& w)
{
    // The selection is the widget's plain value: item 1 is value 1, so neither this nor
    // SetSelected applies an offset.
    return w.GetValue();
}
template <typename W> void SetSelected(W& w, std::int32_t value)
{
    w.SetValue(value);
}
template <typename W> String GetBackgroundImage(W& w)
{
    return w.GetBackgroundImage();
}
template <typename W> void SetBackgroundImage(W& w, const String& name)
{
    w.SetBackgroundImage(name);
}

/** The members both classes share, in their order. */
template <typename W> void AddItemMembers(lua::ClassRegistration& registration)
{
    // A nullptr setter registers the property with a getter alone.
    registration.Property<&Length<W>, nullptr>("length");
    registration.Property<&GetSelected<W>, &SetSelected<W>>("selected");
    registration.Function<&GetText<W>>("getText");
    // Both names share one getter, so selectedText and text give the same answer, which is empty
    // when the value names no item.
    registration.Property<&SelectedText<W>, nullptr>("selectedText");
    registration.Property<&SelectedText<W>, nullptr>("text");
    registration.Property<&GetBackgroundImage<W>, &SetBackgroundImage<W>>("backgroundImage");
}

// ---- Menu ------------------------------------------------------------------------------------------------

String GetAlign(Menu& m)
{
    return m.GetAlign();
}
void SetAlign(Menu& m, const String& text)
{
    m.SetAlign(text);
}
float GetFontSize(Menu& m)
{
    return m.GetFontSize();
}
void SetFontSize(Menu& m, float size)
{
    m.SetFontSize(size);
}
float GetPopupFontSize(Menu& m)
{
    return m.GetPopupFontSize();
}
void SetPopupFontSize(Menu& m, float size)
{
    m.SetPopupFontSize(size);
}
int GetMenuHeight(Menu& m)
{
    return m.GetMenuHeight();
}
void SetMenuHeight(Menu& m, int height)
{
    m.SetMenuHeight(height);
}
bool GetHierarchical(Menu& m)
{
    return m.IsHierarchical();
}
void SetHierarchical(Menu& m, bool on)
{
    m.SetHierarchical(on);
}
String GetFont(Menu& m)
{
    return m.GetFont();
}
void SetFont(Menu& m, const String& name)
{
    m.SetFont(name);
}
String GetPopupFont(Menu& m)
{
    return m.GetPopupFont();
}
void SetPopupFont(Menu& m, const String& name)
{
    m.SetPopupFont(name);
}
bool GetDisplayArrow(Menu& m)
{
    return m.GetDisplayArrow();
}
void SetDisplayArrow(Menu& m, bool on)
{
    m.SetDisplayArrow(on);
}
float GetMinimumScale(Menu& m)
{
    return m.GetMinimumHorizontalScale();
}
void SetMinimumScale(Menu& m, float scale)
{
    m.SetMinimumHorizontalScale(scale);
}
// Takes whatever Lua value was assigned and reads it from the stack. Anything but a table, or a
// table whose first entry is no string, is read as an empty list, which ItemValueWidget::SetItems
// ignores: items = {} or items = 5 leaves the old items in place. Emptying the menu takes clear.
void SetItems(Menu& m, AnyValue value)
{
    m.SetItems(ItemValueWidget::ReadItems(value.state, value.index));
}
/** A new table of the items. */
int GetItems(lua_State* state)
{
    // luaL_error does not return, so the check stands before the shared_ptr below is made and no
    // destructor of it is pending when the error leaves.
    if (lua_gettop(state) != 1 || !lua::IsObjectOf(state, 1, lua::ClassOf<Menu>()))
        return luaL_error(state, "No matching overload found, candidates:\ntable items(Menu)");
    // Holding the shared_ptr keeps this one list alive and unchanged for the whole loop, even if a
    // newer one is published meanwhile.
    const std::shared_ptr<const ItemList> items = lua::detail::ObjectFromValue<Menu>(state, 1)->GetItems();
    lua_createtable(state, static_cast<int>(items->size()), 0);
    for (std::size_t i = 0; i < items->size(); ++i)
    {
        // The length is passed along, so a text with a zero byte inside would arrive whole.
        lua_pushlstring(state, (*items)[i].CStr(), (*items)[i].Length());
        // Pops the string and stores it in the table just below it; the shift by 1 puts item 0 at
        // t[1].
        lua_rawseti(state, -2, static_cast<int>(i) + 1);
    }
    return 1;
}
} // namespace

void RegisterMenuClass(lua_State* state)
{
    using M = Menu;
    // The Lua parent is ValueWidget<std::int32_t>, not ItemValueWidget, so the item members have
    // to be added to each class by itself.
    lua::ClassRegistration registration(state, lua::ClassOf<M>(), "Menu", &lua::ClassOf<ValueWidget<std::int32_t>>());
    AddItemMembers<M>(registration);
    // The colour id is a template argument, so each property gets its own getter and setter with
    // the id built in.
    registration.Property<&GetColour<0x1000b00>, &SetColour<0x1000b00>>("backgroundColour");
    registration.Property<&GetColour<0x1000a00>, &SetColour<0x1000a00>>("textColour");
    registration.Property<&GetColour<0x1000c00>, &SetColour<0x1000c00>>("outlineColour");
    registration.Property<&GetColour<0x1000e00>, &SetColour<0x1000e00>>("arrowColour");
    registration.Property<&GetColour<0x1000700>, &SetColour<0x1000700>>("popupBackgroundColour");
    registration.Property<&GetColour<0x1000600>, &SetColour<0x1000600>>("popupTextColour");
    registration.Property<&GetColour<0x1000900>, &SetColour<0x1000900>>("popupHighlightedBackgroundColour");
    registration.Property<&GetColour<0x1000800>, &SetColour<0x1000800>>("popupHighlightedTextColour");
    registration.Property<&GetAlign, &SetAlign>("align");
    registration.Property<&GetFontSize, &SetFontSize>("fontSize");
    registration.Property<&GetMenuHeight, &SetMenuHeight>("menuHeight");
    registration.Property<&GetHierarchical, &SetHierarchical>("hierarchical");
    registration.Property<&GetFont, &SetFont>("font");
    registration.Property<&GetPopupFont, &SetPopupFont>("popupFont");
    registration.Property<&GetPopupFontSize, &SetPopupFontSize>("popupFontSize");
    registration.Property<&GetDisplayArrow, &SetDisplayArrow>("displayArrow");
    // GetItems checks its argument and builds its table on the Lua stack itself, so it is
    // registered as a raw function beside an ordinary setter.
    registration.RawProperty<&SetItems>("items", &GetItems);
    registration.Property<&GetMinimumScale, &SetMinimumScale>("minimumHorizontalScale");
    // These three stand in RegisterMultiStateButtonClass too, outside AddItemMembers, so a change
    // to them has to be made in both places.
    registration.Function<&AddItem<M>>("addItem");
    registration.Function<&SetItem<M>>("setItem");
    registration.Function<&Clear<M>>("clear");
    registration.Global("Menu");
    registration.Finish();
    lua::RegisterDynamicClass(state, typeid(M), lua::ClassOf<M>());
}

void RegisterMultiStateButtonClass(lua_State* state)
{
    using B = MultiStateButton;
    lua::ClassRegistration registration(state, lua::ClassOf<B>(), "MultiStateButton",
                                        &lua::ClassOf<ValueWidget<std::int32_t>>());
    // RegisterMenuClass adds an items property as well; here the list is changed item by item
    // through addItem, setItem and clear.
    AddItemMembers<B>(registration);
    registration.Property<&GetColour<B::kBackgroundColourId>, &SetColour<B::kBackgroundColourId>>(
        "backgroundColour");
    registration.Property<&GetColour<B::kTextColourId>, &SetColour<B::kTextColourId>>("textColour");
    registration.Function<&AddItem<B>>("addItem");
    registration.Function<&SetItem<B>>("setItem");
    registration.Function<&Clear<B>>("clear");
    registration.Global("MultiStateButton");
    registration.Finish();
    lua::RegisterDynamicClass(state, typeid(B), lua::ClassOf<B>());
}
} // namespace vyr::ScriptUI
