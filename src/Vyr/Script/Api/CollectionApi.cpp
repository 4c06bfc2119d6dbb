/*
 * Gives scripts live views of the lists an element keeps. Each adaptor ties an owner type and its
 * getter to a script class and a property name, and the templates turn that into Lua functions.
 * Reading a property runs Collection, which casts the element to the owner type and stores that
 * pointer in a weak box. Index, Length and Next recover it through OwnerOf and read the list
 * afresh on each call. RegisterCollectionClasses sets up the classes, and AddCollectionMembers
 * adds the properties to the element class.
 */
#include "Vyr/Script/Api/CollectionApi.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/Engine/Synth/HasAuxEffectsInterface.h"
#include "Vyr/Engine/Synth/HasInsertEffectsInterface.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Runtime/EventProcessor.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Script/Binding/LuaBinding.h"

#include <lua.hpp>

#include <cstring>
#include <memory>

namespace vyr
{
namespace detail
{
// The list's name joins the error text by literal concatenation, so "inserts" gives "this Element
// doesn't have inserts". `List` returns a reference, so the getter must hand back a list that
// outlives the call, not a temporary.
#define VYR_COLLECTION_ADAPTOR(Name, OwnerType, ClassName, PropertyName, ListText, Getter)                        \
    struct Name                                                                                                 \
    {                                                                                                           \
        using Owner = OwnerType;                                                                                \
        static constexpr const char* kClass = ClassName;                                                        \
        static constexpr const char* kProperty = PropertyName;                                                  \
        static constexpr const char* kMissing = "std::runtime_error: 'this Element doesn't have " ListText "'"; \
        static const auto& List(const Owner& owner) { return owner.Getter(); }                                  \
    }

VYR_COLLECTION_ADAPTOR(InsertsAdaptor, HasInsertEffectsInterface, "Inserts", "inserts", "inserts", GetInsertEffects);
VYR_COLLECTION_ADAPTOR(AuxsAdaptor, HasAuxEffectsInterface, "Auxs", "auxs", "auxs", GetAuxEffects);
VYR_COLLECTION_ADAPTOR(EventProcessorsAdaptor, ProcessingElement, "EventProcessors", "eventProcessors",
                       "event processors", GetEventProcessors);
// This adaptor and SendsAdaptor share an owner type but read different lists, so the proxy classes
// are told apart by adaptor and not by owner.
VYR_COLLECTION_ADAPTOR(BasicSynthElementAdaptor, BasicSynthElement, "BasicSynthElements", "synthChildren",
                       "sub elements", GetChildren);
VYR_COLLECTION_ADAPTOR(SendsAdaptor, BasicSynthElement, "Sends", "sends", "sends", GetBusRouters);
VYR_COLLECTION_ADAPTOR(LayersAdaptor, Program, "Layers", "layers", "layers", GetLayers);
VYR_COLLECTION_ADAPTOR(KeygroupsAdaptor, Layer, "Keygroups", "keygroups", "keygroups", GetKeygroups);
VYR_COLLECTION_ADAPTOR(OscillatorsAdaptor, Keygroup, "Oscillators", "oscillators", "oscillators", GetOscillators);
VYR_COLLECTION_ADAPTOR(ConnectionsAdaptor, ControlSignalSource, "Connections", "connections", "connections",
                       GetConnections);
VYR_COLLECTION_ADAPTOR(ModulationsAdaptor, ProcessingElement, "Modulations", "mods", "modulations",
                       GetControlSignalSources);
#undef VYR_COLLECTION_ADAPTOR

/** The script class of a collection: a weak value owned by its element whose object is the element seen as
    the adaptor's owner (an interface is reached by a cross-cast when the collection is made). */
template <typename Adaptor> struct ArrayProxy
{
};
} // namespace detail

namespace
{
// Lua raises with longjmp: each function below releases its strong references before it pushes a value that
// may raise, or raises itself.

template <typename Adaptor> typename Adaptor::Owner* OwnerOf(lua_State* state, std::shared_ptr<void>& strong)
{
    void* root = nullptr;
    // A proxy made for another adaptor fails this check. The callers take the null result as an
    // empty list, not as an error.
    if (!lua::IsObjectOf(state, 1, lua::ClassOf<detail::ArrayProxy<Adaptor>>()))
        return nullptr;
    strong = lua::LockWeakValue(state, 1, root);
    // This cast from void* is right only because Collection stored an `Adaptor::Owner*` and not an
    // `Element*`: for an interface the two addresses can differ.
    return static_cast<typename Adaptor::Owner*>(root);
}

/** Entry `index` (from 1) of the proxy at 1 as a new handle, or nil. */
template <typename Adaptor> void PushEntry(lua_State* state, lua_Number index)
{
    // The entry's room first: nothing is held while a push may raise.
    void* box = lua::NewWeakBox(state);
    std::shared_ptr<void> strong;
    std::shared_ptr<void> entry;
    Element* element = nullptr;
    const lua::ClassInfo* info = nullptr;
    if (const auto* owner = OwnerOf<Adaptor>(state, strong))
    {
        // An index in range is cut to a whole number: with three entries, 2.7 reads slot 1 and 3.5
        // reads slot 2, the last.
        const auto& list = Adaptor::List(*owner);
        // NaN, fractions below 1 and numbers beyond the list address nothing; an empty slot reads nil.
        if (index >= 1.0 && index < static_cast<lua_Number>(list.size()) + 1.0)
            element = list[static_cast<std::size_t>(index) - 1];
        if (element != nullptr)
        {
            std::shared_ptr<Element> typed = element->weak_from_this().lock();
            // An entry that no shared owner holds turns null here and is then handled like an
            // empty slot.
            element = typed.get();
            entry = std::move(typed);
            if (element != nullptr)
                info = lua::FindDynamicClass(state, typeid(*element));
        }
    }
    lua::FillWeakBox(state, box, entry, element, info != nullptr ? *info : lua::ClassOf<Element>());
    lua::ReleaseStrong(entry);
    lua::ReleaseStrong(strong);
}

template <typename Adaptor> int Length(lua_State* state)
{
    // The size is copied out of the inner block, so the reference is gone by the time
    // lua_pushnumber runs. It stays 0 when no owner is reached.
    std::size_t size = 0;
    {
        std::shared_ptr<void> strong;
        if (const auto* owner = OwnerOf<Adaptor>(state, strong))
            size = Adaptor::List(*owner).size();
        lua::ReleaseStrong(strong);
    }
    lua_pushnumber(state, static_cast<lua_Number>(size));
    return 1;
}

// One step of a walk that keeps no state of its own: argument 2 is the previous position, and the
// results are the next position and its entry. A key that is not a number starts the walk at 1,
// and returning nothing ends it.
template <typename Adaptor> int Next(lua_State* state)
{
    const lua_Number key = lua_type(state, 2) == LUA_TNUMBER ? lua_tonumber(state, 2) : 0.0;
    std::size_t size = 0;
    {
        std::shared_ptr<void> strong;
        if (const auto* owner = OwnerOf<Adaptor>(state, strong))
            size = Adaptor::List(*owner).size();
        lua::ReleaseStrong(strong);
    }
    // The key is cut to a whole number before the step, and NaN counts as 0: 2.7 gives 3, nil
    // gives 1, and -5 gives -4, which the next test treats as the end.
    const lua_Number next = (key == key ? static_cast<lua_Number>(static_cast<long long>(key)) : 0.0) + 1.0;
    if (!(next >= 1.0) || next > static_cast<lua_Number>(size))
        return 0;
    lua_pushnumber(state, next);
    // PushEntry locks the owner again, so an entry that vanished since the size was read comes
    // back nil. The position before it is still a number, so an empty slot does not stop a generic
    // for loop, which ends on a nil first value.
    PushEntry<Adaptor>(state, next);
    return 2;
}

template <typename Adaptor> int Index(lua_State* state)
{
    // The type is tested without conversion, so the string "1" is treated as a name and raises,
    // although lua_tonumber would accept it.
    const int keyType = lua_type(state, 2);
    if (keyType == LUA_TNUMBER)
    {
        PushEntry<Adaptor>(state, lua_tonumber(state, 2));
        return 1;
    }
    if (keyType == LUA_TSTRING)
    {
        const char* key = lua_tostring(state, 2);
        if (std::strcmp(key, "__len") == 0)
            lua_pushcfunction(state, &Length<Adaptor>);
        else if (std::strcmp(key, "__pairs") == 0 || std::strcmp(key, "__ipairs") == 0)
            lua_pushcfunction(state, &Next<Adaptor>);
        else if (std::strcmp(key, "__index") == 0)
            lua_pushcfunction(state, &Index<Adaptor>);
        else
            return luaL_error(state, "No matching overload found, candidates:\nElement __index(%s const*,number)",
                              Adaptor::kClass);
        return 1;
    }
    return luaL_error(state, "No matching overload found, candidates:\nElement __index(%s const*,number)",
                      Adaptor::kClass);
}

/** The property: a new collection of the element, or the error for one that keeps no such list. */
template <typename Adaptor> int Collection(lua_State* state)
{
    void* box = lua::NewWeakBox(state);
    bool fits = false;
    {
        std::shared_ptr<void> strong;
        void* root = nullptr;
        if (lua::IsObjectOf(state, 1, lua::ClassOf<Element>()))
            strong = lua::LockWeakValue(state, 1, root);
        auto* element = static_cast<Element*>(root);
        // A type test per property read, never per voice; the interfaces by a cross-cast.
        auto* owner = element != nullptr ? dynamic_cast<typename Adaptor::Owner*>(element) : nullptr;
        fits = owner != nullptr;
        // The box shares the element's ownership but points at its owner part, which OwnerOf reads
        // back later. Without a fit both are null.
        lua::FillWeakBox(state, box, fits ? strong : nullptr, owner, lua::ClassOf<detail::ArrayProxy<Adaptor>>());
        lua::ReleaseStrong(strong);
    }
    // A first argument that is no element ends here too, since `owner` then stays null. The error
    // waits until the block has closed and no reference is held.
    if (!fits)
        return luaL_error(state, "%s", Adaptor::kMissing);
    return 1;
}

template <typename Adaptor> void RegisterProxy(lua_State* state)
{
    lua::ClassRegistration proxy(state, lua::ClassOf<detail::ArrayProxy<Adaptor>>(), Adaptor::kClass);
    // `__pairs` and `__ipairs` share Next, so both visit the positions up to the size and neither
    // stops at an empty slot.
    proxy.RawFunction("__len", &Length<Adaptor>)
        .RawFunction("__index", &Index<Adaptor>)
        .RawFunction("__pairs", &Next<Adaptor>)
        .RawFunction("__ipairs", &Next<Adaptor>)
        .Global(Adaptor::kClass);
}
} // namespace

void RegisterCollectionClasses(lua_State* state)
{
    RegisterProxy<detail::InsertsAdaptor>(state);
    RegisterProxy<detail::AuxsAdaptor>(state);
    RegisterProxy<detail::EventProcessorsAdaptor>(state);
    RegisterProxy<detail::BasicSynthElementAdaptor>(state);
    RegisterProxy<detail::SendsAdaptor>(state);
    RegisterProxy<detail::LayersAdaptor>(state);
    RegisterProxy<detail::KeygroupsAdaptor>(state);
    RegisterProxy<detail::OscillatorsAdaptor>(state);
    RegisterProxy<detail::ConnectionsAdaptor>(state);
    RegisterProxy<detail::ModulationsAdaptor>(state);
}

namespace
{
// The comma fold makes one RawProperty call per adaptor, in the order given.
template <typename... Adaptors> void AddProperties(lua::ClassRegistration& element)
{
    (element.RawProperty<nullptr>(Adaptors::kProperty, &Collection<Adaptors>), ...);
}
} // namespace

void AddCollectionMembers(lua::ClassRegistration& element)
{
    using namespace detail;
    AddProperties<ModulationsAdaptor, EventProcessorsAdaptor, AuxsAdaptor, InsertsAdaptor, BasicSynthElementAdaptor,
                  SendsAdaptor, LayersAdaptor, KeygroupsAdaptor, OscillatorsAdaptor, ConnectionsAdaptor>(element);
}
} // namespace vyr
