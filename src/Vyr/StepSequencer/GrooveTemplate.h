#pragma once

#include "Vyr/Utils/String.h"

#include <cstdint>
#include <vector>

namespace tinyxml2
{
class XMLElement;
class XMLNode;
} // namespace tinyxml2

namespace vyr
{
/*  A looped table of per-step (time shift, velocity shift) pairs, `resolution` steps per whole note, read at
    beat positions with linear interpolation (the last step interpolates towards the first). Time shifts are
    fractions of one template step, positive = later. Shared by the arpeggiator's swing and the groove
   element.

    Threads: a plain value; the lookups allocate nothing and may run on the audio thread. */
class GrooveTemplate
{
  public:
    struct GrooveStep
    {
        double timeShift = 0.0;
        double velocityShift = 0.0;
    };

    /** Loaded step counts above this are cut: a document must not size an allocation at will. */
    static constexpr std::uint32_t kMaxSteps = 4096;
    static constexpr double kDefaultResolution = 16.0;

    /** count steps of (0, 0). */
    explicit GrooveTemplate(std::uint32_t count = 16, double resolution = kDefaultResolution);

    /** Appends "GrooveTemplate" with "numSteps", "resolution" and one "Step" per step. */
    void Save(tinyxml2::XMLNode& node) const;
    /** Reads the node's first "GrooveTemplate" child: "numSteps" sizes the table (0 when missing or not an
        integer), "resolution" (16 when missing, not a number, or not above 0), then each "Step" child sets
        the step of its position, growing the table when needed. Counts beyond kMaxSteps and negative counts
        are cut; they leave a text in `problem` and answer false (whatever could be read stays loaded). A node
        without the child keeps the current template. Threads: not the audio thread. */
    bool Load(const tinyxml2::XMLElement& node, String* problem = nullptr);

    /** An index at or past the count is taken modulo the count; nothing on an empty table. */
    void SetTimeShift(std::uint32_t index, double value) noexcept;

    /** Interpolated time shift x units / resolution: the shift in steps of a grid of `units` steps per whole
        note. 0 on an empty table. */
    double GetTimeShift(double beats, double units) const noexcept;
    /** Interpolated velocity shift; 0 on an empty table. */
    double GetVelocityShift(double beats) const noexcept;
    /** beats + depth x 4 x interpolated time shift / resolution. */
    double GetShiftedPosition(double beats, double depth) const noexcept;

    std::size_t GetNumSteps() const noexcept { return steps.size(); }
    const std::vector<GrooveStep>& GetSteps() const noexcept { return steps; }
    double GetResolution() const noexcept { return resolution; }

  private:
    template <typename Field> double Interpolate(double beats, Field field) const noexcept;

    std::vector<GrooveStep> steps;
    double resolution;
};
} // namespace vyr
