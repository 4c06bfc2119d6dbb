#pragma once

#include "Vyr/Engine/Parts/PartsContainer.h"

namespace vyr
{
/*  The synth: the multi below the engine, named "vyr", holding the parts (and parts groups) in order, the
    exclusive groups at which its parts choke each other, and the child alias "Selected Part" naming the part
    the user works on ("/vyr/Selected Part/Program").

    The alias is kept pointing at a part: the first part added names itself when no part is selected, a
    selected part that is removed hands the selection to its neighbour (the next one, else the one before),
    and a loaded multi whose selection names no part selects its first part.

    Inside an engine the engine prepares it and hands it its main output.

    Threads: tree, parts and XML on the message thread (or under GetLock, the engine's lock, while the engine
    renders); rendering and events on the audio thread. */
class Synth : public PartsContainer
{
  public:
    /** The synth's element name in every engine tree. */
    static constexpr const char* kElementName = "vyr";
    static constexpr const char* kSelectedPartAlias = "Selected Part";

    /** Its common parameters, once per process. Threads: start-up. */
    static void RegisterParameters();

    /** Named "vyr"; gain, pan, pan law, display name and output name. Threads: message thread. */
    Synth();
    ~Synth() override;

    /** Points "Selected Part" at the part (one of this synth's parts; any other is ignored). */
    void SelectPart(const BasicSynthElement& part);
    /** The part "Selected Part" names; null when it names none. */
    BasicSynthElement* GetSelectedPart();

    /** Its own tuning: the top of every total tuning. */
    float GetTotalTuning() const override;

    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;

  protected:
    void PartInsertedHere(BasicSynthElement& part) override;
    void PartLeaving(BasicSynthElement& part, std::size_t index) override;
};
} // namespace vyr
