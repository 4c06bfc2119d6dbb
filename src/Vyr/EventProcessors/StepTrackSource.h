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

    /** Without a revision the player reads the steps around its current one at every span. */
    static constexpr std::uint64_t kNoRevision = 0;
    /** A count that changes whenever the track's steps, or anything else a player's step window depends on,
        may have changed (never kNoRevision when kept): the player keeps its window while it stays. */
    virtual std::uint64_t GetStepRevision(std::uint32_t) const noexcept { return kNoRevision; }

  protected:
    ~StepTrackSource() = default;
};
} // namespace vyr::stepseq
