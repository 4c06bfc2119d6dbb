#pragma once

#include <cstdint>

namespace vyr::stepseq
{
class Step;

/** How the step-sequencer modulation source reads the steps that started its voices: the step sequencer
    implements it. Threads: the audio thread. */
class StepLookup
{
  public:
    /** The step of the track in the current pattern; null without a current pattern, or for a track or
        step that does not exist. */
    virtual const Step* GetStep(std::int32_t track, std::int32_t step) const noexcept = 0;

  protected:
    ~StepLookup() = default;
};
} // namespace vyr::stepseq
