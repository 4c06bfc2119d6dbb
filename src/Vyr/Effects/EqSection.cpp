#include "Vyr/Effects/EqSection.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr float kEqSectionTwoPi = 6.2831855f;
/** The highest design frequency as a fraction of the rate: a shelf above half the rate (HighFreq 20 kHz at
    rates under 40 kHz) puts its poles outside the unit circle. */
constexpr float kHighestDesignFraction = 0.49f;
} // namespace

void EqSection::SetGain(float decibels) noexcept
{
    gainDb = decibels;
    amplitude = std::pow(10.0f, 0.025f * decibels);
}

void EqSection::Prepare(float& s, float& c, float& k) noexcept
{
    float f = std::min(frequency, kHighestDesignFraction * sampleRate);
    if (!(f > 1.0f))
        f = 1.0f;
    omega = f * kEqSectionTwoPi / sampleRate;
    s = std::sin(omega);
    c = std::cos(omega);
    k = 2.0f * std::sqrt(amplitude) * s / (1.0f + 8.0f * shape);
}

void EqSection::DesignLowShelf() noexcept
{
    float s = 0.0f;
    float c = 0.0f;
    float k = 0.0f;
    Prepare(s, c, k);
    const float A = amplitude;
    const float a0 = (A + 1.0f) + (A - 1.0f) * c + k;
    const float inverse = 1.0f / a0;
    a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * c) * inverse;
    a2 = ((A + 1.0f) + (A - 1.0f) * c - k) * inverse;
    b0 = A * ((A + 1.0f) - (A - 1.0f) * c + k) * inverse;
    b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c) * inverse;
    b2 = A * ((A + 1.0f) - (A - 1.0f) * c - k) * inverse;
}

void EqSection::DesignHighShelf() noexcept
{
    float s = 0.0f;
    float c = 0.0f;
    float k = 0.0f;
    Prepare(s, c, k);
    const float A = amplitude;
    const float a0 = (A + 1.0f) - (A - 1.0f) * c + k;
    const float inverse = 1.0f / a0;
    a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * c) * inverse;
    a2 = ((A + 1.0f) - (A - 1.0f) * c - k) * inverse;
    b0 = A * ((A + 1.0f) + (A - 1.0f) * c + k) * inverse;
    b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * c) * inverse;
    b2 = A * ((A + 1.0f) + (A - 1.0f) * c - k) * inverse;
}
} // namespace vyr
