#pragma once

// Numbers the grain engines and the granular oscillators share.

#include <cmath>

namespace vyr::grain
{
/** ln(2) / 1200: cents to the natural log of a ratio, and back. */
inline constexpr double kCentsToLog = 0.000577622650467;
inline constexpr double kLogToCents = 1731.23404906676;
/** ln(10) / 20: decibels to the natural log of a gain. */
inline constexpr double kDecibelsToLog = 0.11512925465;
inline constexpr double kTwoTo31 = 2147483648.0;
inline constexpr double kTwoTo32 = 4294967296.0;
/** Beyond this a position means nothing for any sample: grains there read silence. */
inline constexpr double kFarPosition = 4.0e12;
/** The oscillators' transposition limit: a ratio of 16 (+-48 semitones). */
inline constexpr double kMaxRatio = 16.0;
inline constexpr float kMaxSemitones = 48.0f;

/** The range a parameter's value is used in, whatever a document or a modulation carries. */
struct ValueLimits
{
    float low;
    float high;
};

/** 12 log2(ratio); 0 where that is no number (a sample or an element without a rate). */
inline double SemitonesOf(double ratio) noexcept
{
    const double value = 12.0 * std::log2(ratio);
    return std::isfinite(value) ? value : 0.0;
}
} // namespace vyr::grain
