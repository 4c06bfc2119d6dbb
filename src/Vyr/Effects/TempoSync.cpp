/*
 * Converts beats to and from seconds, rates and delay samples; the two conversions into divisions
 * snap to an entry of TempoDivisionBeats.
 */
#include "Vyr/Effects/TempoSync.h"

#include "Vyr/Engine/Parameters/TempoDivision.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
float TempoSync::RateToDivisionBeats(float tempo, float hertz) noexcept
{
    const float beats = (tempo * kPerMinute) / hertz;
    // Tempo and rate both 0 give NaN, which takes the first division.
    if (std::isnan(beats))
        return TempoDivisionBeats[0];
    return TempoDivisionBeats[static_cast<std::size_t>(TempoDivisionFromBeats(beats))];
}

float TempoSync::BeatsToRate(float tempo, float beats, float minimum, float maximum) noexcept
{
    const float hertz = (tempo * kPerMinute) / beats;
    // NaN fails every comparison, so it is tested by name; 0 beats at a positive tempo give
    // infinity and end at the maximum.
    if (std::isnan(hertz) || hertz < minimum)
        return minimum;
    return hertz > maximum ? maximum : hertz;
}

double TempoSync::DelaySamples(float stored, float sampleRate, std::uint64_t capacity,
                               float maxSeconds) const noexcept
{
    float seconds = stored;
    if (sync)
    {
        const float quotient = stored * kSecondsPerMinute / lastTempo;
        // A tempo of 0 makes the quotient infinite or NaN, and the longest time is used.
        seconds = std::isfinite(quotient) ? std::min(quotient, maxSeconds) : maxSeconds;
    }
    const double samples = static_cast<double>(seconds * sampleRate);
    if (!std::isfinite(samples) || samples < 0.0)
        return 0.0;
    // The test keeps the unsigned subtraction from wrapping below a capacity of 2.
    const auto longest = static_cast<double>(capacity >= 2 ? capacity - 2 : 0);
    return std::min(samples, longest);
}

float TempoSync::SecondsToDivisionBeats(float seconds) const noexcept
{
    const float beats = seconds * kPerMinute * lastTempo;
    return TempoDivisionBeats[static_cast<std::size_t>(TempoDivisionFromBeats(beats))];
}

float TempoSync::BeatsToSeconds(float beats, float low, float high) const noexcept
{
    const float seconds = beats * kSecondsPerMinute / lastTempo;
    // std::clamp would let a NaN through.
    return std::isnan(seconds) ? high : std::clamp(seconds, low, high);
}
} // namespace vyr
