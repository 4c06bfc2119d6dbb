#pragma once

#include "Vyr/Engine/Runtime/ProcessingElement.h"

namespace vyr
{
/*  The place in the tree of the unit that records to disk. Recording is not built yet: it leaves the audio of
    its bus as it is, and saves and loads its common parameters.

    Threads: as every processing element. */
class SamplingUnit : public ProcessingElement
{
  public:
    /** Nothing of its own yet: the processing element's parameters. Threads: start-up. */
    static void RegisterParameters();

    /** The factory passes a null name; documents name it when they load it. */
    explicit SamplingUnit(const String& elementName);
    ~SamplingUnit() override;

    /** Passes the audio through unchanged, whole blocks at a time. */
    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override;
};
} // namespace vyr
