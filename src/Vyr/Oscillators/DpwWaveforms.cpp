/*
 * Implements the shared differentiator and the generators built on it. Next advances the phase,
 * forms a parabola from it and passes that to Differentiate, which returns the slope over two
 * samples. Derive has to follow a change of frequency or rate, because increment and scale are
 * stored.
 */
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
} // namespace

template <int PhasesPerPeriod>
DpwDifferentiator<PhasesPerPeriod>::DpwDifferentiator(float hertz, float startPhase, float rate) noexcept
    : sampleRate(rate), frequency(Floored(hertz)), phase(startPhase)
{
    Derive();
    // Equal increments make the first sample take the steady branch.
    previousIncrement = increment;
}

template <int PhasesPerPeriod>
void DpwDifferentiator<PhasesPerPeriod>::Derive() noexcept
{
    // At 100 Hz and 48000 Hz a saw steps by 1 / 480 and has scale 120.
    increment = static_cast<float>(PhasesPerPeriod) * frequency / sampleRate;
    scale = sampleRate / (static_cast<float>(4 * PhasesPerPeriod) * frequency);
}

template <int PhasesPerPeriod>
void DpwDifferentiator<PhasesPerPeriod>::SetSampleRate(float rate) noexcept
{
    sampleRate = rate;
    Derive();
}

template <int PhasesPerPeriod>
void DpwDifferentiator<PhasesPerPeriod>::SetFrequency(float hertz) noexcept
{
    frequency = Floored(hertz);
    Derive();
}

template <int PhasesPerPeriod>
float DpwDifferentiator<PhasesPerPeriod>::Differentiate(float value) noexcept
{
    const float difference = value - history2;
    // 0.5 x difference x scale at a steady increment, else the difference over the phase the two steps
    // really covered.
    const float out = increment == previousIncrement ? 0.5f * difference * scale
                                                     : difference / (4.0f * (increment + previousIncrement));
    // Shifted after the output is formed: history2 has to be the value from two calls ago.
    history2 = history1;
    history1 = value;
    previousIncrement = increment;
    return out;
}

template class DpwDifferentiator<1>;
template class DpwDifferentiator<2>;

float DpwSaw::Next() noexcept
{
    phase = Fraction(phase + increment);
    const float x = 2.0f * phase - 1.0f;
    return Differentiate(x * x);
}

float DpwTri::Next() noexcept
{
    const float s = phase + increment;
    // Each wrap starts the next arc, with its sign turned over.
    if (s > 1.0f)
        polarity = -polarity;
    phase = Fraction(s);
    const float x = 2.0f * phase - 1.0f;
    return Differentiate((1.0f - x * x) * polarity);
}

// The width becomes sawB's lead. Phase 0.75 with width 0.5 starts it at 1.25, which the first Next
// wraps.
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
