#pragma once

// Parameter descriptions of the colour family that no element binds: the grain set, the tape colour set and
// the pulse set. They are registered with their names, ranges, defaults, units and labels, and keep their
// ids, for an element that binds them later and for the views and scripts that list them.

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/String.h"

#include <array>

namespace vyr
{
class ParameterOwner;

/** "Detune", "PositionVariation", "GrainSize", "Feedback", "FeedbackDelay", "NumStages", "Density"; added
    without the registered mark and without an owner. Once per process. Threads: start-up. */
void RegisterGrainParameters();
const std::array<ParameterId, 7>& GetGrainParameterIds() noexcept;

/** The 42 descriptions of a tape colour processor, "MagneticHardness" to "Amount", with the "Wow Depth"
    formatter on "WowMod". Once per process. Threads: start-up. */
void RegisterTapeColorParameters();
const std::array<ParameterId, 42>& GetTapeColorParameterIds() noexcept;

/** An element that binds the tape colour set implements this for the "Wow Depth" text: the time span T,
    in seconds, whose 0.3 x depth x T is the peak of its wow delay sweep. */
class TapeWowSpanSource
{
  public:
    virtual ~TapeWowSpanSource() = default;
    /** Threads: the message thread (the formatter's). */
    virtual float GetWowSpanSeconds() const = 0;
};

/** "WowMod" shown for an element: 100 x depth with 2 decimals, "%", " (≈ ", the peak deviation in cents
    (0.3 depth) 10877.66 (T WowRate) with 0 decimals, " cents)". T is 0 unless the element is a
    TapeWowSpanSource. Threads: the message thread. */
String FormatWowDepth(ParameterOwner* element, const float& depth);

/** "Mix", "InputGain", "OutputGain", "PulseFrequency", "AttackTime", "Slope". Once per process.
    Threads: start-up. */
void RegisterPulseParameters();
const std::array<ParameterId, 6>& GetPulseParameterIds() noexcept;
} // namespace vyr
