#include "Vyr/Script/Binding/LuaBinding.h"

#include "Vyr/Script/LuaManager.h"
#include "Vyr/Utils/ReferencePark.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace vyr::lua
{
namespace
{
/** The metatable field that names an object's class; a light userdata key cannot clash with script keys. */
char classKey;
/** Metatable fields holding a class's member tables, which derived classes chain to. */
char methodsKey;
char gettersKey;
char settersKey;
/** Registry entries: the empty field table every value starts with, the shared `__eq`, the dynamic-type
    table and the main state. */
char noFieldsKey;
char equalKey;
char dynamicKey;
char mainStateKey;
char noOperatorKey;

/** The Lua value of a weak handle: the root address, valid only while the owner lives. */
struct WeakBox
{
    void* object;
    std::weak_ptr<void> owner;
};

/** The Lua value of a strong handle: the object stays alive while the value does. A shared object is held
    by `owner`, a counted one through `release` (called once with the object when the value is collected),
    and a small value lives in `storage` itself, where `object` then points. */
struct StrongBox
{
    void* object;
    std::shared_ptr<void> owner;
    void (*release)(void*);
    alignas(8) std::byte storage[kInlineValueBytes];
};
static_assert(sizeof(StrongBox) != sizeof(WeakBox) && sizeof(StrongBox) != sizeof(void*));

int NoOperator(lua_State* state)
{
    lua_pushstring(state, "No such operator defined");
    return lua_error(state);
}

int CollectValue(lua_State* state)
{
    const std::size_t size = lua_objlen(state, 1);
    if (size == sizeof(WeakBox) && ClassOfValue(state, 1) != nullptr)
        static_cast<WeakBox*>(lua_touserdata(state, 1))->~WeakBox();
    else if (size == sizeof(StrongBox) && ClassOfValue(state, 1) != nullptr)
    {
        auto* box = static_cast<StrongBox*>(lua_touserdata(state, 1));
        if (box->release != nullptr)
            box->release(box->object);
        ReleaseStrong(box->owner);
        box->~StrongBox();
    }
    return 0;
}

void PushRegistryTable(lua_State* state, void* key)
{
    lua_pushlightuserdata(state, key);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (lua_istable(state, -1))
        return;
    lua_pop(state, 1);
    lua_newtable(state);
    lua_pushlightuserdata(state, key);
    lua_pushvalue(state, -2);
    lua_rawset(state, LUA_REGISTRYINDEX);
}

int Equal(lua_State* state)
{
    const bool same = ObjectAddress(state, 1) == ObjectAddress(state, 2);
    lua_pushboolean(state, same ? 1 : 0);
    return 1;
}

/** One function per state under the key: Lua 5.1 calls `__eq` only when both operands hold the same one. */
void PushShared(lua_State* state, void* key, lua_CFunction function)
{
    lua_pushlightuserdata(state, key);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (lua_isfunction(state, -1))
        return;
    lua_pop(state, 1);
    lua_pushcfunction(state, function);
    lua_pushlightuserdata(state, key);
    lua_pushvalue(state, -2);
    lua_rawset(state, LUA_REGISTRYINDEX);
}

/** __index(object, key): a method, else a property's getter, else the value's own field. */
int IndexDispatch(lua_State* state)
{
    lua_settop(state, 2);
    lua_pushvalue(state, 2);
    lua_gettable(state, lua_upvalueindex(1));
    if (!lua_isnil(state, -1))
        return 1;
    lua_pop(state, 1);
    lua_pushvalue(state, 2);
    lua_gettable(state, lua_upvalueindex(2));
    if (!lua_isnil(state, -1))
    {
        lua_pushvalue(state, 1);
        lua_call(state, 1, 1);
        return 1;
    }
    lua_pop(state, 1);
    lua_getfenv(state, 1);
    if (!lua_istable(state, -1))
    {
        lua_pushnil(state);
        return 1;
    }
    lua_pushvalue(state, 2);
    lua_rawget(state, -2);
    return 1;
}

/** __newindex(object, key, value): a property's setter, the read-only error, else a field of this value. */
int NewIndexDispatch(lua_State* state)
{
    lua_settop(state, 3);
    lua_pushvalue(state, 2);
    lua_gettable(state, lua_upvalueindex(1));
    if (!lua_isnil(state, -1))
    {
        lua_pushvalue(state, 1);
        lua_pushvalue(state, 3);
        lua_call(state, 2, 0);
        return 0;
    }
    lua_pop(state, 1);
    lua_pushvalue(state, 2);
    lua_gettable(state, lua_upvalueindex(2));
    if (!lua_isnil(state, -1) && lua_type(state, 2) == LUA_TSTRING)
    {
        lua_pushfstring(state, "property '%s' is read only", lua_tostring(state, 2));
        return lua_error(state);
    }
    lua_pop(state, 1);
    lua_getfenv(state, 1);
    lua_pushlightuserdata(state, &noFieldsKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (!lua_istable(state, 4) || lua_rawequal(state, 4, 5))
    {
        lua_settop(state, 3);
        lua_newtable(state);
        lua_pushvalue(state, -1);
        lua_setfenv(state, 1);
    }
    else
        lua_settop(state, 4);
    lua_pushvalue(state, 2);
    lua_pushvalue(state, 3);
    lua_rawset(state, -3);
    return 0;
}

/** The registry key of a class's metatable. */
void PushMetatableKey(lua_State* state, const ClassInfo& info)
{
    lua_pushlightuserdata(state, const_cast<ClassInfo*>(&info));
}

void Append(char* buffer, std::size_t& used, const char* text)
{
    const std::size_t room = detail::kMessageSize - 1 - used;
    const std::size_t length = std::min(std::strlen(text), room);
    std::memcpy(buffer + used, text, length);
    used += length;
    buffer[used] = '\0';
}
/** Pushes the metatable of the class or of its nearest registered base; false (nothing pushed) when none. */
bool PushRegisteredMetatable(lua_State* state, const ClassInfo& info)
{
    const ClassInfo* registered = &info;
    for (;;)
    {
        PushMetatableKey(state, *registered);
        lua_rawget(state, LUA_REGISTRYINDEX);
        if (lua_istable(state, -1))
            return true;
        lua_pop(state, 1);
        if (registered->base == nullptr)
            return false;
        registered = registered->base;
    }
}
/** Sets the metatable on top of the stack on the value below it and gives the value the shared empty field
    table; never raises (the table was made with the class). */
void SetClassAndNoFields(lua_State* state)
{
    lua_setmetatable(state, -2);
    lua_pushlightuserdata(state, &noFieldsKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (lua_istable(state, -1))
        lua_setfenv(state, -2);
    else
        lua_pop(state, 1);
}

const char kClassFunction[] = R"(
local setmetatable, rawset, error, type = setmetatable, rawset, error, type
local G = _G
local function construct(cls, ...)
  local object = setmetatable({}, cls)
  local init = cls.__init
  if init then init(object, ...) end
  return object
end
function class(name)
  if type(name) ~= "string" then error("class name should be a string", 2) end
  local cls = {}
  cls.__index = cls
  setmetatable(cls, {__call = construct})
  rawset(G, name, cls)
  return function(base)
    setmetatable(cls, {__call = construct, __index = base})
  end
end
)";
} // namespace

void OpenClassFunction(lua_State* state)
{
    if (luaL_loadbuffer(state, kClassFunction, sizeof(kClassFunction) - 1, "=class") != 0)
        lua_error(state);
    lua_call(state, 0, 0);
}

const ClassInfo* ClassOfValue(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TUSERDATA)
        return nullptr;
    const std::size_t size = lua_objlen(state, index);
    // A plain value holds a pointer, a weak one a WeakBox, a strong one a StrongBox, a Lua-owned copy a
    // pointer and the copy after it.
    if (size < sizeof(void*) || lua_getmetatable(state, index) == 0)
        return nullptr;
    lua_pushlightuserdata(state, &classKey);
    lua_rawget(state, -2);
    const auto* info = static_cast<const ClassInfo*>(lua_touserdata(state, -1));
    lua_pop(state, 2);
    return info;
}

namespace
{
bool Derives(const ClassInfo* from, const ClassInfo& to)
{
    for (; from != nullptr; from = from->base)
    {
        if (from == &to)
            return true;
        for (const ClassInfo* interface : from->interfaces)
            if (interface != nullptr && Derives(interface, to))
                return true;
    }
    return false;
}
} // namespace

bool IsObjectOf(lua_State* state, int index, const ClassInfo& info)
{
    return Derives(ClassOfValue(state, index), info);
}

void* CastRootTo(const ClassInfo* from, void* root, const ClassInfo& to)
{
    for (; from != nullptr; from = from->base)
    {
        if (from == &to)
            return root;
        for (std::size_t i = 0; i < ClassInfo::kMaxInterfaces; ++i)
            if (from->interfaces[i] != nullptr && Derives(from->interfaces[i], to))
                return from->interfaceCasts[i](root);
    }
    return nullptr;
}

bool IsWeakValue(lua_State* state, int index)
{
    return lua_type(state, index) == LUA_TUSERDATA && lua_objlen(state, index) == sizeof(WeakBox) &&
           ClassOfValue(state, index) != nullptr;
}

std::shared_ptr<void> LockWeakValue(lua_State* state, int index, void*& address)
{
    const auto* box = static_cast<const WeakBox*>(lua_touserdata(state, index));
    std::shared_ptr<void> strong = box->owner.lock();
    address = strong != nullptr ? box->object : nullptr;
    return strong;
}

void* NewWeakBox(lua_State* state)
{
    return lua_newuserdata(state, sizeof(WeakBox));
}

void FillWeakBox(lua_State* state, void* box, const std::shared_ptr<void>& owner, void* object,
                 const ClassInfo& info) noexcept
{
    const bool registered = PushRegisteredMetatable(state, info);
    if (object == nullptr || owner == nullptr || !registered)
    {
        // The room stays unused, without a metatable: the collector frees it like any userdata.
        lua_pop(state, registered ? 2 : 1);
        lua_pushnil(state);
        return;
    }
    new (box) WeakBox{object, owner};
    SetClassAndNoFields(state);
}


void* NewStrongBox(lua_State* state)
{
    return lua_newuserdata(state, sizeof(StrongBox));
}

void* FillStrongBox(lua_State* state, void* room, void* object, std::shared_ptr<void> owner, void (*release)(void*),
                    const ClassInfo& info) noexcept
{
    auto* box = new (room) StrongBox{object, std::move(owner), release, {}};
    if (box->object == nullptr)
        box->object = box->storage;
    if (!PushRegisteredMetatable(state, info))
    {
        // Unregistered: the value collects as a strong box of no class; release now and answer nil.
        if (box->release != nullptr)
            box->release(box->object);
        ReleaseStrong(box->owner);
        box->~StrongBox();
        lua_pop(state, 1);
        lua_pushnil(state);
        return nullptr;
    }
    SetClassAndNoFields(state);
    return box->object;
}

bool IsStrongValue(lua_State* state, int index)
{
    return lua_type(state, index) == LUA_TUSERDATA && lua_objlen(state, index) == sizeof(StrongBox) &&
           ClassOfValue(state, index) != nullptr;
}

std::shared_ptr<void> SharedOwnerOf(lua_State* state, int index)
{
    if (!IsStrongValue(state, index))
        return nullptr;
    return static_cast<const StrongBox*>(lua_touserdata(state, index))->owner;
}

void ReleaseStrong(std::shared_ptr<void>& strong) noexcept
{
    if (strong == nullptr)
        return;
    if (!LuaManager::IsRealtimeThread())
    {
        strong.reset();
        return;
    }
    // On the audio thread every reference is parked, not only one that looks like the last: another thread
    // may drop the other holder between a look at the count and the drop. A full park (thousands of objects
    // between two releases) leaves it to the running script's own hold, then to the queue, all of which the
    // next release empties.
    if (ParkReference(strong))
        return;
    LuaManager* manager = LuaManager::RealtimeOnThisThread();
    if (manager != nullptr && manager->HoldReference(strong))
        return;
    const bool queued = manager != nullptr ? manager->QueueOwnReference(strong) : QueueReference(strong);
    // Past the queue's reserve the releases have fallen behind by tens of thousands of objects: a script
    // letting a large share of them go is stopped, and the reserve takes what it lets go of until it stops. The
    // queue is the whole process's, so a script that lets go of a few while another floods it plays on; a full
    // queue stops whoever queues next, so that many moderate scripts cannot strand references unstopped.
    if (manager != nullptr && (!queued || manager->IsFloodingReleaseQueue()))
        manager->NoteReferencesPastRoom();
    if (!queued)
        StrandReference(strong);
}

void ReleaseParkedReferences()
{
    vyr::ReleaseParkedReferences();
}

std::size_t ParkedReferenceCount()
{
    return vyr::ParkedReferenceCount();
}

void* ObjectAddress(lua_State* state, int index)
{
    void* object = nullptr;
    std::memcpy(&object, lua_touserdata(state, index), sizeof(object));
    return object;
}

void PushObjectOf(lua_State* state, void* object, const ClassInfo& info)
{
    if (object == nullptr)
    {
        lua_pushnil(state);
        return;
    }
    // A class this state did not register is pushed as its nearest registered base.
    if (!PushRegisteredMetatable(state, info))
    {
        lua_pushnil(state);
        return;
    }
    void* box = lua_newuserdata(state, sizeof(object));
    std::memcpy(box, &object, sizeof(object));
    lua_insert(state, -2);
    lua_setmetatable(state, -2);
    // Every value starts with the one shared empty field table; the first field assigned gets its own.
    PushRegistryTable(state, &noFieldsKey);
    lua_setfenv(state, -2);
}

void* NewCopyBox(lua_State* state, std::size_t size, const ClassInfo& info)
{
    if (!PushRegisteredMetatable(state, info))
    {
        lua_pushnil(state);
        return nullptr;
    }
    // The object pointer first, as in every value, then the copy it points at; never the size of a weak or
    // a strong value, which the collector would take for one.
    std::size_t total = sizeof(void*) + (size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                                            alignof(std::max_align_t);
    while (total == sizeof(WeakBox) || total == sizeof(StrongBox))
        total += alignof(std::max_align_t);
    auto* box = static_cast<unsigned char*>(lua_newuserdata(state, total));
    void* room = box + sizeof(void*);
    std::memcpy(box, &room, sizeof(room));
    lua_insert(state, -2);
    lua_setmetatable(state, -2);
    PushRegistryTable(state, &noFieldsKey);
    lua_setfenv(state, -2);
    return room;
}

void RegisterDynamicClass(lua_State* state, const std::type_info& type, const ClassInfo& info)
{
    PushRegistryTable(state, &dynamicKey);
    lua_pushlightuserdata(state, const_cast<std::type_info*>(&type));
    lua_pushlightuserdata(state, const_cast<ClassInfo*>(&info));
    lua_rawset(state, -3);
    lua_pop(state, 1);
}

const ClassInfo* FindDynamicClass(lua_State* state, const std::type_info& type)
{
    lua_pushlightuserdata(state, &dynamicKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (!lua_istable(state, -1))
    {
        lua_pop(state, 1);
        return nullptr;
    }
    lua_pushlightuserdata(state, const_cast<std::type_info*>(&type));
    lua_rawget(state, -2);
    const auto* info = static_cast<const ClassInfo*>(lua_touserdata(state, -1));
    lua_pop(state, 2);
    return info;
}

lua_State* MainState(lua_State* state)
{
    lua_pushlightuserdata(state, &mainStateKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    auto* main = static_cast<lua_State*>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    return main != nullptr ? main : state;
}

std::mutex& ClassInfoMutex()
{
    static std::mutex mutex;
    return mutex;
}

void SetMainState(lua_State* state)
{
    lua_pushlightuserdata(state, &mainStateKey);
    lua_pushlightuserdata(state, state);
    lua_rawset(state, LUA_REGISTRYINDEX);
}

ClassRegistration::ClassRegistration(lua_State* luaState, ClassInfo& info, const char* name,
                                     const ClassInfo* base)
    : state(luaState)
{
    {
        // Every script manager registers the same classes into the one process-wide record, perhaps on two
        // loading threads at once: written once, then only compared, so the audio threads' reads race nothing.
        std::lock_guard<std::mutex> lock(ClassInfoMutex());
        if (info.name == nullptr || std::strcmp(info.name, name) != 0)
            info.name = name;
        if (info.base != base)
            info.base = base;
    }
    lua_newtable(state); // metatable
    const int metatableIndex = lua_gettop(state);
    lua_newtable(state); // methods
    lua_newtable(state); // getters
    lua_newtable(state); // setters
    methodsIndex = metatableIndex + 1;
    gettersIndex = metatableIndex + 2;
    settersIndex = metatableIndex + 3;
    void* const keys[3] = {&methodsKey, &gettersKey, &settersKey};
    if (base != nullptr)
    {
        PushMetatableKey(state, *base);
        lua_rawget(state, LUA_REGISTRYINDEX);
        const int baseIndex = lua_gettop(state);
        for (int i = 0; i < 3; ++i)
        {
            lua_newtable(state);
            if (lua_istable(state, baseIndex))
            {
                lua_pushlightuserdata(state, keys[i]);
                lua_rawget(state, baseIndex);
            }
            else
                lua_pushnil(state);
            lua_setfield(state, -2, "__index");
            lua_setmetatable(state, methodsIndex + i);
        }
        lua_settop(state, settersIndex);
    }
    for (int i = 0; i < 3; ++i)
    {
        lua_pushlightuserdata(state, keys[i]);
        lua_pushvalue(state, methodsIndex + i);
        lua_rawset(state, metatableIndex);
    }
    lua_pushvalue(state, methodsIndex);
    lua_pushvalue(state, gettersIndex);
    lua_pushcclosure(state, IndexDispatch, 2);
    lua_setfield(state, metatableIndex, "__index");
    lua_pushvalue(state, settersIndex);
    lua_pushvalue(state, gettersIndex);
    lua_pushcclosure(state, NewIndexDispatch, 2);
    lua_setfield(state, metatableIndex, "__newindex");
    PushShared(state, &equalKey, Equal);
    lua_setfield(state, metatableIndex, "__eq");
    lua_pushcfunction(state, CollectValue);
    lua_setfield(state, metatableIndex, "__gc");
    // Made now, so that filling a weak value never needs to allocate.
    PushRegistryTable(state, &noFieldsKey);
    lua_pop(state, 1);
    lua_pushlightuserdata(state, &classKey);
    lua_pushlightuserdata(state, &info);
    lua_rawset(state, metatableIndex);
    // Scripts cannot replace or read the metatable of a native object.
    lua_pushboolean(state, 0);
    lua_setfield(state, metatableIndex, "__metatable");
    PushMetatableKey(state, info);
    lua_pushvalue(state, metatableIndex);
    lua_rawset(state, LUA_REGISTRYINDEX);
}

ClassRegistration::ClassRegistration(lua_State* luaState, const ClassInfo& registered) : state(luaState)
{
    PushMetatableKey(state, registered);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (!lua_istable(state, -1))
        luaL_error(state, "class %s is not registered", registered.name != nullptr ? registered.name : "?");
    const int metatableIndex = lua_gettop(state);
    void* const keys[3] = {&methodsKey, &gettersKey, &settersKey};
    for (void* key : keys)
    {
        lua_pushlightuserdata(state, key);
        lua_rawget(state, metatableIndex);
    }
    methodsIndex = metatableIndex + 1;
    gettersIndex = metatableIndex + 2;
    settersIndex = metatableIndex + 3;
}

void ClassRegistration::SetMember(int tableIndex, const char* name, lua_CFunction function, int upvalues)
{
    (void)upvalues;
    lua_pushstring(state, name);
    lua_pushcclosure(state, function, 1);
    if (std::strncmp(name, "__", 2) == 0 && tableIndex == methodsIndex)
    {
        // An operator member is also the metamethod of that name.
        lua_pushvalue(state, -1);
        lua_setfield(state, methodsIndex - 1, name);
    }
    lua_setfield(state, tableIndex, name);
}

ClassRegistration& ClassRegistration::RawFunction(const char* name, lua_CFunction function)
{
    lua_pushcfunction(state, function);
    if (std::strncmp(name, "__", 2) == 0)
    {
        // As with Function: an operator member is also the metamethod of that name.
        lua_pushvalue(state, -1);
        lua_setfield(state, methodsIndex - 1, name);
    }
    lua_setfield(state, methodsIndex, name);
    return *this;
}

ClassRegistration& ClassRegistration::NoOperators()
{
    static const char* const kOperators[] = {"__add", "__sub", "__mul", "__div",  "__mod",      "__pow",   "__unm",
                                             "__lt",  "__le",  "__eq",  "__call", "__tostring", "__concat", "__len"};
    for (const char* name : kOperators)
    {
        // Shared, so that `==` between values of two such classes raises too.
        PushShared(state, &noOperatorKey, NoOperator);
        lua_setfield(state, methodsIndex - 1, name);
    }
    return *this;
}

ClassRegistration& ClassRegistration::Constant(const char* name, lua_Number value)
{
    lua_pushnumber(state, value);
    lua_setfield(state, methodsIndex, name);
    return *this;
}

ClassRegistration& ClassRegistration::Into(const char* name)
{
    lua_pushvalue(state, methodsIndex);
    lua_setfield(state, -2, name);
    lua_pop(state, 1);
    return *this;
}

ClassRegistration& ClassRegistration::Global(const char* name)
{
    lua_pushvalue(state, methodsIndex);
    lua_setglobal(state, name);
    return *this;
}

void ClassRegistration::Finish()
{
    if (methodsIndex == 0)
        return;
    lua_settop(state, methodsIndex - 2);
    methodsIndex = 0;
}

namespace detail
{
void FormatNoMatch(char* buffer, const char* name, const char* result, const char* const* argNames,
                   const bool* pointers, std::size_t count, const char* header)
{
    std::size_t used = std::strlen(buffer);
    if (used == 0)
        Append(buffer, used, header);
    Append(buffer, used, "\n");
    Append(buffer, used, result);
    Append(buffer, used, " ");
    Append(buffer, used, name != nullptr ? name : "?");
    Append(buffer, used, "(");
    for (std::size_t i = 0; i < count; ++i)
    {
        if (i > 0)
            Append(buffer, used, ",");
        Append(buffer, used, argNames[i]);
        if (pointers[i])
            Append(buffer, used, "*");
    }
    Append(buffer, used, ")");
}

void FormatException(char* buffer, std::exception_ptr exception)
{
    std::size_t used = 0;
    buffer[0] = '\0';
    try
    {
        std::rethrow_exception(exception);
    }
    catch (const LuaError& error)
    {
        Append(buffer, used, error.what());
    }
    catch (const std::runtime_error& error)
    {
        Append(buffer, used, "std::runtime_error: '");
        Append(buffer, used, error.what());
        Append(buffer, used, "'");
    }
    catch (const std::logic_error& error)
    {
        Append(buffer, used, "std::logic_error: '");
        Append(buffer, used, error.what());
        Append(buffer, used, "'");
    }
    catch (const std::exception& error)
    {
        Append(buffer, used, "std::exception: '");
        Append(buffer, used, error.what());
        Append(buffer, used, "'");
    }
    catch (const char* text)
    {
        Append(buffer, used, "c-string: '");
        Append(buffer, used, text != nullptr ? text : "");
        Append(buffer, used, "'");
    }
    catch (...)
    {
        Append(buffer, used, "Unknown C++ exception");
    }
    if (buffer[0] == '\0')
        Append(buffer, used, "error");
}
} // namespace detail
} // namespace vyr::lua
