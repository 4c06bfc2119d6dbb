#pragma once

// The binding layer between native code and a script's Lua 5.1 state, over Lua's C API.
//
//     lua::ClassRegistration(state, lua::ClassOf<LuaManager>(), "LuaManager")
//         .Function<&GetTempo>("getTempo")          // double GetTempo(LuaManager& self)
//         .Function<&SetTime>("setTime");           // void SetTime(LuaManager& self, double time)
//     lua::PushObject(state, manager);              // a non-owning script object of its class
//
// A native function is a free function; its first parameter, a reference to a registered class, makes it
// a member. A call matches only with exactly as many arguments as parameters, each of the Lua type the
// parameter asks for (a number for arithmetic types, true or false for bool, a string or nil for
// const char*, a table for TableValue, anything for AnyValue); otherwise it fails with "No matching
// overload found, candidates:" and the signature. A std::runtime_error thrown by the function becomes the
// Lua error "std::runtime_error: '<message>'", any other std::exception "std::exception: '<message>'".
//
// Lua 5.1 raises its errors with longjmp. The thunks therefore hold only trivially destructible locals
// when they raise, and native functions avoid calls that may raise a Lua error (metamethods: they read
// tables raw) while they hold objects with destructors.

#include "Vyr/Script/Binding/LuaError.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vyr::lua
{
/** Any Lua value passed to a native function: its place on the stack. */
struct AnyValue
{
    lua_State* state;
    int index;
};

/** A Lua table passed to a native function: its place on the stack. */
struct TableValue
{
    lua_State* state;
    int index;
};

/** Several numbers returned by one native function. */
template <std::size_t N> struct Numbers
{
    double values[N];
};

/** What makes a registered class known to the layer: its script name and its base, if any. One per native
    class, made by ClassOf. */
struct ClassInfo
{
    const char* name = nullptr;
    const ClassInfo* base = nullptr;
};

template <typename T> ClassInfo& ClassOf()
{
    static ClassInfo info;
    return info;
}

/** Defines the global `class`, the script-side class maker: `class 'Name'` makes the global class Name,
    `class 'Name' (Base)` one that inherits Base's members. Calling a class makes an instance (a table whose
    metatable is the class) and runs its `__init` with the arguments; members and class fields are set on the
    class table. Raises Lua errors. */
void OpenClassFunction(lua_State* state);

/** True when the value at the index is an object of the class or of a class derived from it. */
bool IsObjectOf(lua_State* state, int index, const ClassInfo& info);
/** The native object of a value that IsObjectOf accepts. */
void* ObjectAddress(lua_State* state, int index);
/** Pushes a non-owning script object of a registered class (nil for a null object or an unregistered
    class). Lua never deletes the object. */
void PushObjectOf(lua_State* state, void* object, const ClassInfo& info);

template <typename T> void PushObject(lua_State* state, T* object)
{
    PushObjectOf(state, object, ClassOf<T>());
}

/** Registers a class: its metatable, and its members as they are added. Finish (or destruction) leaves the
    stack as it was. */
class ClassRegistration
{
  public:
    ClassRegistration(lua_State* state, ClassInfo& info, const char* name, const ClassInfo* base = nullptr);
    ~ClassRegistration() { Finish(); }
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

    template <auto Fn> ClassRegistration& Function(const char* name);
    ClassRegistration& RawFunction(const char* name, lua_CFunction function);
    void Finish();

  private:
    lua_State* state;
    int methodsIndex = 0;
};

/** Registers a free function as a global. */
template <auto Fn> void RegisterGlobal(lua_State* state, const char* name);

namespace detail
{
inline constexpr std::size_t kMessageSize = 512;

template <typename T> struct Arg;

template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
struct Arg<T>
{
    static constexpr const char* kName = "number";
    static bool Matches(lua_State* state, int index) { return lua_type(state, index) == LUA_TNUMBER; }
    static T Get(lua_State* state, int index)
    {
        const lua_Number value = lua_tonumber(state, index);
        if constexpr (std::is_floating_point_v<T>)
            return static_cast<T>(value);
        else if constexpr (std::is_unsigned_v<T>)
            // A negative number wraps, as a C cast through the signed type does.
            return static_cast<T>(static_cast<std::int64_t>(ClampToInt64(value)));
        else
            return static_cast<T>(ClampToInt64(value));
    }
    static double ClampToInt64(double value)
    {
        if (!(value == value))
            return 0.0;
        constexpr double kLimit = 9.2e18;
        return value > kLimit ? kLimit : (value < -kLimit ? -kLimit : value);
    }
};

template <> struct Arg<bool>
{
    static constexpr const char* kName = "boolean";
    static bool Matches(lua_State* state, int index) { return lua_type(state, index) == LUA_TBOOLEAN; }
    static bool Get(lua_State* state, int index) { return lua_toboolean(state, index) != 0; }
};

template <> struct Arg<const char*>
{
    static constexpr const char* kName = "string";
    static bool Matches(lua_State* state, int index)
    {
        const int type = lua_type(state, index);
        return type == LUA_TSTRING || type == LUA_TNIL;
    }
    static const char* Get(lua_State* state, int index)
    {
        return lua_type(state, index) == LUA_TSTRING ? lua_tostring(state, index) : nullptr;
    }
};

template <> struct Arg<AnyValue>
{
    static constexpr const char* kName = "any";
    static bool Matches(lua_State*, int) { return true; }
    static AnyValue Get(lua_State* state, int index) { return AnyValue{state, index}; }
};

template <> struct Arg<TableValue>
{
    static constexpr const char* kName = "table";
    static bool Matches(lua_State* state, int index) { return lua_type(state, index) == LUA_TTABLE; }
    static TableValue Get(lua_State* state, int index) { return TableValue{state, index}; }
};

template <typename T> struct Arg<T&>
{
    static const char* Name() { return ClassOf<T>().name != nullptr ? ClassOf<T>().name : "object"; }
    static bool Matches(lua_State* state, int index) { return IsObjectOf(state, index, ClassOf<T>()); }
    static T& Get(lua_State* state, int index) { return *static_cast<T*>(ObjectAddress(state, index)); }
};

template <typename T> const char* ArgName()
{
    if constexpr (requires { Arg<T>::kName; })
        return Arg<T>::kName;
    else
        return Arg<T>::Name();
}

template <typename R> int PushResult(lua_State* state, const R& value)
{
    if constexpr (std::is_same_v<R, bool>)
        lua_pushboolean(state, value ? 1 : 0);
    else if constexpr (std::is_arithmetic_v<R>)
        lua_pushnumber(state, static_cast<lua_Number>(value));
    else
    {
        for (double number : value.values)
            lua_pushnumber(state, number);
        return static_cast<int>(std::size(value.values));
    }
    return 1;
}

template <typename R> const char* ResultName()
{
    if constexpr (std::is_void_v<R>)
        return "void";
    else if constexpr (std::is_same_v<R, bool>)
        return "boolean";
    else if constexpr (std::is_arithmetic_v<R>)
        return "number";
    else
        return "numbers";
}

/** Writes "No matching overload found, candidates:" and the signature into the buffer. */
void FormatNoMatch(char* buffer, const char* name, const char* result, const char* const* argNames,
                   std::size_t count);
/** Writes the Lua text of an exception thrown by a native function into the buffer. */
void FormatException(char* buffer, std::exception_ptr exception);

template <typename F> struct Traits;
template <typename R, typename... A> struct Traits<R (*)(A...)>
{
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr std::size_t kArity = sizeof...(A);
};
template <typename R, typename... A> struct Traits<R (*)(A...) noexcept> : Traits<R (*)(A...)>
{
};

template <auto Fn, std::size_t... I> bool AllMatch(lua_State* state, std::index_sequence<I...>)
{
    using Args = typename Traits<decltype(Fn)>::Args;
    return (Arg<std::tuple_element_t<I, Args>>::Matches(state, static_cast<int>(I) + 1) && ...);
}

template <auto Fn, std::size_t... I> decltype(auto) Invoke(lua_State* state, std::index_sequence<I...>)
{
    using Args = typename Traits<decltype(Fn)>::Args;
    return Fn(Arg<std::tuple_element_t<I, Args>>::Get(state, static_cast<int>(I) + 1)...);
}

template <auto Fn> int Thunk(lua_State* state)
{
    using T = Traits<decltype(Fn)>;
    using R = typename T::Result;
    constexpr auto indices = std::make_index_sequence<T::kArity>();
    char message[kMessageSize];
    message[0] = '\0';
    int results = 0;
    if (lua_gettop(state) != static_cast<int>(T::kArity) || !AllMatch<Fn>(state, indices))
    {
        const char* names[T::kArity + 1] = {};
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((names[I] = ArgName<std::tuple_element_t<I, typename T::Args>>()), ...);
        }(indices);
        FormatNoMatch(message, lua_tostring(state, lua_upvalueindex(1)), ResultName<R>(), names, T::kArity);
    }
    else
    {
        try
        {
            if constexpr (std::is_void_v<R>)
                Invoke<Fn>(state, indices);
            else
            {
                const R value = Invoke<Fn>(state, indices);
                results = PushResult(state, value);
            }
        }
        catch (...)
        {
            FormatException(message, std::current_exception());
        }
    }
    if (message[0] != '\0')
    {
        // Only trivially destructible locals remain: lua_error's longjmp skips nothing that needs running.
        lua_pushstring(state, message);
        return lua_error(state);
    }
    return results;
}
} // namespace detail

template <auto Fn> ClassRegistration& ClassRegistration::Function(const char* name)
{
    lua_pushstring(state, name);
    lua_pushcclosure(state, &detail::Thunk<Fn>, 1);
    lua_setfield(state, methodsIndex, name);
    return *this;
}

template <auto Fn> void RegisterGlobal(lua_State* state, const char* name)
{
    lua_pushstring(state, name);
    lua_pushcclosure(state, &detail::Thunk<Fn>, 1);
    lua_setglobal(state, name);
}
} // namespace vyr::lua
