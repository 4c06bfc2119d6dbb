#pragma once

#include "Vyr/StepSequencer/Step.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
class String;
}

namespace vyr::stepseq
{
/*  One drum track of a pattern: a row of steps, of which the first CurrentNumSteps play (the track's own
    loop length, so tracks of one pattern can run at different lengths).

    The number of steps is fixed at construction: the step sequencer makes every track as long as its
    maxNumSteps, and its players index per-step tables by step index, so reading a document never makes a
    track longer. Copies are deep.

    Threads: no locks; which thread may change a track is the step sequencer's business. */
class Track
{
  public:
    explicit Track(std::uint32_t count);
    Track(const Track& other);
    Track& operator=(const Track& other);

    /** Every step becomes the default step; the loop length stays. */
    void Reset() noexcept;
    std::uint32_t GetNumSteps() const noexcept { return static_cast<std::uint32_t>(steps.size()); }
    /** 1 to GetNumSteps (0 only for a track without steps). */
    std::uint32_t GetCurrentNumSteps() const noexcept { return currentNumSteps; }
    /** Limited to 1..GetNumSteps. */
    void SetCurrentNumSteps(std::uint32_t count) noexcept;
    /** The caller passes an index below GetNumSteps. */
    const std::shared_ptr<Step>& GetStep(std::uint32_t index) const noexcept { return steps[index]; }
    /** The step at the index taken cyclically over the loop length: -1 is the last step that plays. */
    const std::shared_ptr<Step>& GetStepWrapped(std::int64_t index) const noexcept;
    /** True when every step, played or not, is the default step. */
    bool IsEmpty() const noexcept;

    /** Appends a "Track" element with its loop length and every step that is not the default. */
    void SaveXml(tinyxml2::XMLNode& parent) const;
    /** Reads a "Track" element. A "Step" whose "id" is negative or not below GetNumSteps is skipped; the
        result is then false and problem, when given, says which. Everything else is read. */
    bool LoadXml(const tinyxml2::XMLElement& element, String* problem = nullptr);

  private:
    std::vector<std::shared_ptr<Step>> steps;
    std::uint32_t currentNumSteps = 0;
};
} // namespace vyr::stepseq
