#pragma once

#include "Vyr/Engine/Synth/HandleExclusiveGroupInterface.h"
#include "Vyr/Engine/Synth/SynthSoloElement.h"
#include "Vyr/Utils/Signal.h"

#include <cstddef>
#include <vector>

namespace vyr
{
/*  What the synth and parts groups share: an ordered list of parts (parts and parts groups), the exclusive
    groups at which those parts choke each other, the MIDI sources made on first use, and the XML of the list
    ("Parts", in list order; the direct "Part" children of the older sampler's documents).

    The part list does not own its entries: they are the element's children. Changes of the list happen on
    the message thread, or under the element's lock (GetLock) while the tree renders.

    Threads: list and XML on the message thread or a lock holder; rendering on the audio thread. */
class PartsContainer : public SynthSoloElement, public HandleExclusiveGroupInterface
{
  public:
    /** After the part list changed: (container, part). */
    SignalN<dummy_mutex, PartsContainer*, BasicSynthElement*> PartInserted;
    SignalN<dummy_mutex, PartsContainer*, BasicSynthElement*> PartRemoved;

    ~PartsContainer() override;

    /** Takes ownership, inserts the part (a Part or a PartsGroup; anything else is refused and stays the
        caller's) at the index (at the end for an index past it), adopts and routes it, emits PartInserted.
        An unnamed part is named after its type and the first free number ("Part 0"). False when refused. */
    bool InsertPart(BasicSynthElement* part, std::size_t index);
    /** InsertPart at the end. */
    bool AddPart(BasicSynthElement* part);
    /** Takes the part out of the list, emits PartRemoved, then releases it; nothing for a stranger. */
    void RemovePart(BasicSynthElement* part);
    void RemoveAllParts();
    /** In order. */
    const std::vector<BasicSynthElement*>& GetParts() const noexcept { return parts; }
    std::size_t GetNumParts() const noexcept { return parts.size(); }

    /** Own sources, then MIDI sources made by name ("@MIDI CC 7"), then the parent's. */
    ControlSignalSource* FindControlSignalSource(const String& path, bool create) override;

    /** The element's node with the parts under "Parts" (in the node itself in the older format). */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** The base load, then the part list replaced by the document's; false when a part failed to load (the
        others stay). */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;

  protected:
    PartsContainer(const String& typeName, const String& elementName);

    /** Told after a part was inserted, before PartInserted. */
    virtual void PartInsertedHere(BasicSynthElement& part) { (void)part; }
    /** Told before a part at that index of the list is taken out. */
    virtual void PartLeaving(BasicSynthElement& part, std::size_t index)
    {
        (void)part;
        (void)index;
    }

  private:
    std::vector<BasicSynthElement*> parts;
};
} // namespace vyr
