#pragma once

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"

#include <cstdint>

namespace vyr::stepseq
{
class StepLookup;

/*  A source through which step-sequencer steps shape the notes they play: a voice started by a sequencer's
    note-on outputs one attribute of the step and fill that played it (velocity, pan, pitch...), scaled into
    the source's range; any other voice outputs the attribute's default. The attribute is the second word of
    the element's name ("Seq Velocity"), read at load; the sequencer is the element "../StepSequencer".
    Threads: rendering on the audio thread; loading on the message thread or a loader. */
class StepSequencerEnvelope : public ControlSignalSource
{
  public:
    /** Unipolar, per voice, following State until loaded. Threads: not the audio thread. */
    explicit StepSequencerEnvelope(const String& elementName = String());
    ~StepSequencerEnvelope() override;

    std::int32_t GetAttribute() const noexcept { return attribute; }
    const StepLookup* GetSequencer() const noexcept { return sequencer; }

    /** The processing element's load, then the attribute of the name's second word and its polarity. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;
    /** The base's, then the sequencer looked up at "../StepSequencer". */
    void PostLoad() override;
    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;

    /** The value for a voice started by `event`. */
    float ValueFor(const Event& event) const noexcept;

  private:
    const StepLookup* sequencer = nullptr;
    std::int32_t attribute = 0;
};
} // namespace vyr::stepseq
