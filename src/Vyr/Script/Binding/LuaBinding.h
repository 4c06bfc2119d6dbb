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
// const char* and std::string_view, a table for TableValue, anything for AnyValue); otherwise it fails with "No matching
// overload found, candidates:" and the signature. A std::runtime_error thrown by the function becomes the
// Lua error "std::runtime_error: '<message>'", any other std::exception "std::exception: '<message>'".
//
// Properties: Property<&Get, &Set>("name") (Set may be nullptr: assigning then fails with "property 'name' is
// read only"). Names beginning with "__" (such as "__eq" or "__add") also become the metamethod of that name.
// Assigning a name that is no member stores the value in a field table of that one Lua value. Every class
// compares its values with `==` by the address of their objects. A class whose objects are polymorphic
// declares `using LuaRootClass = Base;` in its root: its values keep a pointer to the root, and a pushed
// object arrives as its most-derived registered class (RegisterDynamicClass).
//
// Weak handles: PushWeak(state, weakPointer) pushes a value that keeps only a weak reference to a shared
// object (an engine element): nil when it has expired, else the class registered for its dynamic type. A
// function taking `T*` receives the object for the call, kept alive by a strong reference the call holds,
// or null once the object has gone; a reference released on the audio thread is parked and released by
// ReleaseParkedReferences on another thread (Vyr/Utils/ReferencePark.h). A class registered with
// NoOperators() raises "No such operator defined" for every Lua operator, `==` included (a value still
// equals itself without a call).
//
// Lua 5.1 raises its errors with longjmp. The thunks therefore hold only trivially destructible locals
// when they raise, and native functions avoid calls that may raise a Lua error (metamethods: they read
// tables raw) while they hold objects with destructors.

#include "Vyr/Script/Binding/LuaError.h"
#include "Vyr/Utils/String.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string_view>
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

/** One value a native function answers, or none at all (the script reads nil): a number, a boolean or a
    text (a null text reads as the empty string). */
struct OptionalValue
{
    enum class Kind
    {
        None,
        Number,
        Boolean,
        Text
    };
    Kind kind = Kind::None;
    double number = 0.0;
    bool boolean = false;
    String text;
};

/** A small value a native function returns by copy: a new script object of its class (PushValue). */
template <typename T> struct Value
{
    T value;
};

/** Several numbers returned by one native function. */
template <std::size_t N> struct Numbers
{
    double values[N];
};

/** Integers returned to Lua as a new table {v1, ..., vN}. */
template <std::size_t N> struct IntList
{
    int values[N];
};

/** What a failed conversion of a table element throws: "std::exception: 'unable to make cast'". */
class CastError : public std::exception
{
  public:
    const char* what() const noexcept override { return "unable to make cast"; }
};

/** What makes a registered class known to the layer: its script name and its base, if any. One per native
    class, made by ClassOf. */
struct ClassInfo
{
    const char* name = nullptr;
    const ClassInfo* base = nullptr;
    /** Further bases outside the root's tree (interfaces), each with the cast from a root address to it. */
    static constexpr std::size_t kMaxInterfaces = 2;
    const ClassInfo* interfaces[kMaxInterfaces] = {};
    void* (*interfaceCasts[kMaxInterfaces])(void*) = {};
};

/** Guards the writes into the process-wide class records, which each script manager's registration makes. */
std::mutex& ClassInfoMutex();

/** Adds to a derived class D an interface base I outside its root's tree; objects stored as Root*. */
template <typename D, typename I, typename Root> void AddInterface(ClassInfo& derived, const ClassInfo& interface)
{
    std::lock_guard<std::mutex> lock(ClassInfoMutex());
    for (std::size_t i = 0; i < ClassInfo::kMaxInterfaces; ++i)
        if (derived.interfaces[i] == nullptr || derived.interfaces[i] == &interface)
        {
            if (derived.interfaces[i] == &interface)
                return;
            derived.interfaces[i] = &interface;
            derived.interfaceCasts[i] = [](void* root) -> void*
            { return static_cast<I*>(static_cast<D*>(static_cast<Root*>(root))); };
            return;
        }
}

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

/** The class of a native object's value, or null for any other value. */
const ClassInfo* ClassOfValue(lua_State* state, int index);
/** True when the value at the index is an object of the class or of a class derived from it. */
bool IsObjectOf(lua_State* state, int index, const ClassInfo& info);
/** The native object of a value that IsObjectOf accepts. */
void* ObjectAddress(lua_State* state, int index);
/** Pushes a non-owning script object of a registered class (nil for a null object or an unregistered
    class). Lua never deletes the object. */
void PushObjectOf(lua_State* state, void* object, const ClassInfo& info);

/** True when the value holds only a weak reference (PushWeak). */
bool IsWeakValue(lua_State* state, int index);
/** A strong reference to a weak value's object (empty once it has gone); the address is the root's. */
std::shared_ptr<void> LockWeakValue(lua_State* state, int index, void*& address);
/** Pushes the room of a weak value (raises when out of memory); FillWeakBox, which never raises, makes it a
    value of the class holding a weak reference to the owner, or replaces it with nil for a null object. */
void* NewWeakBox(lua_State* state);
void FillWeakBox(lua_State* state, void* box, const std::shared_ptr<void>& owner, void* object,
                 const ClassInfo& info) noexcept;
/** The address of the interface (or class) `to` of an object of class `from` stored by its root address;
    null when `to` is not among its bases. */
void* CastRootTo(const ClassInfo* from, void* root, const ClassInfo& to);
/** Releases a strong reference; on the audio thread, parks it for ReleaseParkedReferences. */
void ReleaseStrong(std::shared_ptr<void>& strong) noexcept;
/** Releases the parked references. Threads: not the audio thread. */
void ReleaseParkedReferences();
/** How many references are parked now. */
std::size_t ParkedReferenceCount();

/** Bytes a strong value can hold in itself (PushValue). */
inline constexpr std::size_t kInlineValueBytes = 16;

/** Pushes the room of a strong value (raises when out of memory); FillStrongBox, which never raises, makes it
    a value of the class (or of its nearest registered base) that keeps the object alive: through `owner`
    (shared objects), through `release` (called once with the object when the value is collected), or, for a
    null object, as a value copied into the box itself (the answer is then its address, to be filled). The
    answer is null when no class is registered (the value is then nil and the references given back). */
void* NewStrongBox(lua_State* state);
void* FillStrongBox(lua_State* state, void* box, void* object, std::shared_ptr<void> owner, void (*release)(void*),
                    const ClassInfo& info) noexcept;
/** True when the value holds its object strongly (PushShared, PushCounted, PushValue). */
bool IsStrongValue(lua_State* state, int index);
/** The shared owner of a strong value made by PushShared; empty for any other value. */
std::shared_ptr<void> SharedOwnerOf(lua_State* state, int index);

/** Records in the state the class that objects of a dynamic type are pushed as. */
void RegisterDynamicClass(lua_State* state, const std::type_info& type, const ClassInfo& info);
/** The class the state recorded for the dynamic type, or null. Never allocates. */
const ClassInfo* FindDynamicClass(lua_State* state, const std::type_info& type);

template <typename T> void PushObject(lua_State* state, T* object)
{
    if constexpr (requires { typename T::LuaRootClass; })
    {
        using Root = typename T::LuaRootClass;
        Root* root = object;
        const ClassInfo* info = root != nullptr ? FindDynamicClass(state, typeid(*root)) : nullptr;
        PushObjectOf(state, root, info != nullptr ? *info : ClassOf<T>());
    }
    else
        PushObjectOf(state, object, ClassOf<T>());
}

/** Room for a Lua-owned copy of size bytes in a new value of the class (pushed), or null with nil pushed when
    the class is not registered. */
void* NewCopyBox(lua_State* state, std::size_t size, const ClassInfo& info);

/** Pushes a copy of the value that Lua owns: it lives inside the Lua value itself, so it stays valid for as
    long as the script keeps it, whatever happens to the original. */
template <typename T> void PushCopy(lua_State* state, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "the collector frees the copy without a destructor");
    if (void* room = NewCopyBox(state, sizeof(T), ClassOf<T>()))
        new (room) T(value);
}

template <typename T> void PushWeak(lua_State* state, const std::weak_ptr<T>& weak)
{
    using Root = typename T::LuaRootClass;
    // The only call that may raise comes first, while no local needs destroying.
    void* box = NewWeakBox(state);
    std::shared_ptr<T> typed = weak.lock();
    Root* root = typed.get();
    const ClassInfo* info = root != nullptr ? FindDynamicClass(state, typeid(*root)) : nullptr;
    std::shared_ptr<void> strong = std::move(typed);
    FillWeakBox(state, box, strong, root, info != nullptr ? *info : ClassOf<T>());
    ReleaseStrong(strong);
}

/** The class a polymorphic object is shown as: the one registered for its dynamic type, else T's. */
template <typename T> const ClassInfo& DynamicClassOf(lua_State* state, T* object)
{
    // A final class is its own dynamic type: no lookup (the command classes scripts start).
    if constexpr (std::is_final_v<T>)
        return ClassOf<T>();
    else if constexpr (requires { typename T::LuaRootClass; })
    {
        using Root = typename T::LuaRootClass;
        const Root* root = object;
        if (root != nullptr)
            if (const ClassInfo* info = FindDynamicClass(state, typeid(*root)))
                return *info;
    }
    return ClassOf<T>();
}

template <typename T> auto* RootAddress(T* object)
{
    if constexpr (requires { typename T::LuaRootClass; })
        return static_cast<typename T::LuaRootClass*>(object);
    else
        return object;
}

/** Pushes a value that shares the ownership of the object (nil for null). */
template <typename T> void PushShared(lua_State* state, const std::shared_ptr<T>& object)
{
    void* box = NewStrongBox(state); // the only call that may raise, before any local needs destroying
    if (object == nullptr)
    {
        lua_pop(state, 1);
        lua_pushnil(state);
        return;
    }
    FillStrongBox(state, box, RootAddress(object.get()), object, nullptr, DynamicClassOf(state, object.get()));
}

/** Fills a room from NewStrongBox with a value that takes over one count the caller holds on an intrusively
    counted object (released with the root's static LuaRelease when it has one, else decReferenceCount). */
template <typename T> void AdoptCounted(lua_State* state, void* box, T* object) noexcept
{
    using Root = std::remove_pointer_t<decltype(RootAddress(object))>;
    void (*release)(void*) = [](void* root)
    {
        auto* typed = static_cast<Root*>(root);
        if constexpr (requires { Root::LuaRelease(typed); })
            Root::LuaRelease(typed);
        else
            typed->decReferenceCount();
    };
    FillStrongBox(state, box, RootAddress(object), nullptr, release, DynamicClassOf(state, object));
}

/** Pushes a value holding one new count of an intrusively counted object (AdoptCounted); nil for null. */
template <typename T> void PushCounted(lua_State* state, T* object)
{
    void* box = NewStrongBox(state);
    if (object == nullptr)
    {
        lua_pop(state, 1);
        lua_pushnil(state);
        return;
    }
    object->incReferenceCount();
    AdoptCounted(state, box, object);
}

/** An intrusively counted object a native function returns: a new counted value (PushCounted). */
template <typename T> struct Counted
{
    T* object;
};

/** Pushes a copy of a small trivially copyable value, owned by the Lua value. */
template <typename T> void PushValue(lua_State* state, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= kInlineValueBytes && alignof(T) <= 8);
    void* box = NewStrongBox(state);
    if (void* storage = FillStrongBox(state, box, nullptr, nullptr, nullptr, ClassOf<T>()))
        std::memcpy(storage, &value, sizeof(T));
}

/** The state whose registry and main thread a callback belongs to: the one recorded by SetMainState, or the
    given state. */
lua_State* MainState(lua_State* state);
void SetMainState(lua_State* state);

/** Registers a class: its metatable, and its members as they are added. Finish (or destruction) leaves the
    stack as it was. */
class ClassRegistration
{
  public:
    ClassRegistration(lua_State* state, ClassInfo& info, const char* name, const ClassInfo* base = nullptr);
    /** Adds members to a class this state registered already (raises when it did not). */
    ClassRegistration(lua_State* state, const ClassInfo& registered);
    ~ClassRegistration() { Finish(); }
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

    /** A method; several functions give an overload set, tried in order. */
    template <auto... Fns> ClassRegistration& Function(const char* name);
    /** A function that reads its arguments and pushes its results itself; a "__" name is also the
        metamethod. */
    ClassRegistration& RawFunction(const char* name, lua_CFunction function);
    /** A property: Get(self) and Set(self, value); Set nullptr makes it read-only. */
    template <auto Get, auto Set> ClassRegistration& Property(const char* name);
    /** The setter of a property alone (a getter may come from elsewhere; without one the name reads nil). */
    template <auto Set> ClassRegistration& Setter(const char* name);
    /** A property whose getter pushes its own result (argument 1 is the object). */
    template <auto Set> ClassRegistration& RawProperty(const char* name, lua_CFunction getter);
    /** Every Lua operator on values of this class raises "No such operator defined". */
    ClassRegistration& NoOperators();
    /** An integer constant of the class table. */
    ClassRegistration& Constant(const char* name, lua_Number value);
    /** Stores the class table as the field `name` of the table on top of the stack, and pops that table. */
    ClassRegistration& Into(const char* name);
    /** Makes the class table (its methods and constants) the global of that name. */
    ClassRegistration& Global(const char* name);
    void Finish();

  private:
    void SetMember(int tableIndex, const char* name, lua_CFunction function, int upvalues);

    lua_State* state;
    int methodsIndex = 0;
    int gettersIndex = 0;
    int settersIndex = 0;
};

/** Registers a free function as a global. */
template <auto... Fns> void RegisterGlobal(lua_State* state, const char* name);
/** Pushes a free function (an overload set) as a Lua function named `name` in its errors. */
template <auto... Fns> void PushFunction(lua_State* state, const char* name);

namespace detail
{
inline constexpr std::size_t kMessageSize = 512;
inline thread_local lua_State* callingState = nullptr;
} // namespace detail

/** The state that called the native function running now on this thread (null outside a call). */
inline lua_State* CallingState() noexcept
{
    return detail::callingState;
}

namespace detail
{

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
        {
            // Saturates at the type's ends: converting a double outside them is undefined.
            const double clamped = ClampToInt64(value);
            constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());
            constexpr double kHigh = static_cast<double>(std::numeric_limits<T>::max());
            if (clamped <= kLow)
                return std::numeric_limits<T>::min();
            if (clamped >= kHigh)
                return std::numeric_limits<T>::max();
            return static_cast<T>(clamped);
        }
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

/** All of the Lua string's bytes, zero bytes among them, with the length Lua keeps (no scan); nil is the empty
    view. The view lives while the string is on the stack, that is for the bound call. */
template <> struct Arg<std::string_view>
{
    static constexpr const char* kName = "string";
    static bool Matches(lua_State* state, int index) { return Arg<const char*>::Matches(state, index); }
    static std::string_view Get(lua_State* state, int index)
    {
        if (lua_type(state, index) != LUA_TSTRING)
            return {};
        std::size_t length = 0;
        const char* text = lua_tolstring(state, index, &length);
        return {text, length};
    }
};

template <> struct Arg<String>
{
    static constexpr const char* kName = "string";
    static bool Matches(lua_State* state, int index) { return lua_type(state, index) == LUA_TSTRING; }
    static String Get(lua_State* state, int index)
    {
        std::size_t length = 0;
        const char* text = lua_tolstring(state, index, &length);
        // Up to the first zero byte, as a C string would be read.
        return String(text, static_cast<std::uint32_t>(strnlen(text, length)), true);
    }
};
template <> struct Arg<const String&> : Arg<String>
{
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

template <typename T> T* ObjectFromValue(lua_State* state, int index)
{
    void* address = ObjectAddress(state, index);
    if constexpr (requires { typename T::LuaRootClass; })
        return static_cast<T*>(static_cast<typename T::LuaRootClass*>(address));
    else
        return static_cast<T*>(address);
}

template <typename T> struct Arg<T&>
{
    static const char* Name() { return ClassOf<T>().name != nullptr ? ClassOf<T>().name : "object"; }
    static bool Matches(lua_State* state, int index)
    {
        return IsObjectOf(state, index, ClassOf<std::remove_const_t<T>>());
    }
    static T& Get(lua_State* state, int index) { return *ObjectFromValue<std::remove_const_t<T>>(state, index); }
};

/** A pointer argument for the length of a call: for a weak value, with the strong reference that keeps its
    object alive meanwhile. */
template <typename T> struct Held
{
    T* pointer = nullptr;
    std::shared_ptr<void> strong;

    Held(T* object, std::shared_ptr<void> reference) : pointer(object), strong(std::move(reference)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { ReleaseStrong(strong); }
    operator T*() const noexcept { return pointer; }
};

template <typename T> T* ObjectFromRoot(lua_State* state, int index, void* root)
{
    using Plain = std::remove_const_t<T>;
    if constexpr (requires { typename Plain::LuaRootClass; })
    {
        using Root = typename Plain::LuaRootClass;
        return static_cast<Plain*>(static_cast<Root*>(root));
    }
    else if (IsWeakValue(state, index))
        // An interface outside the root's tree: the class of the value knows the cast.
        return static_cast<Plain*>(CastRootTo(ClassOfValue(state, index), root, ClassOf<Plain>()));
    else
        return static_cast<Plain*>(root);
}

template <typename T> struct Arg<T*>
{
    static constexpr bool kPointer = true;
    static const char* Name() { return ClassOf<T>().name != nullptr ? ClassOf<T>().name : "object"; }
    static bool Matches(lua_State* state, int index)
    {
        return lua_isnil(state, index) || IsObjectOf(state, index, ClassOf<std::remove_const_t<T>>());
    }
    static Held<T> Get(lua_State* state, int index)
    {
        if (lua_isnil(state, index))
            return Held<T>(nullptr, nullptr);
        if (!IsWeakValue(state, index))
            return Held<T>(ObjectFromRoot<T>(state, index, ObjectAddress(state, index)), nullptr);
        void* root = nullptr;
        std::shared_ptr<void> strong = LockWeakValue(state, index, root);
        T* object = strong != nullptr ? ObjectFromRoot<T>(state, index, root) : nullptr;
        return Held<T>(object, std::move(strong));
    }
};
template <typename T> const char* ArgName()
{
    if constexpr (requires { Arg<T>::kName; })
        return Arg<T>::kName;
    else
        return Arg<T>::Name();
}

template <typename T> constexpr bool IsPointerArg()
{
    if constexpr (requires { Arg<T>::kPointer; })
        return Arg<T>::kPointer;
    else
        return false;
}

template <typename T> struct IsIntList : std::false_type
{
};
template <std::size_t N> struct IsIntList<IntList<N>> : std::true_type
{
};

template <typename T> struct IsWeakPointer : std::false_type
{
};
template <typename T> struct IsWeakPointer<std::weak_ptr<T>> : std::true_type
{
    using Element = T;
};

template <typename T> struct IsSharedPointer : std::false_type
{
};
template <typename T> struct IsSharedPointer<std::shared_ptr<T>> : std::true_type
{
    using Element = T;
};

template <typename T> struct IsValue : std::false_type
{
};
template <typename T> struct IsValue<Value<T>> : std::true_type
{
    using Element = T;
};

template <typename T> struct IsCounted : std::false_type
{
};
template <typename T> struct IsCounted<Counted<T>> : std::true_type
{
    using Element = T;
};

template <typename R> int PushResult(lua_State* state, const R& value)
{
    if constexpr (std::is_same_v<R, bool>)
        lua_pushboolean(state, value ? 1 : 0);
    else if constexpr (std::is_enum_v<R>)
        lua_pushnumber(state, static_cast<lua_Number>(static_cast<std::underlying_type_t<R>>(value)));
    else if constexpr (std::is_arithmetic_v<R>)
        lua_pushnumber(state, static_cast<lua_Number>(value));
    else if constexpr (std::is_same_v<R, String>)
        lua_pushlstring(state, value.IsNull() ? "" : value.CStr(), value.IsNull() ? 0 : value.Length());
    else if constexpr (std::is_same_v<R, const char*>)
    {
        if (value == nullptr)
            lua_pushnil(state);
        else
            lua_pushstring(state, value);
    }
    else if constexpr (std::is_pointer_v<R>)
        PushObject(state, value);
    else if constexpr (IsWeakPointer<R>::value)
        PushWeak(state, value);
    else if constexpr (IsSharedPointer<R>::value)
        PushShared(state, value);
    else if constexpr (IsValue<R>::value)
        PushValue(state, value.value);
    else if constexpr (IsCounted<R>::value)
        PushCounted(state, value.object);
    else if constexpr (std::is_same_v<R, OptionalValue>)
    {
        switch (value.kind)
        {
            case OptionalValue::Kind::None:
                return 0;
            case OptionalValue::Kind::Number:
                lua_pushnumber(state, value.number);
                break;
            case OptionalValue::Kind::Boolean:
                lua_pushboolean(state, value.boolean ? 1 : 0);
                break;
            case OptionalValue::Kind::Text:
                lua_pushlstring(state, value.text.IsNull() ? "" : value.text.CStr(),
                                value.text.IsNull() ? 0 : value.text.Length());
                break;
        }
    }
    else if constexpr (IsIntList<R>::value)
    {
        lua_createtable(state, static_cast<int>(std::size(value.values)), 0);
        for (std::size_t i = 0; i < std::size(value.values); ++i)
        {
            lua_pushnumber(state, value.values[i]);
            lua_rawseti(state, -2, static_cast<int>(i) + 1);
        }
    }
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
    else if constexpr (std::is_arithmetic_v<R> || std::is_enum_v<R>)
        return "number";
    else if constexpr (std::is_same_v<R, String> || std::is_same_v<R, const char*>)
        return "string";
    else if constexpr (std::is_pointer_v<R>)
        return ClassOf<std::remove_cv_t<std::remove_pointer_t<R>>>().name != nullptr
                   ? ClassOf<std::remove_cv_t<std::remove_pointer_t<R>>>().name
                   : "object";
    else if constexpr (std::is_same_v<R, OptionalValue>)
        return "value";
    else if constexpr (IsWeakPointer<R>::value)
        return ClassOf<typename IsWeakPointer<R>::Element>().name != nullptr
                   ? ClassOf<typename IsWeakPointer<R>::Element>().name
                   : "object";
    else if constexpr (IsCounted<R>::value)
        return ClassOf<typename IsCounted<R>::Element>().name != nullptr ? ClassOf<typename IsCounted<R>::Element>().name
                                                                         : "object";
    else if constexpr (IsValue<R>::value)
        return ClassOf<typename IsValue<R>::Element>().name != nullptr ? ClassOf<typename IsValue<R>::Element>().name
                                                                       : "object";
    else if constexpr (IsSharedPointer<R>::value)
        return ClassOf<typename IsSharedPointer<R>::Element>().name != nullptr
                   ? ClassOf<typename IsSharedPointer<R>::Element>().name
                   : "object";
    else if constexpr (IsIntList<R>::value)
        return "table";
    else
        return "numbers";
}

/** Appends "No matching overload found, candidates:" (once) and one signature line to the buffer. */
/** Appends a candidate's signature, after header when the buffer is still empty. */
void FormatNoMatch(char* buffer, const char* name, const char* result, const char* const* argNames,
                   const bool* pointers, std::size_t count, const char* header);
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

/** Calls the function and pushes its result in one full expression: the arguments' strong references (the
    element a handle names) outlive the push, so a result that points into its object (a name returned by
    reference) is read before another thread's release of the object can free it. */
template <auto Fn, std::size_t... I> int InvokeAndPush(lua_State* state, std::index_sequence<I...>)
{
    using Args = typename Traits<decltype(Fn)>::Args;
    return PushResult(state, Fn(Arg<std::tuple_element_t<I, Args>>::Get(state, static_cast<int>(I) + 1)...));
}

/** How well an argument of the type fits a value that matches it: 0 for a value of its own Lua type; an
    argument that takes any value fits worst, so that a typed overload wins over it. */
template <typename T> constexpr int kArgScore = 0;
template <> inline constexpr int kArgScore<AnyValue> = std::numeric_limits<int>::max() / 64;

/** The candidate's score for the arguments on the stack (lower fits better), -1 when it does not match. */
template <auto Fn> int Score(lua_State* state)
{
    using T = Traits<decltype(Fn)>;
    if (lua_gettop(state) != static_cast<int>(T::kArity) || !AllMatch<Fn>(state, std::make_index_sequence<T::kArity>()))
        return -1;
    return [&]<std::size_t... I>(std::index_sequence<I...>)
    { return (0 + ... + kArgScore<std::remove_cvref_t<std::tuple_element_t<I, typename T::Args>>>); }(
        std::make_index_sequence<T::kArity>());
}

template <auto Fn> bool Matches(lua_State* state)
{
    return Score<Fn>(state) >= 0;
}

template <auto Fn> void AppendSignature(char* message, const char* name, const char* header)
{
    using T = Traits<decltype(Fn)>;
    const char* names[T::kArity + 1] = {};
    bool pointers[T::kArity + 1] = {};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((names[I] = ArgName<std::tuple_element_t<I, typename T::Args>>(),
          pointers[I] = IsPointerArg<std::tuple_element_t<I, typename T::Args>>()),
         ...);
    }(std::make_index_sequence<T::kArity>());
    FormatNoMatch(message, name, ResultName<typename T::Result>(), names, pointers, T::kArity, header);
}

/** Calls a matching function; an exception's text goes into the message. Answers the result count. */
template <auto Fn> int Call(lua_State* state, char* message)
{
    using T = Traits<decltype(Fn)>;
    using R = typename T::Result;
    struct CallingScope
    {
        lua_State* previous;
        explicit CallingScope(lua_State* current) : previous(callingState) { callingState = current; }
        ~CallingScope() { callingState = previous; }
    } scope(state);
    try
    {
        if constexpr (std::is_void_v<R>)
            Invoke<Fn>(state, std::make_index_sequence<T::kArity>());
        else
            return InvokeAndPush<Fn>(state, std::make_index_sequence<T::kArity>());
    }
    catch (...)
    {
        FormatException(message, std::current_exception());
    }
    return 0;
}

template <auto... Fns> int Thunk(lua_State* state)
{
    char message[kMessageSize];
    message[0] = '\0';
    int results = 0;
    // The best fit is called; candidates that fit equally well make the call ambiguous, as none is better.
    const int scores[] = {Score<Fns>(state)...};
    constexpr std::size_t kCount = sizeof...(Fns);
    std::size_t best = kCount;
    int ties = 0;
    for (std::size_t i = 0; i < kCount; ++i)
    {
        if (scores[i] < 0)
            continue;
        if (best == kCount || scores[i] < scores[best])
        {
            best = i;
            ties = 1;
        }
        else if (scores[i] == scores[best])
            ++ties;
    }
    const char* name = lua_tostring(state, lua_upvalueindex(1));
    if (best == kCount)
        (AppendSignature<Fns>(message, name, "No matching overload found, candidates:"), ...);
    else if (ties > 1)
    {
        std::size_t i = 0;
        ((scores[i++] == scores[best] ? AppendSignature<Fns>(message, name, "Ambiguous, candidates:") : void()),
         ...);
    }
    else
    {
        std::size_t i = 0;
        ((i++ == best ? (results = Call<Fns>(state, message), 0) : 0), ...);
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

template <auto... Fns> ClassRegistration& ClassRegistration::Function(const char* name)
{
    SetMember(methodsIndex, name, &detail::Thunk<Fns...>, 0);
    return *this;
}

template <auto Get, auto Set> ClassRegistration& ClassRegistration::Property(const char* name)
{
    SetMember(gettersIndex, name, &detail::Thunk<Get>, 0);
    if constexpr (!std::is_null_pointer_v<decltype(Set)>)
        SetMember(settersIndex, name, &detail::Thunk<Set>, 0);
    return *this;
}

template <auto Set> ClassRegistration& ClassRegistration::Setter(const char* name)
{
    SetMember(settersIndex, name, &detail::Thunk<Set>, 0);
    return *this;
}

template <auto Set> ClassRegistration& ClassRegistration::RawProperty(const char* name, lua_CFunction getter)
{
    SetMember(gettersIndex, name, getter, 0);
    if constexpr (!std::is_null_pointer_v<decltype(Set)>)
        SetMember(settersIndex, name, &detail::Thunk<Set>, 0);
    return *this;
}

template <auto... Fns> void PushFunction(lua_State* state, const char* name)
{
    lua_pushstring(state, name);
    lua_pushcclosure(state, &detail::Thunk<Fns...>, 1);
}

template <auto... Fns> void RegisterGlobal(lua_State* state, const char* name)
{
    lua_pushstring(state, name);
    lua_pushcclosure(state, &detail::Thunk<Fns...>, 1);
    lua_setglobal(state, name);
}
} // namespace vyr::lua
