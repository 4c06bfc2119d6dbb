/*
 * Stores parameter descriptions by id behind one shared mutex. Adding takes the next id from a
 * counter, records the tag and name in a common table and puts the copy in the map for its value
 * type; a generic name goes in the common table alone. Type and entry lookups read that table,
 * while description lookups search the typed maps. The mutex is not recursive, so functions ending
 * in Locked leave the locking to their caller.
 */
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <mutex>

namespace vyr
{
ParameterRegistry& ParameterRegistry::Instance()
{
    // Initialisation of a local static is thread-safe, so threads racing on the first call get the
    // same registry.
    static ParameterRegistry registry;
    return registry;
}

// These specialisations must stand before the Add functions instantiate AddLocked. MapOf has no
// general body, so a new value type needs its own map and specialisation, and a line in Remove and
// FindBaseLocked.
template <>
ParameterRegistry::DescriptionMap<float>& ParameterRegistry::MapOf<float>()
{
    return floats_;
}
template <>
ParameterRegistry::DescriptionMap<int32_t>& ParameterRegistry::MapOf<int32_t>()
{
    return ints_;
}
template <>
ParameterRegistry::DescriptionMap<bool>& ParameterRegistry::MapOf<bool>()
{
    return bools_;
}
template <>
ParameterRegistry::DescriptionMap<String>& ParameterRegistry::MapOf<String>()
{
    return strings_;
}

template <typename T>
ParameterId ParameterRegistry::AddLocked(const ParameterDescription<T>& description)
{
    const ParameterId id = ++lastId_;
    types_.emplace(id, ParameterRegistryEntry{ParameterTypeOf<T>(), description.name});
    auto [stored, inserted] = MapOf<T>().emplace(id, description);
    (void)inserted;
    // Set while the exclusive lock is still held, so no reader can find a stored copy without its
    // id.
    stored->second.id = id;
    return id;
}

ParameterId ParameterRegistry::Add(const ParameterDescription<float>& description)
{
    std::unique_lock lock(mutex_);
    return AddLocked(description);
}

ParameterId ParameterRegistry::Add(const ParameterDescription<int32_t>& description)
{
    std::unique_lock lock(mutex_);
    return AddLocked(description);
}

ParameterId ParameterRegistry::Add(const ParameterDescription<bool>& description)
{
    std::unique_lock lock(mutex_);
    return AddLocked(description);
}

ParameterId ParameterRegistry::Add(const ParameterDescription<String>& description)
{
    std::unique_lock lock(mutex_);
    return AddLocked(description);
}

ParameterId ParameterRegistry::Register(ParameterDescription<float>& description)
{
    // The flag goes in before Add copies the description, so the stored copy carries it too.
    description.SetFlag(ParameterFlag::registered, true);
    return Add(description);
}

ParameterId ParameterRegistry::Register(ParameterDescription<int32_t>& description)
{
    description.SetFlag(ParameterFlag::registered, true);
    return Add(description);
}

ParameterId ParameterRegistry::Register(ParameterDescription<bool>& description)
{
    description.SetFlag(ParameterFlag::registered, true);
    return Add(description);
}

ParameterId ParameterRegistry::AddGeneric(const String& name)
{
    std::unique_lock lock(mutex_);
    const ParameterId id = ++lastId_;
    // No typed map gets an entry: Contains and GetType know this id, but FindFloat and its
    // siblings return null for it.
    types_.emplace(id, ParameterRegistryEntry{ParameterType::Generic, name});
    return id;
}

ParameterId ParameterRegistry::AddGenerics(const std::vector<String>& names)
{
    // One lock around the whole loop keeps the ids consecutive: with lastId_ at 7, three names
    // take 8, 9 and 10, and the call returns 8.
    std::unique_lock lock(mutex_);
    ParameterId first = 0;
    for (const String& name : names)
    {
        const ParameterId id = ++lastId_;
        types_.emplace(id, ParameterRegistryEntry{ParameterType::Generic, name});
        if (first == 0)
            first = id;
    }
    return first;
}

void ParameterRegistry::Remove(ParameterId id)
{
    std::unique_lock lock(mutex_);
    // An id is in at most one typed map, so erasing from all four saves looking up its type, and
    // the erases that find nothing have no effect.
    types_.erase(id);
    floats_.erase(id);
    ints_.erase(id);
    bools_.erase(id);
    strings_.erase(id);
}

bool ParameterRegistry::Contains(ParameterId id) const
{
    std::shared_lock lock(mutex_);
    return types_.count(id) != 0;
}

ParameterType ParameterRegistry::GetType(ParameterId id) const
{
    std::shared_lock lock(mutex_);
    const auto found = types_.find(id);
    return found != types_.end() ? found->second.type : ParameterType::NotRegistered;
}

bool ParameterRegistry::TryGetType(ParameterId id, ParameterType& type) const
{
    std::shared_lock lock(mutex_, std::try_to_lock);
    // This leaves type untouched, whereas an unknown id returns true with NotRegistered, so
    // callers must test the result first.
    if (!lock.owns_lock())
        return false;
    const auto found = types_.find(id);
    type = found != types_.end() ? found->second.type : ParameterType::NotRegistered;
    return true;
}

std::optional<ParameterRegistryEntry> ParameterRegistry::FindEntry(ParameterId id) const
{
    std::shared_lock lock(mutex_);
    const auto found = types_.find(id);
    if (found == types_.end())
        return std::nullopt;
    // Copied under the lock, so the caller's entry survives a later Remove.
    return found->second;
}

namespace
{
template <typename Map>
auto FindIn(const Map& map, ParameterId id) -> const typename Map::mapped_type*
{
    const auto found = map.find(id);
    return found != map.end() ? &found->second : nullptr;
}
} // namespace

const ParameterDescription<float>* ParameterRegistry::FindFloat(ParameterId id) const
{
    // The lock covers the search only; the caller must see to it that the id is not removed while
    // the pointer is in use.
    std::shared_lock lock(mutex_);
    return FindIn(floats_, id);
}

const ParameterDescription<int32_t>* ParameterRegistry::FindInt(ParameterId id) const
{
    std::shared_lock lock(mutex_);
    return FindIn(ints_, id);
}

const ParameterDescription<bool>* ParameterRegistry::FindBool(ParameterId id) const
{
    std::shared_lock lock(mutex_);
    return FindIn(bools_, id);
}

const ParameterDescription<String>* ParameterRegistry::FindString(ParameterId id) const
{
    std::shared_lock lock(mutex_);
    return FindIn(strings_, id);
}

// The caller holds the mutex, shared to read the result or exclusive to change it. The search
// order does not affect the result, since no id is in two maps.
ParameterDescriptionBase* ParameterRegistry::FindBaseLocked(ParameterId id)
{
    if (const auto found = floats_.find(id); found != floats_.end())
        return &found->second;
    if (const auto found = ints_.find(id); found != ints_.end())
        return &found->second;
    if (const auto found = bools_.find(id); found != bools_.end())
        return &found->second;
    if (const auto found = strings_.find(id); found != strings_.end())
        return &found->second;
    return nullptr;
}

ParameterDescriptionBase ParameterRegistry::GetDescription(ParameterId id) const
{
    std::shared_lock lock(mutex_);
    // The cast is needed because FindBaseLocked returns a writable pointer for SetDisplayName;
    // here it is only read, which the shared lock allows.
    const ParameterDescriptionBase* stored = const_cast<ParameterRegistry*>(this)->FindBaseLocked(id);
    return stored != nullptr ? ParameterDescriptionBase(*stored) : ParameterDescriptionBase();
}

String ParameterRegistry::GetDisplayName(ParameterId id) const
{
    std::shared_lock lock(mutex_);
    const ParameterDescriptionBase* stored = const_cast<ParameterRegistry*>(this)->FindBaseLocked(id);
    return stored != nullptr ? stored->displayName : String();
}

void ParameterRegistry::SetDisplayName(ParameterId id, const String& displayName)
{
    std::unique_lock lock(mutex_);
    // Only the description changes: the name in types_, which FindEntry returns, stays as
    // registered.
    if (ParameterDescriptionBase* stored = FindBaseLocked(id))
        stored->displayName = displayName;
}
} // namespace vyr
