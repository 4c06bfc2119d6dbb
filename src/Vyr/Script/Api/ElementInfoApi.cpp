/*
 * Answers a script's questions about one engine element: its name, its output, its children and
 * parts, its parameters and what modulates them. AddElementInfoMembers binds two kinds of reader:
 * plain functions that take the element and return a C++ value, and table builders that work on
 * the Lua state, leave one table on the stack and return the number of results. Each reader first
 * narrows the Element pointer with a null test or a dynamic_cast, so an element of an unsuitable
 * class gives an empty answer instead of an error.
 */
#include "Vyr/Script/Api/ElementInfoApi.h"

#include "Vyr/Script/Api/ApiSupport.h"
#include "Vyr/Script/Api/ParameterApi.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parts/PartsContainer.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Script/Binding/LuaBinding.h"

#include <lua.hpp>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace vyr
{
namespace
{
// The Lua push functions take a plain C string, so a null String is read as empty text here, once
// for all callers.
const char* Text(const String& text)
{
    return text.IsNull() ? "" : text.CStr();
}

void SetString(lua_State* state, const char* key, const String& value)
{
    script::SetStringField(state, key, Text(value));
}

using script::SetBooleanField;
using script::SetNumberField;

// ---- Identity and routing --------------------------------------------------------------------------------

String DisplayName(Element* element)
{
    // A type test per read, never per voice.
    if (const auto* synthElement = dynamic_cast<BasicSynthElement*>(element))
        return synthElement->GetDisplayName();
    if (const auto* oscillator = dynamic_cast<Oscillator*>(element))
        return oscillator->GetDisplayName();
    // A null element ends here too, because dynamic_cast of a null pointer yields null; the answer
    // is then empty text, not nil.
    return String("");
}

/** 1 for the main output; n for "... n", the number after the text's last blank; 0 for anything else. */
int Output(Element* element)
{
    const auto* synthElement = dynamic_cast<BasicSynthElement*>(element);
    if (synthElement == nullptr)
        return 0;
    const String name = synthElement->GetOutputName();
    // An absent or empty name counts as the main output, so it must be tested before the search
    // for a blank, which would turn it into 0.
    if (name.IsNull() || name.IsEmpty())
        return 1;
    const char* blank = std::strrchr(name.CStr(), ' ');
    if (blank == nullptr)
        return 0;
    // strtoll skips the blank itself, stops at the first character that is no digit and gives 0
    // when no number follows: "Out 3" yields 3, "Out Left" yields 0.
    const long long number = std::strtoll(blank, nullptr, 10);
    // Clamped before narrowing, so that a number such as 99999999999 gives INT_MAX and not a
    // wrapped value.
    return number > INT_MAX ? INT_MAX : (number < INT_MIN ? INT_MIN : static_cast<int>(number));
}

// For a null element the OptionalValue stays as constructed, which keeps "no element" apart from
// an element that has 0 parameters.
lua::OptionalValue NumParams(Element* element)
{
    lua::OptionalValue result;
    if (element != nullptr)
    {
        result.kind = lua::OptionalValue::Kind::Number;
        result.number = static_cast<double>(element->GetNumParameters());
    }
    return result;
}

// ---- Tables (each body runs protected, with its element held) ---------------------------------------------

/** Names of the element's processing-element children to their handles; a later child of a name wins. */
int Children(lua_State* state, Element* element, int)
{
    // 0 is the count of results: no table is handed back. An element that merely has no fitting
    // children gets an empty table instead.
    if (element == nullptr)
        return 0;
    lua_newtable(state);
    for (const ElementPtr& child : element->GetOwnedChildren())
    {
        if (child == nullptr || dynamic_cast<ProcessingElement*>(child.get()) == nullptr)
            continue;
        // Key and value now go above the table, which then sits at -3. lua_rawset pops both and
        // overwrites an earlier value of the same key, so each round ends with the table on top
        // again.
        lua_pushstring(state, Text(child->GetName().Get()));
        script::PushElement(state, child.get());
        lua_rawset(state, -3);
    }
    return 1;
}

/** The parts of a synth or a parts group, in list order. */
int Parts(lua_State* state, Element* element, int)
{
    const auto* container = dynamic_cast<PartsContainer*>(element);
    if (container == nullptr)
        return 0;
    const auto& parts = container->GetParts();
    lua_createtable(state, static_cast<int>(parts.size()), 0);
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        script::PushElement(state, parts[i]);
        // Lua lists start at 1: parts[0] becomes entry 1.
        lua_rawseti(state, -2, static_cast<int>(i) + 1);
    }
    return 1;
}

/** Names of a processing element's modulation sources to their handles. */
int Modulations(lua_State* state, Element* element, int)
{
    const auto* processing = dynamic_cast<ProcessingElement*>(element);
    if (processing == nullptr)
        return 0;
    lua_newtable(state);
    // Of two sources with the same name the later one stays, as with the children.
    for (ProcessingElement* source : processing->GetControlSignalSources())
    {
        if (source == nullptr)
            continue;
        lua_pushstring(state, Text(source->GetName().Get()));
        script::PushElement(state, source);
        lua_rawset(state, -3);
    }
    return 1;
}

// The downcast is unchecked, so T must be the value type that belongs to the info's type tag.
// PushDefinition makes sure of that by branching on the tag before it chooses T.
template <typename T> const ParameterDescription<T>& DescriptionOf(ParameterInfoBase& info)
{
    return static_cast<ParameterInfo<T>&>(info).GetDescription();
}

// Fills the definition table on top of the stack. Only the numeric types come through here: a bool
// writes its range as Lua booleans, and a string has no range.
template <typename T> void SetRangeAndDefault(lua_State* state, ParameterInfoBase& info, const char* type)
{
    const auto& description = DescriptionOf<T>(info);
    script::SetStringField(state, "type", type);
    SetNumberField(state, "min", description.min);
    SetNumberField(state, "max", description.max);
    SetNumberField(state, "default", description.defaultValue);
}

/** One description table for the binding; false (no table pushed) for generic and unregistered ids. */
bool PushDefinition(lua_State* state, ParameterInfoBase& info)
{
    const ParameterId id = info.GetId();
    ParameterType type = ParameterType::NotRegistered;
    // The registry's tag, never waiting: while a writer holds the registry the entry stays a hole.
    if (!ParameterRegistry::Instance().TryGetType(id, type) || type != info.GetType())
        return false;
    // The type is judged before anything is pushed. A refusal must leave the stack as it was,
    // because the caller pops a table only after true.
    switch (type)
    {
        case ParameterType::Float:
        case ParameterType::Int:
        case ParameterType::Bool:
        case ParameterType::String:
            break;
        default:
            return false;
    }
    const ParameterDescriptionBase& base = info.GetDescriptionBase();
    // Room for ten fields: name, id, type, min, max, default, displayName, description, readOnly
    // and serialize. A string parameter fills eight, having no min and max.
    lua_createtable(state, 0, 10);
    SetString(state, "name", base.name);
    SetNumberField(state, "id", static_cast<lua_Number>(id));
    switch (type)
    {
        case ParameterType::Float:
            SetRangeAndDefault<float>(state, info, "float");
            break;
        case ParameterType::Int:
            SetRangeAndDefault<std::int32_t>(state, info, "int");
            break;
        case ParameterType::Bool:
            script::SetStringField(state, "type", "bool");
            SetBooleanField(state, "min", false);
            SetBooleanField(state, "max", true);
            SetBooleanField(state, "default", DescriptionOf<bool>(info).defaultValue);
            break;
        // Only String arrives here, since the first switch has returned for the other types.
        default:
            script::SetStringField(state, "type", "string");
            SetString(state, "default", DescriptionOf<String>(info).defaultValue);
            break;
    }
    SetString(state, "displayName", base.displayName);
    SetString(state, "description", base.helpText);
    SetBooleanField(state, "readOnly", base.HasFlag(ParameterFlag::readOnly));
    SetBooleanField(state, "serialize", base.HasFlag(ParameterFlag::serialize));
    return true;
}

/** Entry p + 1 describes the parameter at list position p; generic and unregistered ones leave holes. */
int ParameterDefinitions(lua_State* state, Element* element, int)
{
    if (element == nullptr)
        return 0;
    const ParameterInfoList& infos = element->GetParameterInfos();
    lua_createtable(state, static_cast<int>(infos.Size()), 0);
    // Skipped parameters keep their position: if the second of three is generic, entries 1 and 3
    // are set and 2 is nil. Scripts therefore cannot rely on the # operator or ipairs to reach all
    // entries.
    for (std::size_t position = 0; position < infos.Size(); ++position)
        if (PushDefinition(state, infos.At(position)))
            lua_rawseti(state, -2, static_cast<int>(position) + 1);
    return 1;
}

/** The additive connections of the parameter, then the multiplicative ones; nothing without any. */
int ParameterConnections(lua_State* state, Element* element, int firstArgument)
{
    if (element == nullptr)
        return 0;
    const ParameterId id = ResolveParameterKey(*element, lua::AnyValue{state, firstArgument});
    // Id 0 means that the key addresses no parameter, so the element is not asked for its
    // modulation.
    const ElementParamEnvelope* holder = id != 0 ? element->GetParameterModulation(id) : nullptr;
    if (holder == nullptr)
        return 0;
    const auto& additive = holder->GetConnectionList(0);
    const auto& multiplicative = holder->GetConnectionList(1);
    // A holder may exist with both lists empty; that answers the same as a parameter without a
    // holder, not with an empty table.
    if (additive.empty() && multiplicative.empty())
        return 0;
    lua_createtable(state, static_cast<int>(additive.size() + multiplicative.size()), 0);
    // One index runs through both lists: with two additive connections and one multiplicative, the
    // multiplicative one is entry 3.
    int index = 0;
    for (const auto* list : {&additive, &multiplicative})
        for (SignalConnection* connection : *list)
        {
            script::PushElement(state, connection);
            lua_rawseti(state, -2, ++index);
        }
    return 1;
}

// The signature texts are constants at namespace scope because ProtectedMember takes their
// addresses as template arguments, which a string literal cannot supply.
constexpr const char* kChildren = "table children(Element*)";
constexpr const char* kParts = "table parts(Element*)";
constexpr const char* kModulations = "table modulations(Element*)";
constexpr const char* kDefinitions = "table parameterDefinitions(Element*)";
constexpr const char* kConnections = "table getParameterConnections(Element*,any)";
} // namespace

void AddElementInfoMembers(lua::ClassRegistration& element)
{
    using script::ProtectedMember;
    // The number given to ProtectedMember matches the arguments in the signature text: 2 for
    // getParameterConnections, which takes a key besides the element, and 1 for the properties.
    // Change both together.
    element.Property<&NumParams, nullptr>("numParams")
        .RawProperty<nullptr>("children", &ProtectedMember<&Children, 1, &kChildren>)
        .Property<&Output, nullptr>("output")
        .RawFunction("getParameterConnections", &ProtectedMember<&ParameterConnections, 2, &kConnections>)
        .RawProperty<nullptr>("parameterDefinitions", &ProtectedMember<&ParameterDefinitions, 1, &kDefinitions>)
        .RawProperty<nullptr>("modulations", &ProtectedMember<&Modulations, 1, &kModulations>)
        .Property<&DisplayName, nullptr>("displayName")
        .RawProperty<nullptr>("parts", &ProtectedMember<&Parts, 1, &kParts>);
}
} // namespace vyr
