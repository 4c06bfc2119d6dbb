// Lua members of Widget, ParamWidget and the three value widgets.
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/ScriptUI/ParamWidget.h"
#include "Vyr/Script/ScriptUI/ScriptUiBindings.h"
#include "Vyr/Script/ScriptUI/ValueWidget.h"

#include <stdexcept>

namespace vyr::ScriptUI
{
namespace
{
using lua::AnyValue;
using lua::IntList;

/** Elements 1 to N of a table, each a number (truncated toward zero); "unable to make cast" otherwise. The
    table is read raw: its metamethods cannot run inside the native call. */
template <std::size_t N> IntList<N> ReadInts(AnyValue table)
{
    // This is the type check for the table setters of size, position and bounds, which all read
    // through here. It runs before any element is fetched, because lua_rawgeti must be given a
    // table.
    if (lua_type(table.state, table.index) != LUA_TTABLE)
        throw std::runtime_error("Widget setSize expects a table");
    IntList<N> result{};
    for (std::size_t i = 0; i < N; ++i)
    {
        // Lua counts from 1, so i = 0 fetches element 1. A missing element arrives as nil and
        // fails the number test below, while elements after N are never looked at.
        lua_rawgeti(table.state, table.index, static_cast<int>(i) + 1);
        // lua_type is compared instead of calling lua_isnumber, which would also accept a numeric
        // string: {"100", 50} is refused.
        const bool isNumber = lua_type(table.state, -1) == LUA_TNUMBER;
        const lua_Number number = isNumber ? lua_tonumber(table.state, -1) : 0.0;
        // Popped before the throw below, so the stack is level again whichever way the step ends.
        lua_pop(table.state, 1);
        if (!isNumber)
            throw lua::CastError();
        // Converting a double outside int's range straight to int is undefined, hence the step
        // through 64 bits. Fractions are cut, not rounded: 12.9 gives 12 and -12.9 gives -12.
        result.values[i] =
            static_cast<int>(static_cast<long long>(lua::detail::Arg<int>::ClampToInt64(number)));
    }
    return result;
}

// ---- Widget ---------------------------------------------------------------------------------------------

String GetName(Widget& w)
{
    return w.GetName();
}
String GetDisplayText(Widget& w)
{
    return w.GetDisplayText();
}
void SetDisplayText(Widget& w, const String& text)
{
    w.SetDisplayText(text);
}
String GetDisplayName(Widget& w)
{
    // Gives the stored text, which may be empty. The fallback to the widget's name happens in
    // GetLabelText, not here, so a script can tell that no display name was set.
    return w.GetDisplayName();
}
void SetDisplayName(Widget& w, const String& text)
{
    w.SetDisplayName(text);
}
String GetTooltip(Widget& w)
{
    return w.GetTooltip();
}
void SetTooltip(Widget& w, const String& text)
{
    w.SetTooltip(text);
}
int GetX(Widget& w)
{
    return w.GetX();
}
void SetX(Widget& w, int v)
{
    w.SetX(v);
}
int GetY(Widget& w)
{
    return w.GetY();
}
void SetY(Widget& w, int v)
{
    w.SetY(v);
}
int GetWidth(Widget& w)
{
    return w.GetWidth();
}
void SetWidth(Widget& w, int v)
{
    w.SetWidth(v);
}
int GetHeight(Widget& w)
{
    return w.GetHeight();
}
void SetHeight(Widget& w, int v)
{
    w.SetHeight(v);
}
IntList<2> GetSize(Widget& w)
{
    return {{w.GetWidth(), w.GetHeight()}};
}
void SetSize(Widget& w, AnyValue table)
{
    // Both numbers are read before the widget is touched. When ReadInts throws for {100, "x"}, the
    // width has not changed either.
    const IntList<2> size = ReadInts<2>(table);
    w.SetSize(size.values[0], size.values[1]);
}
IntList<2> GetPosition(Widget& w)
{
    return {{w.GetX(), w.GetY()}};
}
void SetPosition(Widget& w, AnyValue table)
{
    const IntList<2> position = ReadInts<2>(table);
    w.SetPosition(position.values[0], position.values[1]);
}
IntList<4> GetBounds(Widget& w)
{
    return {{w.GetX(), w.GetY(), w.GetWidth(), w.GetHeight()}};
}
void SetBounds(Widget& w, AnyValue table)
{
    // The order matches GetBounds, so a script can assign what it read: {10, 20, 100, 50} is x 10,
    // y 20, width 100 and height 50.
    const IntList<4> bounds = ReadInts<4>(table);
    w.SetBounds(bounds.values[0], bounds.values[1], bounds.values[2], bounds.values[3]);
}
float GetAlpha(Widget& w)
{
    return w.GetAlpha();
}
void SetAlpha(Widget& w, float v)
{
    w.SetAlpha(v);
}
bool GetEnabled(Widget& w)
{
    return w.IsEnabled();
}
void SetEnabled(Widget& w, bool v)
{
    w.SetEnabled(v);
}
bool GetShowLabel(Widget& w)
{
    return w.GetShowLabel();
}
void SetShowLabel(Widget& w, bool v)
{
    w.SetShowLabel(v);
}
bool GetVisible(Widget& w)
{
    return w.IsVisible();
}
void SetVisible(Widget& w, bool v)
{
    w.SetVisible(v);
}
bool GetPersistent(Widget& w)
{
    return w.IsPersistent();
}
void SetPersistent(Widget& w, bool v)
{
    // With false, the manager's SaveWidgetStates and LoadWidgetStates both pass over this widget.
    w.SetPersistent(v);
}
bool GetIntercepts(Widget& w)
{
    return w.GetInterceptsMouseClicks();
}
void SetIntercepts(Widget& w, bool v)
{
    w.SetInterceptsMouseClicks(v);
}
void SetChangedCallback(Widget& w, AnyValue value)
{
    // The value is not checked for being a function. Widget keeps it by a registry reference and
    // calls it only when it is one.
    w.SetChanged(value.state, value.index);
}

// Written as a plain Lua C function because the callback can be any Lua value: PushChanged leaves
// it, or nil, on the stack, and the returned 1 tells Lua to take that one result.
int GetChangedCallback(lua_State* state)
{
    // The count is tested first, so index 1 is known to exist when its class is asked for.
    // luaL_error does not return; the return statement only satisfies the signature.
    if (lua_gettop(state) != 1 || !lua::IsObjectOf(state, 1, lua::ClassOf<Widget>()))
        return luaL_error(state, "No matching overload found, candidates:\nany changed(Widget)");
    lua::detail::ObjectFromValue<Widget>(state, 1)->PushChanged(state);
    return 1;
}

// ---- ParamWidget ----------------------------------------------------------------------------------------

ParameterId GetParamId(ParamWidget& w)
{
    return w.GetParamId();
}
bool GetExported(ParamWidget& w)
{
    return w.IsExported();
}
void SetExported(ParamWidget& w, bool v)
{
    w.SetExported(v);
}
int GetMapper(ParamWidget& w)
{
    return w.GetMapper();
}
void SetMapper(ParamWidget& w, int v)
{
    w.SetMapper(v);
}
int GetUnit(ParamWidget& w)
{
    return w.GetUnit();
}
void SetUnit(ParamWidget& w, int v)
{
    w.SetUnit(v);
}

// ---- Value widgets --------------------------------------------------------------------------------------

template <typename T> T GetValue(ValueWidget<T>& w)
{
    return w.GetValue();
}
template <typename T> void SetValueClamped(ValueWidget<T>& w, T v)
{
    // Leaves the question of notifying to ValueWidget. The value property and the one-argument
    // setValue share this function, so w.value = v and w:setValue(v) act alike.
    w.SetValue(v);
}
template <typename T> void SetValueNotify(ValueWidget<T>& w, T v, bool notify)
{
    w.SetValue(v, notify);
}
template <typename T> T GetDefault(ValueWidget<T>& w)
{
    return w.GetDefault();
}
template <typename T> void SetDefault(ValueWidget<T>& w, T v)
{
    w.SetDefault(v);
}
template <typename T> T GetMin(ValueWidget<T>& w)
{
    return w.GetMin();
}
template <typename T> T GetMax(ValueWidget<T>& w)
{
    return w.GetMax();
}
template <typename T> bool GetPopup(ValueWidget<T>& w)
{
    return w.GetShowPopupDisplay();
}
template <typename T> void SetPopup(ValueWidget<T>& w, bool v)
{
    w.SetShowPopupDisplay(v);
}
template <typename T> void SetRange(ValueWidget<T>& w, T a, T b)
{
    w.SetRange(a, b);
}

// One body registers the float, int and bool classes, so a member added here appears in all three.
// ParamWidget is given as the base, and its own base is Widget.
template <typename T> void RegisterValueWidget(lua_State* state, const char* name)
{
    lua::ClassRegistration registration(state, lua::ClassOf<ValueWidget<T>>(), name,
                                        &lua::ClassOf<ParamWidget>());
    registration.template Property<&GetValue<T>, &SetValueClamped<T>>("value");
    registration.template Property<&GetDefault<T>, &SetDefault<T>>("default");
    // A null setter makes min and max read-only. Scripts change them through setRange, which
    // passes both ends in one call.
    registration.template Property<&GetMin<T>, nullptr>("min");
    registration.template Property<&GetMax<T>, nullptr>("max");
    registration.template Property<&GetPopup<T>, &SetPopup<T>>("showPopupDisplay");
    // Two candidates share the name: the first takes the value alone, the second also a boolean
    // that says whether to notify.
    registration.template Function<&SetValueClamped<T>, &SetValueNotify<T>>("setValue");
    registration.template Function<&SetRange<T>>("setRange");
    registration.Global(name);
    // This registration is a named object that lives until the function ends, so it is finished
    // explicitly before the next call. The temporaries in the functions below end with their own
    // statement.
    registration.Finish();
    // Ties the C++ runtime type to its Lua class. Lua values hold only a Widget pointer, so the
    // static type does not tell which class a value belongs to.
    lua::RegisterDynamicClass(state, typeid(ValueWidget<T>), lua::ClassOf<ValueWidget<T>>());
}
} // namespace

void RegisterWidgetClass(lua_State* state)
{
    // Several names are aliases bound to the same pair of functions: w and width, h and height,
    // pos and position. A change to one pair therefore changes both names. The name property has
    // no setter, as the widget's name is const.
    lua::ClassRegistration(state, lua::ClassOf<Widget>(), "Widget")
        .Property<&GetName, nullptr>("name")
        .Property<&GetDisplayText, &SetDisplayText>("displayText")
        .Property<&GetDisplayName, &SetDisplayName>("displayName")
        .Property<&GetTooltip, &SetTooltip>("tooltip")
        .Property<&GetX, &SetX>("x")
        .Property<&GetY, &SetY>("y")
        .Property<&GetWidth, &SetWidth>("width")
        .Property<&GetHeight, &SetHeight>("height")
        .Property<&GetWidth, &SetWidth>("w")
        .Property<&GetHeight, &SetHeight>("h")
        .Property<&GetSize, &SetSize>("size")
        .Property<&GetPosition, &SetPosition>("position")
        .Property<&GetPosition, &SetPosition>("pos")
        .Property<&GetBounds, &SetBounds>("bounds")
        .Property<&GetAlpha, &SetAlpha>("alpha")
        .Property<&GetEnabled, &SetEnabled>("enabled")
        .Property<&GetShowLabel, &SetShowLabel>("showLabel")
        .Property<&GetVisible, &SetVisible>("visible")
        .Property<&GetPersistent, &SetPersistent>("persistent")
        .Property<&GetIntercepts, &SetIntercepts>("interceptsMouseClicks")
        .RawProperty<&SetChangedCallback>("changed", &GetChangedCallback)
        .Global("Widget");
    lua::RegisterDynamicClass(state, typeid(Widget), lua::ClassOf<Widget>());
}

void RegisterParamWidgetClass(lua_State* state)
{
    // Only the members that ParamWidget adds are listed; bounds, texts and the changed callback
    // come from the Widget base.
    lua::ClassRegistration(state, lua::ClassOf<ParamWidget>(), "ParamWidget", &lua::ClassOf<Widget>())
        .Property<&GetParamId, nullptr>("paramId")
        .Property<&GetExported, &SetExported>("exported")
        .Property<&GetMapper, &SetMapper>("mapper")
        .Property<&GetUnit, &SetUnit>("unit")
        .Global("ParamWidget");
    lua::RegisterDynamicClass(state, typeid(ParamWidget), lua::ClassOf<ParamWidget>());
}

void RegisterValueWidgetFloatClass(lua_State* state)
{
    RegisterValueWidget<float>(state, "ValueWidgetFloat");
}

void RegisterValueWidgetIntClass(lua_State* state)
{
    // The type must be std::int32_t, the one that AsIntValueWidget and the manager's flush use for
    // integer widgets.
    RegisterValueWidget<std::int32_t>(state, "ValueWidgetInt");
}

void RegisterValueWidgetBoolClass(lua_State* state)
{
    // The bool class also gets min, max and setRange, with booleans as their values.
    RegisterValueWidget<bool>(state, "ValueWidgetBool");
}
} // namespace vyr::ScriptUI
