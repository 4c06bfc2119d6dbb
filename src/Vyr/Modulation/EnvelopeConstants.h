#pragma once

#include <algorithm>
#include <cmath>

namespace vyr::envelope
{
// Conversions and limits shared by the multi-point envelope's element and its run.

/** Seconds per beat times the tempo: the single-precision number just below 60, with which stored
    beat times were always converted, so that documents convert back to the same values. */
inline constexpr float kSecondsPerBeatMinute = 59.999996f;
/** Its reverse, 1/60 in single precision. */
inline constexpr float kBeatMinutesPerSecond = 0.016666668f;
/** Speed's range: values outside it (from modulation or scripts) are clamped where lengths are formed. */
inline constexpr float kMinSpeed = 0.1f;
inline constexpr float kMaxSpeed = 10.0f;

/** The speed step lengths are formed with: clamped to its range, 1 for NaN. */
inline float UsedSpeed(float speed) noexcept
{
    return std::isnan(speed) ? 1.0f : std::clamp(speed, kMinSpeed, kMaxSpeed);
}
} // namespace vyr::envelope
