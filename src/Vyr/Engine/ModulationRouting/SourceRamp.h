#pragma once

// A voice's source state whose step runs on as a ramp (an envelope between its points): the ramp and its
// step's counts in a record of their own, so that a reader drawing lines from it
// (ElementParamEnvelopeLines.h) moves it on itself while the hold stamp stands, by the source's own
// arithmetic, instead of asking the source every block (ControlSignalSource::DescribesRamp, RendersRampOn).

#include "Vyr/Utils/CurveSegment.h"

#include <cmath>
#include <cstdint>

namespace vyr
{
/** The run of a step a source state holds as a ramp: what RendersRampOn reads and moves. A state class with
    one derives from it beside ControlSignalSourceState and tells its source where it lies (SetRampPlace). */
struct SourceRampStep
{
    /** Gain of the current start; scales every level and bounds the ramp's values. */
    float velocityGain = 0.0f;
    /** The current step's ramp, one value per 32 samples. */
    CurveSegment curve;
    /** Samples left in the current step; 0 or below once it has ended (below 0: the overshoot past it). */
    double remaining = 0.0;
    /** Samples played in the current step, overshoot carried from the previous step included. */
    double elapsed = 0.0;
};

namespace detail
{
/** Into -gain..gain for a bipolar source, 0..gain otherwise; NaN to the low bound. Inlined: a ramp's block
    ends with it, where a call cost twice what it does. */
[[gnu::always_inline]] inline float ClampToGain(double value, float gain, bool bipolar) noexcept
{
    // std::max(gain, 0) and std::clamp(value, low, high), spelt out by value: the same comparisons in the
    // same order (so the same answers for signed zeros and a NaN gain), where the references they return
    // kept the values in memory.
    const auto g = static_cast<double>(gain);
    const double high = g < 0.0 ? 0.0 : g;
    const double low = bipolar ? -high : 0.0;
    if (std::isnan(value)) [[unlikely]]
        return static_cast<float>(low);
    const double raised = value < low ? low : value;
    return static_cast<float>(high < raised ? high : raised);
}
} // namespace detail
} // namespace vyr
