/*
 * Maps sequenceable holders to an index each and stores the map as XML together with a name and a
 * note. Loading cannot name the holders yet, so each index waits under its source path until
 * ResolvePending is called with a holder for that path. Setting and removing emit
 * SequenceableChanged, while loading and resolving are silent. The map keeps bare pointers that
 * Save follows, so a holder has to be removed before it is destroyed.
 */
#include "Vyr/EventProcessors/Scene.h"

#include "Vyr/EventProcessors/SequenceableHolder.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

namespace vyr
{
bool Scene::SetSequenceableId(SequenceableHolder* holder, std::int32_t index)
{
    const auto found = sequenceables.find(holder);
    if (found != sequenceables.end() && found->second == index)
        return false;
    sequenceables[holder] = index;
    // Sent after the map is updated, so listeners read the new index.
    SequenceableChanged.Emit(holder);
    return true;
}

void Scene::RemoveSequenceable(SequenceableHolder* holder)
{
    const auto found = sequenceables.find(holder);
    if (found == sequenceables.end())
        return;
    // Sent before the erase, so listeners can still look up the old index.
    SequenceableChanged.Emit(holder);
    sequenceables.erase(holder);
}

bool Scene::ResolvePending(SequenceableHolder* holder, const String& path)
{
    const auto found = pendingSources.find(path);
    if (found == pendingSources.end())
        return false;
    // The waiting entry is not removed here, so another holder with the same path gets the same
    // index.
    sequenceables[holder] = found->second;
    return true;
}

std::optional<std::int32_t> Scene::GetSequenceableId(const SequenceableHolder* holder) const noexcept
{
    const auto found = sequenceables.find(const_cast<SequenceableHolder*>(holder));
    if (found == sequenceables.end())
        return std::nullopt;
    return found->second;
}

void Scene::Save(tinyxml2::XMLElement& node) const
{
    node.SetAttribute("name", name.IsNull() ? "" : name.CStr());
    node.SetAttribute("note", note);
    for (const auto& [holder, index] : sequenceables)
    {
        tinyxml2::XMLElement* entry = node.InsertNewChildElement("Sequenceable");
        const String path = holder->GetSequenceablePath();
        entry->SetAttribute("Source", path.IsNull() ? "" : path.CStr());
        entry->SetAttribute("id", index);
    }
}

void Scene::Load(const tinyxml2::XMLElement& node)
{
    note = XmlGetInt(&node, "note", 0);
    const char* text = node.Attribute("name");
    name = text != nullptr ? String(text) : String();
    sequenceables.clear();
    pendingSources.clear();
    for (const tinyxml2::XMLElement* entry = node.FirstChildElement("Sequenceable"); entry != nullptr;
         entry = entry->NextSiblingElement("Sequenceable"))
    {
        const char* source = entry->Attribute("Source");
        // If a source occurs twice, the last index wins.
        pendingSources[String(source != nullptr ? source : "")] = XmlGetInt(entry, "id", 0);
    }
}
} // namespace vyr
