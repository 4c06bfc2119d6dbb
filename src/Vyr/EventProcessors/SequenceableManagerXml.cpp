// The song and scene manager's saved form: its scenes with each sequencer's index, and the song entries.
#include "Vyr/EventProcessors/SequenceableManager.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/EventProcessors/SequencerTrack.h"
#include "Vyr/StepSequencer/SequencerXml.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

namespace vyr
{
void SequenceableManager::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    ScopedRecursiveLock hold(GetLock());
    EventProcessor::SaveState(parentNode, context);
    // Relies on the base class having just appended this element's node as the last child.
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr)
        return;
    node->SetAttribute("numScenes", static_cast<unsigned>(scenes.size()));
    tinyxml2::XMLElement* list = node->InsertNewChildElement("Scenes");
    for (const auto& scene : scenes)
        scene->Save(*list->InsertNewChildElement("Scene"));
    tinyxml2::XMLElement* song = node->InsertNewChildElement("Song");
    const Sequence& sequence = *songTrack->GetCurrentSequence();
    song->SetAttribute("length", stepseq::FormatSequencerNumber(sequence.GetLength()).c_str());
    // Song notes are saved as scene indices: with scenes on notes 60, 62 and 64, a note 62 is
    // written as sceneId 1. When two scenes share a note the lower index is written, which loads
    // back to the same note. A note that no scene has is left out.
    for (const SequenceEvent& event : sequence.GetEvents())
    {
        std::size_t index = 0;
        while (index < scenes.size() && scenes[index]->GetNote() != event.note)
            ++index;
        if (index >= scenes.size())
            continue;
        tinyxml2::XMLElement* entry = song->InsertNewChildElement("SongScene");
        entry->SetAttribute("position", stepseq::FormatSequencerNumber(event.position).c_str());
        entry->SetAttribute("length", stepseq::FormatSequencerNumber(event.length).c_str());
        entry->SetAttribute("sceneId", static_cast<unsigned>(index));
    }
}

// A null node returns after the base class has had its turn, with scenes and song as they were.
// Otherwise both are replaced, even when part of the document cannot be read.
bool SequenceableManager::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version)
{
    ScopedRecursiveLock hold(GetLock());
    bool intact = EventProcessor::LoadState(node, context, version);
    if (node == nullptr)
        return false;
    int count = 0;
    if (node->QueryIntAttribute("numScenes", &count) != tinyxml2::XML_SUCCESS)
    {
        ReportError(String("Song manager"), String("\"numScenes\" is missing or no number"));
        intact = false;
    }
    scenes.clear();
    if (const tinyxml2::XMLElement* list = node->FirstChildElement("Scenes"))
    {
        // The Scene children themselves decide how many scenes are loaded.
        for (const tinyxml2::XMLElement* child = list->FirstChildElement("Scene"); child != nullptr;
             child = child->NextSiblingElement("Scene"))
        {
            if (scenes.size() >= kMaxScenes)
            {
                ReportError(String("Song manager"), String("more scenes than %1").Arg(static_cast<unsigned>(kMaxScenes)));
                intact = false;
                break;
            }
            auto scene = std::make_shared<Scene>();
            scene->Load(*child);
            scenes.push_back(scene);
        }
    }
    // The scenes have to be loaded by now, because each entry below takes its note from one of
    // them.
    songTrack->ClearCurrentSequence();
    Sequence& song = *songTrack->GetCurrentSequence();
    if (const tinyxml2::XMLElement* list = node->FirstChildElement("Song"))
    {
        for (const tinyxml2::XMLElement* entry = list->FirstChildElement("SongScene"); entry != nullptr;
             entry = entry->NextSiblingElement("SongScene"))
        {
            const auto position = XmlGetOptionalDouble(entry, "position");
            const auto length = XmlGetOptionalDouble(entry, "length");
            const auto scene = XmlGetOptionalIndex(entry, "sceneId");
            // An entry with a missing value or a scene index outside the list is passed over
            // without a report, and the result is not changed by it: with three scenes, sceneId 3
            // is skipped.
            if (!position || !length || !scene || static_cast<std::size_t>(*scene) >= scenes.size())
                continue;
            // A full song ends the reading, as further entries would find no room either; those
            // already added stay.
            if (!song.AddEvent(SequenceEvent(scenes[static_cast<std::size_t>(*scene)]->GetNote(), *position, *length, 1.0)))
            {
                ReportError(String("Song manager"), String("more song entries than %1").Arg(static_cast<unsigned>(song.GetCapacity())));
                intact = false;
                break;
            }
        }
    }
    songTrack->SyncPlayIndex();
    // Emitted when scenes and song are both in place, with the lock still held, so listeners run
    // under it.
    ScenesLoaded.Emit();
    return intact;
}
} // namespace vyr
