// Lua members of knobs, sliders, tables and number boxes.
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/ScriptUI/Knob.h"
#include "Vyr/Script/ScriptUI/LuaSlider.h"
#include "Vyr/Script/ScriptUI/ScriptUiBindings.h"
#include "Vyr/Script/ScriptUI/WidgetColourAccessors.h"
#include "Vyr/Script/ScriptUI/Spinner.h"
#include "Vyr/Script/ScriptUI/Table.h"

#include <cstdint>

namespace vyr::ScriptUI
{
namespace
{
// ---- Knobs

template <typename T> String KnobGetStrip(Knob<T>& w)
{
    return w.GetStripImage();
}
// The property form has no room for a frame count, so it uses the overload of SetStripImage that
// takes the name alone.
template <typename T> void KnobSetStrip(Knob<T>& w, const String& name)
{
    w.SetStripImage(name);
}
// The two-argument form behind `setStripImage`; the frame count is passed on without a range check
// here.
template <typename T> void KnobSetStripFrames(Knob<T>& w, const String& name, int frames)
{
    w.SetStripImage(name, frames);
}
template <typename T> bool KnobGetShowValue(Knob<T>& w)
{
    return w.GetShowValue();
}
template <typename T> void KnobSetShowValue(Knob<T>& w, bool show)
{
    w.SetShowValue(show);
}

// One template serves both number types, so a member added here appears on FloatKnob and IntKnob
// alike. The base is the ValueWidget of the same T: a float knob must not be given the integer
// base, whose members work on a different C++ type.
template <typename T> void RegisterKnob(lua_State* state, const char* name)
{
    using K = Knob<T>;
    // A named object, unlike a chained temporary, lives to the end of the function, which is why
    // Finish is called by hand below.
    lua::ClassRegistration registration(state, lua::ClassOf<K>(), name, &lua::ClassOf<ValueWidget<T>>());
    registration.template Property<&KnobGetStrip<T>, &KnobSetStrip<T>>("stripImage");
    registration.template Function<&KnobSetStripFrames<T>>("setStripImage");
    // K's ids are constants of the class, so they can be template arguments; each id yields a
    // separate pair of accessor functions.
    registration.template Property<&GetColour<K::kFillColourId>, &SetColour<K::kFillColourId>>("fillColour");
    registration.template Property<&GetColour<K::kOutlineColourId>, &SetColour<K::kOutlineColourId>>(
        "outlineColour");
    registration.template Property<&KnobGetShowValue<T>, &KnobSetShowValue<T>>("showValue");
    registration.Global(name);
    // Closes the registration before the dynamic class is registered; add new members above this
    // call.
    registration.Finish();
    // Knob<float> and Knob<std::int32_t> are unrelated C++ types with different type ids, so each
    // instance needs its own entry.
    lua::RegisterDynamicClass(state, typeid(K), lua::ClassOf<K>());
}

// ---- Sliders

template <typename T> String SliderGetHandle(LuaSlider<T>& w)
{
    return w.GetHandleImage();
}
template <typename T> void SliderSetHandle(LuaSlider<T>& w, const String& name)
{
    w.SetHandleImage(name);
}
template <typename T> String SliderGetBackground(LuaSlider<T>& w)
{
    return w.GetBackgroundImage();
}
template <typename T> void SliderSetBackground(LuaSlider<T>& w, const String& name)
{
    w.SetBackgroundImage(name);
}
// Registered as a function without a getter, so these slider bindings offer no way to read the
// strip back, whereas a knob has its `stripImage` property.
template <typename T> void SliderSetStrip(LuaSlider<T>& w, const String& name, int frames)
{
    w.SetStripImage(name, frames);
}

// Follows the same order as RegisterKnob: members, global name, Finish, then the type id. The
// handle and background pictures are plain properties because each is set by a single name.
template <typename T> void RegisterSlider(lua_State* state, const char* name)
{
    using S = LuaSlider<T>;
    lua::ClassRegistration registration(state, lua::ClassOf<S>(), name, &lua::ClassOf<ValueWidget<T>>());
    registration.template Property<&GetColour<S::kBackgroundColourId>, &SetColour<S::kBackgroundColourId>>(
        "backgroundColour");
    registration.template Property<&GetColour<S::kThumbColourId>, &SetColour<S::kThumbColourId>>("thumbColour");
    registration.template Property<&GetColour<S::kFillColourId>, &SetColour<S::kFillColourId>>("fillColour");
    registration.template Property<&GetColour<S::kTrackColourId>, &SetColour<S::kTrackColourId>>("trackColour");
    registration.template Property<&SliderGetBackground<T>, &SliderSetBackground<T>>("backgroundImage");
    registration.template Property<&SliderGetHandle<T>, &SliderSetHandle<T>>("handleImage");
    registration.template Function<&SliderSetStrip<T>>("setStripImage");
    registration.Global(name);
    registration.Finish();
    lua::RegisterDynamicClass(state, typeid(S), lua::ClassOf<S>());
}

// ---- Tables

template <typename T> void TableSetValue(Table<T>& w, std::int64_t index, T value)
{
    // The short form of `setValue` notifies; a script that wants a silent change has to pass false
    // as the third argument.
    w.SetCell(index, value, true);
}
template <typename T> void TableSetValueNotify(Table<T>& w, std::int64_t index, T value, bool notify)
{
    w.SetCell(index, value, notify);
}
// The index is handed on as the script wrote it, with no shift between counting from one and from
// zero and no range check at this level. The setters above do the same, so reading and writing use
// the same numbering.
template <typename T> T TableGetValue(Table<T>& w, std::int64_t index)
{
    return w.GetCell(index);
}
template <typename T> std::int64_t TableGetLength(Table<T>& w)
{
    return w.GetLength();
}
// The count isn't checked here; zero and negative numbers reach SetLength too.
template <typename T> void TableSetLength(Table<T>& w, std::int64_t count)
{
    w.SetLength(count);
}
template <typename T> T TableGetMin(Table<T>& w)
{
    return w.GetMin();
}
template <typename T> T TableGetMax(Table<T>& w)
{
    return w.GetMax();
}
template <typename T> T TableGetDefault(Table<T>& w)
{
    return w.GetDefault();
}
template <typename T> void TableSetDefault(Table<T>& w, T value)
{
    w.SetDefault(value);
}
template <typename T> bool TableGetPopup(Table<T>& w)
{
    return w.GetShowPopupDisplay();
}
template <typename T> void TableSetPopup(Table<T>& w, bool show)
{
    w.SetShowPopupDisplay(show);
}
template <typename T> String TableGetFillStyle(Table<T>& w)
{
    // The stored style is a number and the script sees a word: 1 reads as "solid" and every other
    // number as "gloss".
    return String(w.GetFillStyle() == 1 ? "solid" : "gloss");
}
// The text isn't turned into a number here, so the words that SetFillStyle accepts have to stay in
// step with the two that the getter above returns.
template <typename T> void TableSetFillStyle(Table<T>& w, const String& text)
{
    w.SetFillStyle(text);
}
template <typename T> bool TableGetInnerEdge(Table<T>& w)
{
    return w.GetDrawInnerEdge();
}
template <typename T> void TableSetInnerEdge(Table<T>& w, bool draw)
{
    w.SetDrawInnerEdge(draw);
}
// Both limits go in one call, so a script never has to pass through a state where just one has
// changed. They are passed in the order given, without sorting here.
template <typename T> void TableSetRange(Table<T>& w, T a, T b)
{
    w.SetRange(a, b);
}

// The base is Widget, not ValueWidget<T> as for the other controls in these bindings: a table's
// values are reached by index through getValue and setValue.
template <typename T> void RegisterTable(lua_State* state, const char* name)
{
    using W = Table<T>;
    lua::ClassRegistration registration(state, lua::ClassOf<W>(), name, &lua::ClassOf<Widget>());
    // Two C++ functions share one Lua name and differ in their argument count. On an IntTable,
    // `setValue(3, 7)` ends in SetCell(3, 7, true), while `setValue(3, 7, false)` ends in
    // SetCell(3, 7, false).
    registration.template Function<&TableSetValue<T>, &TableSetValueNotify<T>>("setValue");
    registration.template Function<&TableGetValue<T>>("getValue");
    registration.template Property<&TableGetLength<T>, &TableSetLength<T>>("length");
    // A null setter leaves the property without a write path; `min` and `max` change through
    // `setRange` below.
    registration.template Property<&TableGetMin<T>, nullptr>("min");
    registration.template Property<&TableGetMax<T>, nullptr>("max");
    registration.template Property<&TableGetDefault<T>, &TableSetDefault<T>>("default");
    registration.template Property<&GetColour<W::kBackgroundColourId>, &SetColour<W::kBackgroundColourId>>(
        "backgroundColour");
    registration.template Property<&GetColour<W::kSliderColourId>, &SetColour<W::kSliderColourId>>(
        "sliderColour");
    registration.template Property<&TableGetPopup<T>, &TableSetPopup<T>>("showPopupDisplay");
    registration.template Property<&TableGetFillStyle<T>, &TableSetFillStyle<T>>("fillStyle");
    registration.template Property<&TableGetInnerEdge<T>, &TableSetInnerEdge<T>>("drawInnerEdge");
    registration.template Property<&GetColour<W::kInnerEdgeColourId>, &SetColour<W::kInnerEdgeColourId>>(
        "innerEdgeColour");
    registration.template Function<&TableSetRange<T>>("setRange");
    registration.Global(name);
    registration.Finish();
    lua::RegisterDynamicClass(state, typeid(W), lua::ClassOf<W>());
}

// ---- Number boxes

template <typename T> String SpinnerGetBackground(Spinner<T>& w)
{
    return w.GetBackgroundImage();
}
template <typename T> void SpinnerSetBackground(Spinner<T>& w, const String& name)
{
    w.SetBackgroundImage(name);
}
template <typename T> float SpinnerGetFontSize(Spinner<T>& w)
{
    return w.GetFontSize();
}
template <typename T> void SpinnerSetFontSize(Spinner<T>& w, float size)
{
    w.SetFontSize(size);
}
template <typename T> String SpinnerGetFont(Spinner<T>& w)
{
    return w.GetFont();
}
template <typename T> void SpinnerSetFont(Spinner<T>& w, const String& name)
{
    w.SetFont(name);
}
template <typename T> String SpinnerGetAlign(Spinner<T>& w)
{
    return w.GetAlign();
}
// The alignment travels as text in both directions; an unknown word isn't caught here but goes on
// to SetAlign.
template <typename T> void SpinnerSetAlign(Spinner<T>& w, const String& text)
{
    w.SetAlign(text);
}
template <typename T> float SpinnerGetScale(Spinner<T>& w)
{
    return w.GetMinimumHorizontalScale();
}
// The scale is passed on unclamped, whatever number the script gives.
template <typename T> void SpinnerSetScale(Spinner<T>& w, float scale)
{
    w.SetMinimumHorizontalScale(scale);
}
template <typename T> bool SpinnerGetHitTest(Spinner<T>& w)
{
    return w.GetHitTestOnlyOnText();
}
template <typename T> void SpinnerSetHitTest(Spinner<T>& w, bool on)
{
    w.SetHitTestOnlyOnText(on);
}

// The base is ValueWidget<T>, as for knobs and sliders. `font` and `fontSize` are separate
// properties with separate setters, so a script can change one without naming the other.
template <typename T> void RegisterSpinner(lua_State* state, const char* name)
{
    using W = Spinner<T>;
    lua::ClassRegistration registration(state, lua::ClassOf<W>(), name, &lua::ClassOf<ValueWidget<T>>());
    registration.template Property<&SpinnerGetBackground<T>, &SpinnerSetBackground<T>>("backgroundImage");
    registration.template Property<&GetColour<W::kBackgroundColourId>, &SetColour<W::kBackgroundColourId>>(
        "backgroundColour");
    registration.template Property<&GetColour<W::kTextColourId>, &SetColour<W::kTextColourId>>("textColour");
    registration.template Property<&SpinnerGetFontSize<T>, &SpinnerSetFontSize<T>>("fontSize");
    registration.template Property<&SpinnerGetFont<T>, &SpinnerSetFont<T>>("font");
    registration.template Property<&SpinnerGetAlign<T>, &SpinnerSetAlign<T>>("align");
    registration.template Property<&SpinnerGetScale<T>, &SpinnerSetScale<T>>("minimumHorizontalScale");
    registration.template Property<&SpinnerGetHitTest<T>, &SpinnerSetHitTest<T>>("hitTestOnlyOnText");
    registration.Global(name);
    registration.Finish();
    lua::RegisterDynamicClass(state, typeid(W), lua::ClassOf<W>());
}
} // namespace

// The templates above are local to their source file, so these plain functions are what other code
// can call. Each fixes the number type and the Lua name together; the name serves both as the
// class name and as the global.
void RegisterFloatKnobClass(lua_State* state)
{
    RegisterKnob<float>(state, "FloatKnob");
}
void RegisterIntKnobClass(lua_State* state)
{
    // The integer variants use std::int32_t throughout. Table indexes and lengths stay 64-bit
    // whatever the value type is.
    RegisterKnob<std::int32_t>(state, "IntKnob");
}
void RegisterFloatSliderClass(lua_State* state)
{
    RegisterSlider<float>(state, "FloatSlider");
}
void RegisterIntSliderClass(lua_State* state)
{
    RegisterSlider<std::int32_t>(state, "IntSlider");
}
void RegisterFloatTableClass(lua_State* state)
{
    RegisterTable<float>(state, "FloatTable");
}
void RegisterIntTableClass(lua_State* state)
{
    RegisterTable<std::int32_t>(state, "IntTable");
}
void RegisterFloatSpinnerClass(lua_State* state)
{
    RegisterSpinner<float>(state, "FloatSpinner");
}
void RegisterIntSpinnerClass(lua_State* state)
{
    RegisterSpinner<std::int32_t>(state, "IntSpinner");
}
} // namespace vyr::ScriptUI
