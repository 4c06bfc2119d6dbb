#include "Vyr/Script/Api/ParameterApi.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Script/Api/ApiSupport.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/LuaManager.h"

#include <lua.hpp>

#include <cstring>
#include <stdexcept>

namespace vyr
{
ParameterId ResolveParameterKey(const Element& element, lua::AnyValue key)
{
    switch (lua_type(key.state, key.index))
    {
        case LUA_TNUMBER:
        {
            const double number = lua_tonumber(key.state, key.index);
            // NaN and values beyond the id range address nothing; a number converts by truncation.
            if (!(number >= 1.0) || number >= 4294967296.0)
                return 0;
            return static_cast<ParameterId>(number);
        }
        case LUA_TSTRING:
        {
            std::size_t length = 0;
            const char* name = lua_tolstring(key.state, key.index, &length);
            // A name with a NUL inside is no registered name.
            return std::strlen(name) == length ? element.GetParameterId(name) : 0;
        }
        default:
            return 0;
    }
}

namespace
{
using lua::AnyValue;
using lua::OptionalValue;

/** The script's Lua manager, from the global that holds it; null when a script removed or replaced it. */
LuaManager* CallingManagerOrNull(lua_State* state)
{
    lua_pushstring(state, "__LuaManager");
    lua_rawget(state, LUA_GLOBALSINDEX);
    LuaManager* manager = lua::IsObjectOf(state, -1, lua::ClassOf<LuaManager>())
                              ? static_cast<LuaManager*>(lua::ObjectAddress(state, -1))
                              : nullptr;
    lua_pop(state, 1);
    return manager;
}

/** The script's Lua manager, from the global that holds it; a script that replaced it gets the cast error. */
LuaManager* CallingManager(lua_State* state)
{
    lua_pushstring(state, "__LuaManager");
    lua_rawget(state, LUA_GLOBALSINDEX);
    LuaManager* manager = nullptr;
    const bool isManager = lua::IsObjectOf(state, -1, lua::ClassOf<LuaManager>());
    const bool isNil = lua_isnil(state, -1);
    if (isManager)
        manager = static_cast<LuaManager*>(lua::ObjectAddress(state, -1));
    lua_pop(state, 1);
    if (!isManager && !isNil)
        throw lua::CastError();
    return manager;
}

template <typename T> void Write(Element& element, ParameterInfo<T>& info, const T& value, bool immediateMode)
{
    const bool deferred = !immediateMode && !info.GetDescription().HasFlag(ParameterFlag::immediate);
    info.SetValue(element, value, deferred);
}

void QueueText(ScriptTextWrites& writes, Element& element, ParameterId id, AnyValue value)
{
    std::size_t length = 0;
    const char* text = lua_tolstring(value.state, value.index, &length);
    // Up to the first zero byte, as every other text write reads it.
    switch (writes.Push(element, id, text, strnlen(text, length)))
    {
        case ScriptTextWrites::Result::Queued:
            return;
        case ScriptTextWrites::Result::TooLong:
            throw std::runtime_error("a text set from the audio thread is limited to 1023 bytes");
        case ScriptTextWrites::Result::Full:
            throw std::runtime_error("too many text parameter values wait for the message thread");
    }
}

void SetParameter(Element* element, AnyValue key, AnyValue value)
{
    LuaManager* manager = CallingManager(key.state);
    if (element == nullptr)
        return;
    // Without its manager (a script removed the global) the write waits, as during a load.
    const bool immediateMode = manager != nullptr && manager->immediateParameterMode;
    const ParameterId id = ResolveParameterKey(*element, key);
    if (id == 0)
        return;
    lua_State* state = value.state;
    switch (lua_type(state, value.index))
    {
        case LUA_TNUMBER:
        {
            const double number = lua_tonumber(state, value.index);
            if (ParameterInfo<float>* info = element->GetFloatParameterInfo(id))
                Write(*element, *info, static_cast<float>(number), immediateMode);
            else if (ParameterInfo<std::int32_t>* intInfo = element->GetIntParameterInfo(id))
            {
                // NaN sets nothing; other numbers truncate and saturate at the 32-bit ends.
                if (number == number)
                    Write(*element, *intInfo, lua::detail::Arg<std::int32_t>::Get(state, value.index),
                          immediateMode);
            }
            return;
        }
        case LUA_TBOOLEAN:
            if (ParameterInfo<bool>* info = element->GetBoolParameterInfo(id))
                Write(*element, *info, lua_toboolean(state, value.index) != 0, immediateMode);
            return;
        case LUA_TSTRING:
        {
            ParameterInfo<String>* info = element->GetStringParameterInfo(id);
            if (info == nullptr)
                return;
            if (LuaManager::IsRealtimeThread())
            {
                // A new text takes heap memory and a text setter may start work (a sample path loads a
                // file): the message thread sets it.
                if (manager != nullptr && manager->GetOwner() != nullptr)
                    QueueText(manager->GetOwner()->GetTextWrites(), *element, id, value);
                return;
            }
            Write(*element, *info, lua::detail::Arg<String>::Get(state, value.index), immediateMode);
            return;
        }
        default:
            return;
    }
}

OptionalValue GetParameter(Element* element, AnyValue key)
{
    OptionalValue result;
    if (element == nullptr)
        return result;
    const ParameterId id = ResolveParameterKey(*element, key);
    if (id == 0)
        return result;
    if (const ParameterInfo<float>* info = element->GetFloatParameterInfo(id))
    {
        result.kind = OptionalValue::Kind::Number;
        result.number = info->GetValue(*element);
    }
    else if (const ParameterInfo<std::int32_t>* intInfo = element->GetIntParameterInfo(id))
    {
        result.kind = OptionalValue::Kind::Number;
        result.number = intInfo->GetValue(*element);
    }
    else if (const ParameterInfo<bool>* boolInfo = element->GetBoolParameterInfo(id))
    {
        result.kind = OptionalValue::Kind::Boolean;
        result.boolean = boolInfo->GetValue(*element);
    }
    else if (const ParameterInfo<String>* textInfo = element->GetStringParameterInfo(id))
    {
        result.kind = OptionalValue::Kind::Text;
        result.text = textInfo->GetValue(*element);
    }
    return result;
}

bool HasParameter(Element* element, AnyValue key)
{
    if (element == nullptr)
        return false;
    const ParameterId id = ResolveParameterKey(*element, key);
    ParameterType type = ParameterType::NotRegistered;
    // The registry's type, untranslated: a generic id is no parameter of its own. Never waits.
    if (id == 0 || !ParameterRegistry::Instance().TryGetType(id, type))
        return false;
    switch (type)
    {
        case ParameterType::Float:
            return element->GetFloatParameterInfo(id) != nullptr;
        case ParameterType::Int:
            return element->GetIntParameterInfo(id) != nullptr;
        case ParameterType::Bool:
            return element->GetBoolParameterInfo(id) != nullptr;
        case ParameterType::String:
            return element->GetStringParameterInfo(id) != nullptr;
        default:
            return false;
    }
}

/** The text this script set from the audio thread and the message thread has not applied yet. */
int PendingText(lua_State* state, Element* element, int firstArgument)
{
    if (element == nullptr)
        return 0;
    LuaManager* manager = CallingManagerOrNull(state);
    const ParameterId id = ResolveParameterKey(*element, AnyValue{state, firstArgument});
    std::size_t length = 0;
    const char* text = nullptr;
    if (id != 0 && manager != nullptr && manager->GetOwner() != nullptr &&
        element->GetStringParameterInfo(id) != nullptr)
        text = manager->GetOwner()->GetTextWrites().FindPending(*element, id, length);
    if (text == nullptr)
        return 0;
    lua_pushlstring(state, text, length);
    return 1;
}

constexpr const char* kGetParameter = "value getParameter(Element*,any)";

int GetParameterOrPendingText(lua_State* state)
{
    // Only while texts wait (rarely) is a pending one looked for; the common read goes straight through.
    const LuaManager* manager =
        ScriptTextWrites::AnyWaiting() && lua_gettop(state) == 2 ? CallingManagerOrNull(state) : nullptr;
    if (manager != nullptr && manager->GetOwner() != nullptr && !manager->GetOwner()->GetTextWrites().IsEmpty() &&
        script::CallProtectedMember(state, 2, kGetParameter, &PendingText) == 1)
        return 1;
    // A call that fits no signature fails here, where the member's name is known.
    if (!lua::detail::Matches<&GetParameter>(state))
        return script::RaiseNoMatch(state, kGetParameter);
    return lua::detail::Thunk<&GetParameter>(state);
}
} // namespace

void AddParameterMembers(lua::ClassRegistration& element)
{
    element.Function<&SetParameter>("setParameter")
        .RawFunction("getParameter", &GetParameterOrPendingText)
        .Function<&HasParameter>("hasParameter");
}
} // namespace vyr
