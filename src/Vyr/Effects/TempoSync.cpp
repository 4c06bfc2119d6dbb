#include "Vyr/Effects/TempoSync.h"

#include "Vyr/Engine/Parameters/TempoDivision.h"

#include <cmath>

namespace vyr
{
float TempoSync::RateToDivisionBeats(float tempo, float hertz) noexcept
{
    const float beats = (tempo * kPerMinute) / hertz;
    if (std::isnan(beats))
        return TempoDivisionBeats[0];
    return TempoDivisionBeats[static_cast<std::size_t>(TempoDivisionFromBeats(beats))];
}

float TempoSync::BeatsToRate(float tempo, float beats, float minimum, float maximum) noexcept
{
    const float hertz = (tempo * kPerMinute) / beats;
    if (std::isnan(hertz) || hertz < minimum)
        return minimum;
    return hertz > maximum ? maximum : hertz;
}

float TempoSync::CurrentRate(float stored) const noexcept
{
    const float hertz = sync ? (lastTempo * kPerMinute) / stored : stored;
    return std::isfinite(hertz) && hertz > 0.0f ? hertz : 0.0f;
}
} // namespace vyr
