/*
 * Keeps one map of type records and one of legacy names, both filled from the engine's tables by
 * the constructor, and makes elements from them. Create checks the name, resolves it through the
 * legacy names, copies the creator out under the shared lock and runs it after the release.
 * Register, Replace and SetCreator change records under the exclusive lock; the lookups share it
 * and hand out copies, so no caller keeps a reference into the maps.
 */
#include "Vyr/Engine/Elements/ElementFactory.h"

#include "Vyr/Engine/Elements/ElementTypeTable.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

namespace vyr
{
namespace
{
// The position is the category number, so the order must stay: 3 gives "Filter", 10 gives "Effect
// Rack". A list shorter than the declared 12 would still compile and leave null pointers at its
// end.
constexpr std::array<const char*, 12> kEffectCategoryNames = {
    "Delay",   "Reverb", "Modulation", "Filter",      "Equalizer",    "Amp / Stereo", "Drive / Distortion",
    "Dynamic", "Pitch",  "Analysis",   "Effect Rack", "Miscellaneous"};

/** Names are compared as C texts, so one with a NUL inside would pass for its first part ("LFO\0x" for
    "LFO"); such a name, and an empty one, is no type name. */
bool IsTypeName(const String& name)
{
    return name.IsNotEmpty() && name.View().find('\0') == std::string_view::npos;
}
} // namespace

ElementFactory::ElementFactory()
{
    for (const ElementTypeRow& row : ElementTypeRows())
    {
        ElementTypeInfo info(String(row.typeName), String(row.displayName), ElementCreator{}, row.kind,
                             row.category, row.hidden);
        // The map's pair builds its key before its record, so the name is taken before the move
        // empties info. A repeated name keeps its first row.
        types_.emplace(info.GetTypeName(), std::move(info));
    }
    for (const ElementAliasRow& row : ElementAliasRows())
        aliases_.emplace(String(row.legacyName), String(row.typeName));
}

ElementFactory& ElementFactory::Instance()
{
    static ElementFactory factory;
    return factory;
}

bool ElementFactory::Register(const ElementTypeInfo& info)
{
    if (!IsTypeName(info.GetTypeName()))
        return false;
    std::unique_lock lock(mutex_);
    return types_.emplace(info.GetTypeName(), info).second;
}

bool ElementFactory::Replace(const ElementTypeInfo& info)
{
    std::unique_lock lock(mutex_);
    const auto found = types_.find(info.GetTypeName());
    if (found == types_.end())
        return false;
    // A record without a creator would make nothing of the type, whichever registration ran first: the
    // creator in place stays.
    ElementCreator kept = found->second.GetCreator();
    // Overwrites the creator too, hence the copy taken before it.
    found->second = info;
    if (!info.HasCreator())
        found->second.SetCreator(std::move(kept));
    return true;
}

bool ElementFactory::SetCreator(const String& typeName, ElementCreator creator)
{
    if (!creator)
        return false;
    std::unique_lock lock(mutex_);
    const auto found = types_.find(typeName);
    if (found == types_.end() || found->second.HasCreator())
        return false;
    found->second.SetCreator(std::move(creator));
    return true;
}

// The caller holds mutex_. The result refers either to the argument itself or into aliases_, so it
// must not outlive the argument.
const String& ElementFactory::ResolveLocked(const String& name) const
{
    const auto alias = aliases_.find(name);
    return alias == aliases_.end() ? name : alias->second;
}

std::shared_ptr<Element> ElementFactory::Create(const String& typeName) const
{
    if (!IsTypeName(typeName))
        return nullptr;

    ElementCreator creator;
    {
        std::shared_lock lock(mutex_);
        const auto found = types_.find(ResolveLocked(typeName));
        if (found == types_.end())
            return nullptr;
        // A copy, so that a Replace running once the lock is released cannot destroy the function
        // while it is being called.
        creator = found->second.GetCreator();
    }
    // Outside the lock: containers' creators may create their children through the factory.
    if (!creator)
        return nullptr;
    return creator(typeName);
}

// Without a category, every category of the kind passes. Records are copied under the lock; the
// sort touches only the caller's vector and so can wait until after it.
void ElementFactory::GetTypesWhere(std::vector<ElementTypeInfo>& types, ElementKind kind,
                                   std::optional<int32_t> category) const
{
    {
        std::shared_lock lock(mutex_);
        for (const auto& [name, info] : types_)
        {
            if (info.GetKind() == kind && !info.IsHidden() && (!category || info.GetCategory() == *category))
                types.push_back(info);
        }
    }
    // Stable, so that equal display names of records the caller brought keep their order.
    std::stable_sort(types.begin(), types.end(),
                     [](const ElementTypeInfo& a, const ElementTypeInfo& b)
                     { return a.GetDisplayName() < b.GetDisplayName(); });
}

void ElementFactory::GetTypes(std::vector<ElementTypeInfo>& types, ElementKind kind) const
{
    GetTypesWhere(types, kind, std::nullopt);
}

void ElementFactory::GetTypes(std::vector<ElementTypeInfo>& types, ElementKind kind, int32_t category) const
{
    GetTypesWhere(types, kind, category);
}

std::optional<ElementTypeInfo> ElementFactory::FindType(const String& typeName) const
{
    std::shared_lock lock(mutex_);
    const auto found = types_.find(typeName);
    if (found == types_.end())
        return std::nullopt;
    return found->second;
}

String ElementFactory::ResolveLegacyName(const String& name) const
{
    std::shared_lock lock(mutex_);
    return ResolveLocked(name);
}

String ElementFactory::GetCategoryName(ElementKind kind, int32_t category)
{
    // The lower bound is tested before the cast, since -1 would turn into a huge index. An effect
    // category of 12 fails the upper bound and falls through to the empty text.
    if ((kind == ElementKind::Effect || kind == ElementKind::LegacyEffect) && category >= 0 &&
        category < static_cast<int32_t>(kEffectCategoryNames.size()))
        return String(kEffectCategoryNames[static_cast<size_t>(category)]);
    if (kind == ElementKind::Oscillator && category == static_cast<int32_t>(OscillatorCategory::Sampling))
        return String("Sampling");
    if (kind == ElementKind::Oscillator && category == static_cast<int32_t>(OscillatorCategory::Synthesis))
        return String("Synthesis");
    return String("");
}
} // namespace vyr
