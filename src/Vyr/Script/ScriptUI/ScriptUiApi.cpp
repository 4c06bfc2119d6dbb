/*
 * Fills a Lua state with the script's user-interface classes, enumerations and constructor
 * functions, and ties that state to one widget manager. RegisterUiApi runs Register under
 * lua_cpcall, which registers the classes, then the constructors, and last stores the manager in
 * the registry and its main panel in a global. When a script later calls a constructor such as
 * _Panel, CreateWidgetInState asks FindWidgetManager for that registry entry and lets the manager
 * make the widget. The entry is thus the link between set-up and use: without it a constructor
 * returns null.
 */
#include "Vyr/Script/ScriptUI/ScriptUiApi.h"

#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/Binding/LuaError.h"
#include "Vyr/Script/ScriptUI/AudioMeterScript.h"
#include "Vyr/Script/ScriptUI/DnDArea.h"
#include "Vyr/Script/ScriptUI/FileSelector.h"
#include "Vyr/Script/ScriptUI/Knob.h"
#include "Vyr/Script/ScriptUI/LuaSlider.h"
#include "Vyr/Script/ScriptUI/Label.h"
#include "Vyr/Script/ScriptUI/Mapper.h"
#include "Vyr/Script/ScriptUI/Menu.h"
#include "Vyr/Script/ScriptUI/MultiStateButton.h"
#include "Vyr/Script/ScriptUI/OnOffButton.h"
#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/Picture.h"
#include "Vyr/Script/ScriptUI/PushButton.h"
#include "Vyr/Script/ScriptUI/ScriptUiBindings.h"
#include "Vyr/Script/ScriptUI/Spinner.h"
#include "Vyr/Script/ScriptUI/Table.h"
#include "Vyr/Script/ScriptUI/Viewport.h"
#include "Vyr/Script/ScriptUI/WaveView.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/XY.h"

#include <lua.hpp>

#include <memory>
#include <string>

namespace vyr::ScriptUI
{
namespace
{
struct NamedValue
{
    const char* name;
    lua_Number value;
};

template <typename Tag>
void RegisterEnum(lua_State* state, const char* name, std::initializer_list<NamedValue> values)
{
    lua::ClassRegistration registration(state, lua::ClassOf<Tag>(), name);
    for (const NamedValue& value : values)
        registration.Constant(value.name, value.value);
    registration.Global(name);
}

// These empty types give lua::ClassOf a separate identity for each enumeration that has no C++
// type of its own here; two enumerations sharing a tag would share that identity.
struct RectanglePlacementTag
{
};
struct FileFormatTag
{
};
struct UnitTag
{
};

void RegisterWidgetManagerClass(lua_State* state)
{
    // No members are registered, yet the class is needed: Register pushes the manager as an
    // object, and FindWidgetManager tests the registry entry against this class.
    lua::ClassRegistration(state, lua::ClassOf<WidgetManager>(), "WidgetManager").Global("WidgetManager");
}

void RegisterMapper(lua_State* state)
{
    RegisterEnum<Mapper>(state, "Mapper",
                         {{"Linear", Mapper::Linear},
                          {"Exponential", Mapper::Exponential},
                          {"QuinticRoot", Mapper::QuinticRoot},
                          {"QuarticRoot", Mapper::QuarticRoot},
                          {"CubeRoot", Mapper::CubeRoot},
                          {"SquareRoot", Mapper::SquareRoot},
                          {"Quadratic", Mapper::Quadratic},
                          {"Cubic", Mapper::Cubic},
                          {"Quartic", Mapper::Quartic},
                          {"Quintic", Mapper::Quintic}});
}

void RegisterRectanglePlacement(lua_State* state)
{
    // The values are bit flags, and the combined names are sums of others: Centred is 4 + 32 = 36
    // and DoNotResize is 256 + 512 = 768.
    RegisterEnum<RectanglePlacementTag>(state, "RectanglePlacement",
                                        {{"Left", 1},
                                         {"Right", 2},
                                         {"HorizontallyCentred", 4},
                                         {"Top", 8},
                                         {"Bottom", 16},
                                         {"VerticallyCentred", 32},
                                         {"StretchToFit", 64},
                                         {"FillDestination", 128},
                                         {"OnlyReduceInSize", 256},
                                         {"OnlyIncreaseInSize", 512},
                                         {"DoNotResize", 768},
                                         {"Centred", 36}});
}

void RegisterFileFormat(lua_State* state)
{
    RegisterEnum<FileFormatTag>(state, "FileFormat", {{"All", 2}, {"Audio", 0}, {"MIDI", 1}});
}

void RegisterUnit(lua_State* state)
{
    // The numbers do not follow the position in the list: 4, 6 and 8 have no name, so Hertz, sixth
    // here, is 7.
    RegisterEnum<UnitTag>(state, "Unit",
                          {{"Generic", 0},
                           {"Percent", 1},
                           {"PercentNormalized", 2},
                           {"Seconds", 3},
                           {"MilliSeconds", 5},
                           {"Hertz", 7},
                           {"Decibels", 9},
                           {"VyrFilter", 10},
                           {"LinearGain", 11},
                           {"Pan", 12},
                           {"Megabyte", 13},
                           {"SemiTones", 14},
                           {"Cents", 15},
                           {"MidiKey", 16}});
}

bool ShiftDown(juce::ModifierKeys& keys)
{
    return keys.isShiftDown();
}
bool AltDown(juce::ModifierKeys& keys)
{
    return keys.isAltDown();
}
bool CommandDown(juce::ModifierKeys& keys)
{
    // JUCE maps this to the Command key on macOS and to Ctrl on Windows and Linux.
    return keys.isCommandDown();
}

void RegisterModifierKeys(lua_State* state)
{
    lua::ClassRegistration(state, lua::ClassOf<juce::ModifierKeys>(), "ModifierKeys")
        .Property<&ShiftDown, nullptr>("shiftDown")
        .Property<&AltDown, nullptr>("altDown")
        .Property<&CommandDown, nullptr>("commandDown")
        .Global("ModifierKeys");
}

/** The classes in their fixed order. */
using Registration = void (*)(lua_State*);
// Register walks this array from front to back. RegisterWidgetClass comes first, and the value
// widget classes come before the spinner classes, which derive from them in C++; a new class goes
// behind its base.
constexpr Registration kClasses[] = {
    &RegisterWidgetClass, &RegisterWidgetManagerClass, &RegisterMapper, &RegisterRectanglePlacement,
    &RegisterFileFormat, &RegisterUnit, &RegisterParamWidgetClass, &RegisterValueWidgetFloatClass,
    &RegisterValueWidgetIntClass, &RegisterValueWidgetBoolClass, &RegisterFloatKnobClass, &RegisterIntKnobClass,
    &RegisterFloatSliderClass, &RegisterIntSliderClass, &RegisterFloatTableClass, &RegisterIntTableClass,
    &RegisterFloatSpinnerClass, &RegisterIntSpinnerClass, &RegisterModifierKeys, &RegisterPanelClass, &RegisterViewportClass, &RegisterWaveViewClass,
    // Buttons.
    &RegisterPushButtonClass, &RegisterOnOffButtonClass, &RegisterImageClass, &RegisterDnDAreaClass,
    &RegisterSvgClass, &RegisterXYClass, &RegisterAudioMeterClass, &RegisterFileSelectorClass, &RegisterLabelClass,
    &RegisterMenuClass, &RegisterMultiStateButtonClass,
};

// Serves widget types whose constructor needs the name alone. RegisterGlobal takes the function as
// a template argument, so no state can be bound to it; the state comes from lua::CallingState()
// instead.
template <typename W> W* Construct(const String& name)
{
    return CreateWidgetInState<W>(lua::CallingState(), name);
}

template <typename W, typename T> W* ConstructValue(const String& name, T value, T minimum, T maximum)
{
    return CreateWidgetInState<W>(lua::CallingState(), name, value, minimum, maximum);
}

template <typename T>
LuaSlider<T>* ConstructSlider(const String& name, T value, T minimum, T maximum, bool vertical)
{
    return CreateWidgetInState<LuaSlider<T>>(lua::CallingState(), name, value, minimum, maximum, vertical);
}

/** The length is checked before the table is made: a refused one makes nothing. */
template <typename T>
Table<T>* ConstructTable(const String& name, std::int64_t length, T defaultValue, T minimum, T maximum)
{
    // The length stays a signed 64-bit number up to Table's constructor, where CheckLength refuses
    // a negative or too large one before it is turned into a size. Without a manager the result is
    // null and the length is not looked at.
    return CreateWidgetInState<Table<T>>(lua::CallingState(), name, length, defaultValue, minimum, maximum);
}

OnOffButton* ConstructOnOff(const String& name, bool value)
{
    return CreateWidgetInState<OnOffButton>(lua::CallingState(), name, value);
}

XY* ConstructXY(const String& name, const String& paramX, const String& paramY)
{
    return CreateWidgetInState<XY>(lua::CallingState(), name, paramX, paramY);
}

AudioMeterScript* ConstructAudioMeter(const String& name, Element* element, bool vertical, std::uint32_t busIndex,
                                      bool useOutput)
{
    return CreateWidgetInState<AudioMeterScript>(lua::CallingState(), name, element, vertical, busIndex, useOutput);
}

/** The items are the table's strings up to the first other value; anything but a table gives none. */
template <typename W> W* ConstructItems(const String& name, lua::AnyValue items, std::int32_t selected)
{
    return CreateWidgetInState<W>(lua::CallingState(), name, ItemValueWidget::ReadItems(items.state, items.index),
                                  selected);
}

/** The constructor functions, in their fixed order. */
void RegisterConstructors(lua_State* state)
{
    lua::RegisterGlobal<&Construct<Panel>>(state, "_Panel");
    lua::RegisterGlobal<&Construct<Viewport>>(state, "_Viewport");
    lua::RegisterGlobal<&Construct<WaveView>>(state, "_WaveView");
    lua::RegisterGlobal<&Construct<FileSelector>>(state, "_FileSelector");
    lua::RegisterGlobal<&Construct<DnDArea>>(state, "_DnDArea");
    // A Lua number does not tell which C++ type is wanted, so float and integer widgets have a
    // global each and the script picks the type by name.
    lua::RegisterGlobal<&ConstructValue<Knob<float>, float>>(state, "_FloatKnob");
    lua::RegisterGlobal<&ConstructValue<Knob<std::int32_t>, std::int32_t>>(state, "_IntKnob");
    lua::RegisterGlobal<&ConstructSlider<float>>(state, "_FloatSlider");
    lua::RegisterGlobal<&ConstructSlider<std::int32_t>>(state, "_IntSlider");
    lua::RegisterGlobal<&ConstructTable<float>>(state, "_FloatTable");
    lua::RegisterGlobal<&ConstructTable<std::int32_t>>(state, "_IntTable");
    lua::RegisterGlobal<&ConstructValue<Spinner<float>, float>>(state, "_FloatSpinner");
    lua::RegisterGlobal<&ConstructValue<Spinner<std::int32_t>, std::int32_t>>(state, "_IntSpinner");
    // Buttons.
    lua::RegisterGlobal<&Construct<PushButton>>(state, "_PushButton");
    lua::RegisterGlobal<&ConstructOnOff>(state, "_OnOffButton");
    lua::RegisterGlobal<&Construct<Image>>(state, "_Image");
    lua::RegisterGlobal<&Construct<SVG>>(state, "_SVG");
    lua::RegisterGlobal<&ConstructXY>(state, "_XY");
    lua::RegisterGlobal<&ConstructAudioMeter>(state, "_AudioMeter");
    lua::RegisterGlobal<&Construct<Label>>(state, "_Label");
    lua::RegisterGlobal<&ConstructItems<Menu>>(state, "_Menu");
    lua::RegisterGlobal<&ConstructItems<MultiStateButton>>(state, "_MultiStateButton");
}

int Register(lua_State* state)
{
    // lua_cpcall hands its pointer over as a light userdata, the one value on this function's
    // stack. It is read before lua_settop clears the stack for the registration steps.
    auto* widgetManager = static_cast<WidgetManager*>(lua_touserdata(state, 1));
    lua_settop(state, 0);
    lua::SetMainState(state);
    for (const Registration registration : kClasses)
        registration(state);
    RegisterConstructors(state);
    // By now the loop has registered the WidgetManager class that FindWidgetManager checks for.
    // The registry is apart from the script's globals, so assigning a global of that name does not
    // replace the entry.
    lua::PushObject(state, widgetManager);
    lua_setfield(state, LUA_REGISTRYINDEX, "__WidgetManager");
    lua::PushObject(state, widgetManager != nullptr ? widgetManager->GetMainPanel() : nullptr);
    lua_setglobal(state, "__mainPanel");
    return 0;
}
} // namespace

WidgetManager* FindWidgetManager(lua_State* state)
{
    if (state == nullptr)
        return nullptr;
    // A missing entry reads as nil, which is no WidgetManager object, so the result is null. The
    // class test has to come before the cast, since static_cast itself checks nothing.
    lua_getfield(state, LUA_REGISTRYINDEX, "__WidgetManager");
    WidgetManager* manager = lua::IsObjectOf(state, -1, lua::ClassOf<WidgetManager>())
                                 ? static_cast<WidgetManager*>(lua::ObjectAddress(state, -1))
                                 : nullptr;
    lua_pop(state, 1);
    return manager;
}

void RegisterUiApi(lua_State* state, WidgetManager* widgetManager)
{
    // The protected call turns a Lua error raised during registration into a non-zero status;
    // without protection it would reach Lua's panic function. Steps done before the error are not
    // undone, so the state may hold part of the API when this throws.
    if (lua_cpcall(state, Register, widgetManager) != 0)
    {
        // An error value that is neither a string nor a number gives a null pointer, hence the
        // fallback. The text is copied before lua_pop, because the pointer belongs to Lua and may
        // dangle once the value is off the stack.
        const char* text = lua_tostring(state, -1);
        std::string message = text != nullptr ? text : "<no error message>";
        lua_pop(state, 1);
        throw LuaError(state, message);
    }
}
} // namespace vyr::ScriptUI
