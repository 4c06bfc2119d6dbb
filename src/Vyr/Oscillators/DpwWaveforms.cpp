#include "Vyr/Oscillators/DpwWaveforms.h"

#include <cmath>

namespace vyr
{
namespace
{
/** Written so that NaN floors too. */
float Floored(float hertz) noexcept
{
    return hertz > DpwSaw::kMinimumFrequency ? hertz : DpwSaw::kMinimumFrequency;
}

float Fraction(float value) noexcept
{
    return value - std::floor(value);
}

/** The scaled two-sample difference: 0.5 x difference x scale at a steady increment, else the difference
    over the phase the two steps really covered. */
float Differentiated(float difference, float scale, float increment, float previousIncrement) noexcept
{
    if (increment == previousIncrement)
        return 0.5f * difference * scale;
    return difference / (4.0f * (increment + previousIncrement));
}
} // namespace

DpwSaw::DpwSaw(float hertz, float startPhase, float rate) noexcept
    : sampleRate(rate), frequency(Floored(hertz)), phase(startPhase)
{
    Derive();
    previousIncrement = increment;
}

void DpwSaw::Derive() noexcept
{
    increment = frequency / sampleRate;
    scale = sampleRate / (4.0f * frequency);
}

void DpwSaw::SetSampleRate(float rate) noexcept
{
    sampleRate = rate;
    Derive();
}

void DpwSaw::SetFrequency(float hertz) noexcept
{
    frequency = Floored(hertz);
    Derive();
}

float DpwSaw::Next() noexcept
{
    phase = Fraction(phase + increment);
    const float x = 2.0f * phase - 1.0f;
    const float p = x * x;
    const float out = Differentiated(p - history2, scale, increment, previousIncrement);
    history2 = history1;
    history1 = p;
    previousIncrement = increment;
    return out;
}

DpwTri::DpwTri(float hertz, float startPhase, float rate) noexcept
    : sampleRate(rate), frequency(Floored(hertz)), phase(startPhase)
{
    Derive();
    previousIncrement = increment;
}

void DpwTri::Derive() noexcept
{
    increment = 2.0f * frequency / sampleRate;
    scale = sampleRate / (8.0f * frequency);
}

void DpwTri::SetSampleRate(float rate) noexcept
{
    sampleRate = rate;
    Derive();
}

void DpwTri::SetFrequency(float hertz) noexcept
{
    frequency = Floored(hertz);
    Derive();
}

float DpwTri::Next() noexcept
{
    const float s = phase + increment;
    if (s > 1.0f)
        polarity = -polarity;
    phase = Fraction(s);
    const float x = 2.0f * phase - 1.0f;
    const float v = (1.0f - x * x) * polarity;
    const float out = Differentiated(v - history2, scale, increment, previousIncrement);
    history2 = history1;
    history1 = v;
    previousIncrement = increment;
    return out;
}

DpwPulse::DpwPulse(float hertz, float startPhase, float rate, float pulseWidth) noexcept
    : width(pulseWidth), sawA(hertz, startPhase, rate), sawB(hertz, startPhase + pulseWidth, rate)
{
}

void DpwPulse::SetSampleRate(float rate) noexcept
{
    sawA.SetSampleRate(rate);
    sawB.SetSampleRate(rate);
}

void DpwPulse::SetFrequency(float hertz) noexcept
{
    sawA.SetFrequency(hertz);
    sawB.SetFrequency(hertz);
}
} // namespace vyr
