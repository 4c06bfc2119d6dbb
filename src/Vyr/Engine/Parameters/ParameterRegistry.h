#pragma once

#include "Vyr/Engine/Parameters/ParameterDescription.h"

#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace vyr
{
/** What the registry knows of every id: its type tag and name. */
struct ParameterRegistryEntry
{
    ParameterType type = ParameterType::NotRegistered;
    String name;
};

/** Keeps a copy of every registered parameter description and hands out ids from 1 in registration
    order; ids are never reused. The product uses one process-wide registry (Instance), filled by explicit
    registration calls in a fixed order; a test may build a fresh one.

    Thread safety: built-in descriptions are registered at start-up; afterwards script user interfaces add,
    rename and remove entries while loader threads read, so every operation takes a shared mutex (readers
    shared, writers exclusive). The audio thread never calls the registry: it reads only ids and the
    descriptions bindings already hold. A registered copy never moves, so its address stays valid until its
    id is removed. */
class ParameterRegistry
{
public:
    ParameterRegistry() = default;
    ParameterRegistry(const ParameterRegistry&) = delete;
    ParameterRegistry& operator=(const ParameterRegistry&) = delete;

    /** The process-wide registry, built on first use. Threads: any. */
    static ParameterRegistry& Instance();

    /** Stores a copy (its id set) and returns the new id; the caller's description keeps id 0.
        Threads: any but the audio thread. */
    ParameterId Add(const ParameterDescription<float>& description);
    ParameterId Add(const ParameterDescription<int32_t>& description);
    ParameterId Add(const ParameterDescription<bool>& description);
    ParameterId Add(const ParameterDescription<String>& description);

    /** Sets registered in the caller's description, then Add. */
    ParameterId Register(ParameterDescription<float>& description);
    ParameterId Register(ParameterDescription<int32_t>& description);
    ParameterId Register(ParameterDescription<bool>& description);

    /** A new id for a name without a description (tag Generic). */
    ParameterId AddGeneric(const String& name);
    /** Consecutive new ids for the names, in order, none interleaved with another thread's; the first id,
        or 0 for no names. */
    ParameterId AddGenerics(const std::vector<String>& names);

    /** Forgets the id and destroys its copy; an unknown id changes nothing. */
    void Remove(ParameterId id);

    bool Contains(ParameterId id) const;
    /** The tag; NotRegistered for an unknown id. */
    ParameterType GetType(ParameterId id) const;
    /** GetType without waiting: false, and no answer, while a writer holds the registry. For the audio
        thread, which must not wait. */
    bool TryGetType(ParameterId id, ParameterType& type) const;
    std::optional<ParameterRegistryEntry> FindEntry(ParameterId id) const;

    /** The stored description of that type, or null. Valid until the id is removed. */
    const ParameterDescription<float>* FindFloat(ParameterId id) const;
    const ParameterDescription<int32_t>* FindInt(ParameterId id) const;
    const ParameterDescription<bool>* FindBool(ParameterId id) const;
    const ParameterDescription<String>* FindString(ParameterId id) const;
    template <typename T>
    const ParameterDescription<T>* Find(ParameterId id) const;

    /** A copy of the base part of the stored description of any type; a default base (tag NotRegistered)
        for generic and unknown ids. */
    ParameterDescriptionBase GetDescription(ParameterId id) const;
    /** The stored display name; null for generic and unknown ids. */
    String GetDisplayName(ParameterId id) const;
    /** Replaces the stored display name; nothing for generic and unknown ids. Readers that hold the
        description itself (through a binding) read the name on the renaming thread only. */
    void SetDisplayName(ParameterId id, const String& displayName);

private:
    template <typename T>
    using DescriptionMap = std::unordered_map<ParameterId, ParameterDescription<T>>;

    template <typename T>
    ParameterId AddLocked(const ParameterDescription<T>& description);
    template <typename T>
    DescriptionMap<T>& MapOf();
    ParameterDescriptionBase* FindBaseLocked(ParameterId id);

    mutable std::shared_mutex mutex_;
    ParameterId lastId_ = 0;
    std::unordered_map<ParameterId, ParameterRegistryEntry> types_;
    // Node-based maps: a stored description keeps its address while others come and go.
    DescriptionMap<float> floats_;
    DescriptionMap<int32_t> ints_;
    DescriptionMap<bool> bools_;
    DescriptionMap<String> strings_;
};

template <>
inline const ParameterDescription<float>* ParameterRegistry::Find<float>(ParameterId id) const
{
    return FindFloat(id);
}
template <>
inline const ParameterDescription<int32_t>* ParameterRegistry::Find<int32_t>(ParameterId id) const
{
    return FindInt(id);
}
template <>
inline const ParameterDescription<bool>* ParameterRegistry::Find<bool>(ParameterId id) const
{
    return FindBool(id);
}
template <>
inline const ParameterDescription<String>* ParameterRegistry::Find<String>(ParameterId id) const
{
    return FindString(id);
}
} // namespace vyr
