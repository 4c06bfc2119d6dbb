#pragma once

#include "Vyr/StepSequencer/StepLookup.h"

#include <cstdint>

namespace vyr::stepseq
{
/** What a track player needs of the sequencer that owns it besides the sequencer base: the tracks of the
    current pattern. The step sequencer implements it. Threads: the audio thread. */
class StepTrackSource : public StepLookup
{
  public:
    /** The loop length of the track in the current pattern, at least 1; 16 without a current pattern. */
    virtual std::uint32_t GetTrackNumSteps(std::uint32_t track) const noexcept = 0;
    virtual std::uint32_t GetMaxNumSteps() const noexcept = 0;
    virtual bool HasCurrentPattern() const noexcept = 0;
    /** Copies the step into the current pattern (nothing without one, or outside the track). */
    virtual void WriteStep(std::uint32_t track, std::uint32_t index, const Step& step) noexcept = 0;

  protected:
    ~StepTrackSource() = default;
};
} // namespace vyr::stepseq
