/*
 * Turns gain, frequency and shape into the five coefficients that ProcessSample runs with. Each
 * design method calls Prepare for the sine, the cosine and the shelf term, then stores its
 * coefficients already divided by a0. The designs read the stored amplitude, so SetGain has to
 * come before them. The sample memories are not touched, so a section can be redesigned while it
 * is sounding.
 */
#include "Vyr/Effects/EqSection.h"

#include "Vyr/Effects/EQ/EqDesignLimits.h"
#include "Vyr/Effects/EffectHelpers.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr float kEqSectionTwoPi = 6.2831855f;
} // namespace

void EqSection::SetGain(float decibels) noexcept
{
    gainDb = decibels;
    // The factor is 1/40: 20 dB gives about 3.16, and the peak reaches the square of that, 10, at
    // its centre.
    amplitude = std::pow(10.0f, 0.025f * decibels);
}

float EqSection::Width() const noexcept
{
    // A modulated shape below -1/8 would make the width vanish or turn negative.
    return 1.0f + 8.0f * HeldInRange(shape, 0.0f, 1.0f);
}

void EqSection::Prepare(float& s, float& c, float& k) noexcept
{
    float f = std::min(frequency, kHighestEqDesignFraction * sampleRate);
    // The negated test also catches NaN, which std::min hands through when it is the first
    // argument.
    if (!(f > 1.0f))
        f = 1.0f;
    omega = f * kEqSectionTwoPi / sampleRate;
    s = std::sin(omega);
    c = std::cos(omega);
    k = 2.0f * std::sqrt(amplitude) * s / Width();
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

// The low shelf mirrored: the cosine changes sign throughout and a1 and b1 are negated, which
// swaps the low and the high end.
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

void EqSection::DesignPeak() noexcept
{
    float s = 0.0f;
    float c = 0.0f;
    float k = 0.0f;
    Prepare(s, c, k);
    // Equal to s / (2 Q): a shape of 0.25 gives a width of 3 and so a Q of 1.5.
    const float alpha = s / Width();
    const float A = amplitude;
    const float g = 1.0f / (1.0f + alpha / A);
    a1 = -2.0f * c * g;
    a2 = (1.0f - alpha / A) * g;
    b0 = (1.0f + alpha * A) * g;
    b1 = -2.0f * c * g;
    b2 = (1.0f - alpha * A) * g;
}
} // namespace vyr
