#pragma once

// A voice's source state whose step runs on as a ramp (an envelope between its points): where the ramp and
// its step's counts are, so that a reader drawing lines from it (ElementParamEnvelopeLines.h) moves it on
// itself while the hold stamp stands, by the source's own arithmetic, instead of asking the source every
// block (ControlSignalSource::DescribesRamp, RendersRampOn).

#include "Vyr/Utils/CurveSegment.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace vyr
{
/** Pointers into one source state, valid while it lives; the bound of its values. */
struct SourceRamp
{
    CurveSegment* curve = nullptr;
    /** The step's samples left and played, moved with the ramp. */
    double* stepRemaining = nullptr;
    double* stepElapsed = nullptr;
    /** Set while the source reports the position of its shown state (the one ControlSignalSource displays);
        null for a source that reports none. A shown state's block is the source's own. */
    const std::atomic<bool>* showsPosition = nullptr;
    /** The bounds of its values (detail::GainBounds), each a float's value. */
    float low = 0.0f;
    float high = 0.0f;
};

namespace detail
{
/** Values into low..high; NaN to the low bound. */
inline float ClampToBounds(double value, double low, double high) noexcept
{
    if (std::isnan(value))
        return static_cast<float>(low);
    return static_cast<float>(std::clamp(value, low, high));
}

/** -gain..gain for a bipolar source, 0..gain otherwise (a negative gain bounds to 0). */
inline void GainBounds(float gain, bool bipolar, float& low, float& high) noexcept
{
    high = std::max(gain, 0.0f);
    low = bipolar ? -high : 0.0f;
}

inline float ClampToGain(double value, float gain, bool bipolar) noexcept
{
    float low = 0.0f;
    float high = 0.0f;
    GainBounds(gain, bipolar, low, high);
    return ClampToBounds(value, low, high);
}

/** The step's counts moved on by the frames, as the source's render moves them with the ramp. */
inline void CountRampFrames(const SourceRamp& ramp, std::uint32_t frames) noexcept
{
    *ramp.stepRemaining -= frames;
    *ramp.stepElapsed += frames;
}
} // namespace detail
} // namespace vyr
