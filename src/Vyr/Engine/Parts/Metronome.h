#pragma once

#include "Vyr/Engine/Runtime/ProcessingElement.h"

namespace vyr
{
/*  The metronome's place in the tree. Its click is not built yet: it leaves the audio of its bus as it is,
    and saves and loads its common parameters.

    Threads: as every processing element. */
class Metronome : public ProcessingElement
{
  public:
    /** Nothing of its own yet: the processing element's parameters. Threads: start-up. */
    static void RegisterParameters();

    /** Unnamed until a document or its owner names it. */
    Metronome();
    ~Metronome() override;

    /** Passes the audio through unchanged, whole blocks at a time. */
    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override;
};
} // namespace vyr
