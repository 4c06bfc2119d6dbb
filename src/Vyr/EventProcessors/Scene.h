#pragma once

#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"

#include <cstdint>
#include <map>
#include <optional>

namespace tinyxml2
{
class XMLElement;
class XMLNode;
} // namespace tinyxml2

namespace vyr
{
class SequenceableHolder;

/*  A scene of the song manager: its trigger note, its name and, for each registered sequencer, the pattern
    or phrase it plays in the scene. The indices a document gives are kept by element path until the
    sequencer of that path registers (and are not written back).

    Threads: changed on the thread that loads or edits the tree while it does not render (or under its
    lock); read by the audio thread. */
class Scene
{
  public:
    /** False when the holder already has this index; else sets it and emits SequenceableChanged. */
    bool SetSequenceableId(SequenceableHolder* holder, std::int32_t index);
    /** Emits SequenceableChanged when the holder has an entry, then erases it. */
    void RemoveSequenceable(SequenceableHolder* holder);
    /** Sets the entry from the saved index of the holder's path when there is one, without a signal. */
    bool ResolvePending(SequenceableHolder* holder, const String& path);
    std::optional<std::int32_t> GetSequenceableId(const SequenceableHolder* holder) const noexcept;
    const std::map<SequenceableHolder*, std::int32_t>& GetSequenceables() const noexcept { return sequenceables; }

    std::int32_t GetNote() const noexcept { return note; }
    void SetNote(std::int32_t value) noexcept { note = value; }
    const String& GetName() const noexcept { return name; }
    void SetName(const String& text) { name = text; }

    /** "name", "note", then a "Sequenceable" ("Source", "id") per entry, on the scene's node. */
    void Save(tinyxml2::XMLElement& node) const;
    /** "note" (0 when absent), "name" (none when absent), and the "Sequenceable" children as pending
        sources (a repeated source keeps its last id); the entries go. */
    void Load(const tinyxml2::XMLElement& node);

    SignalN<dummy_mutex, SequenceableHolder*> SequenceableChanged;

  private:
    std::int32_t note = 0;
    String name;
    std::map<SequenceableHolder*, std::int32_t> sequenceables;
    std::map<String, std::int32_t> pendingSources;
};
} // namespace vyr
