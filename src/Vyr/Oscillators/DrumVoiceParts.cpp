/*
 * Steps the building blocks of a drum voice one sample at a time: tones, envelopes, pitch
 * modulation and filters. Callers first store sample rates, times, types and modes, then call
 * Design or Start, which derive coefficients and factors from them, and then Next, Step or Render
 * for each sample or block. Envelopes measure time in seconds by adding one sample period per
 * step, and their end is judged from that time.
 */
#include "Vyr/Oscillators/DrumVoiceParts.h"

#include <cmath>
#include <limits>

namespace vyr
{
namespace
{
constexpr float kDrumTwoPi = 6.2831855f;
/** Maps the envelope's -60 dB floor to 0 and full level to 1. */
constexpr float kFloorScale = 1.001001f;
// 0.001 times the scale, so the output is (level - 0.001) / 0.999.
constexpr float kFloorOffset = 0.0010010011f;
} // namespace

float DrumSine::Next() noexcept
{
    const float out = std::sin(kDrumTwoPi * phase);
    const float next = frequency * inverseSampleRate + phase;
    // Keeps only the fraction, so phase stays below 1 and loses no precision in long notes.
    phase = next - std::floor(next);
    return out;
}

float DrumRamp::Next() noexcept
{
    float out;
    // With attack 0 this branch is never taken, so the ramp starts at 1 and nothing is divided by
    // zero. A decay of 0 likewise ends in the next branch.
    if (time < attack)
        out = time / attack;
    else if (time >= attack + decay)
        out = 0.0f;
    else
        out = 1.0f - (time - attack) / decay;
    time += 1.0f / sampleRate;
    return out;
}

void DrumEnvelope::Start() noexcept
{
    stage = kAttack;
    // An attack shorter than one sample is skipped, which also avoids dividing by 0.
    if (attack < 1.0f / sampleRate)
    {
        stage = kDecay;
        // The factor multiplies up to 10^-3 over the decay: 0.1 s at 44100 Hz is 4410 steps,
        // together -60 dB.
        factor = std::pow(10.0f, -3.0f / (decay * sampleRate));
        level = 1.0f;
    }
    else
    {
        factor = std::pow(10.0f, 3.0f / (attack * sampleRate));
        level = 0.001f;
    }
    time = 0.0f;
}

float DrumEnvelope::Next() noexcept
{
    if (stage == kAttack && time >= attack)
    {
        stage = kDecay;
        factor = std::pow(10.0f, -3.0f / (decay * sampleRate));
        // Set to exactly 1, dropping the rounding error gathered during the attack.
        level = 1.0f;
    }
    if ((stage == kAttack || stage == kDecay) && time >= attack + decay)
    {
        stage = kDone;
        level = 0.0f;
        factor = 0.0f;
    }
    level *= factor;
    time += 1.0f / sampleRate;
    // The explicit 0 matters: a level of 0 through the formula would give about -0.001, a constant
    // offset.
    return stage == kDone ? 0.0f : level * kFloorScale - kFloorOffset;
}

void DrumNoiseEnvelope::Render(float* out, std::uint32_t n) noexcept
{
    // Steps only the chosen shape; the other one's time stands still, which is why IsDone looks at
    // the chosen one alone.
    for (std::uint32_t i = 0; i < n; ++i)
        out[i] = type == kLinear ? linear.Next() : type == kExponential ? exponential.Next() : 0.0f;
}

bool DrumNoiseEnvelope::IsDone() const noexcept
{
    if (type == kExponential)
        return exponential.time >= exponential.attack + exponential.decay;
    if (type == kLinear)
        return linear.time > linear.attack + linear.decay;
    // Without this, a voice waiting for its noise path would never end.
    return true;
}

void DrumFilter::Design(float f, float q) noexcept
{
    const float w = kDrumTwoPi * f / sampleRate;
    // Double precision, because 1 - c is tiny at low frequencies: about 0.000004 for 20 Hz at
    // 44100 Hz.
    const double s = std::sin(static_cast<double>(w));
    const double c = std::cos(static_cast<double>(w));
    const double alpha = s / (2.0 * static_cast<double>(q));
    const double a0 = 1.0 + alpha;
    switch (mode)
    {
    case kLowpass:
        b0 = b2 = static_cast<float>(0.5 * (1.0 - c) / a0);
        b1 = static_cast<float>((1.0 - c) / a0);
        break;
    case kHighpass:
        b0 = b2 = static_cast<float>(0.5 * (1.0 + c) / a0);
        b1 = static_cast<float>(-(1.0 + c) / a0);
        break;
    case kBandpass:
        // This form has a gain of q at the centre, so a higher q is also louder there.
        b0 = static_cast<float>(0.5 * s / a0);
        b1 = 0.0f;
        b2 = static_cast<float>(-0.5 * s / a0);
        break;
    default:
        return;
    }
    a1 = static_cast<float>(-2.0 * c / a0);
    a2 = static_cast<float>((1.0 - alpha) / a0);
}

float DrumBiquad::Step(float x) noexcept
{
    const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older sample moves first, otherwise x1 would be overwritten before it is kept.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

void DrumPeakEq::Design(float f, float g) noexcept
{
    // A boost of 12 dB lowers the whole output by 6 dB, leaving +6 dB at the centre and -6 dB far
    // from it. Cuts are not compensated. At 0 dB numerator and denominator are equal and the
    // signal passes unchanged.
    outputGain = g > 0.0f ? static_cast<float>(std::pow(10.0, -static_cast<double>(g) / 40.0)) : 1.0f;
    const double a = std::pow(10.0, static_cast<double>(g) / 40.0);
    const double w = 6.283185307179586 * static_cast<double>(f) / static_cast<double>(sampleRate);
    const double alpha = std::sin(w) * 0.7142857142857143;
    const auto a0 = static_cast<float>(1.0 + alpha / a);
    const double a0d = static_cast<double>(a0);
    b0 = static_cast<float>((1.0 + alpha * a) / a0d);
    b1 = a1 = static_cast<float>(-2.0 * std::cos(w) / a0d);
    b2 = static_cast<float>((1.0 - alpha * a) / a0d);
    a2 = static_cast<float>((1.0 - alpha / a) / a0d);
}

void DrumToneGenerator::SetFrequency(float hertz) noexcept
{
    switch (activeWaveform)
    {
    case kSine: sine.frequency = hertz; break;
    case kTriangle: triangle.SetFrequency(hertz); break;
    case kSaw: saw.SetFrequency(hertz); break;
    case kPulse: pulse.SetFrequency(hertz); break;
    default: break;
    }
}

float DrumToneGenerator::Next() noexcept
{
    switch (activeWaveform)
    {
    case kSine: return sine.Next();
    case kTriangle: return triangle.Next();
    case kSaw: return saw.Next();
    case kPulse: return pulse.Next();
    default: return 0.0f;
    }
}

float DrumPitchModulator::Next(RandomSource& random) noexcept
{
    switch (type)
    {
    // The ramp is linear, but it is applied in semitones, so the frequency in Hz falls
    // exponentially.
    case kExponential: return ramp.Next();
    case kSine: return sine.Next();
    case kNoise: return lowpass.Process(DrumNoiseSample(random));
    default: return 0.0f;
    }
}
} // namespace vyr
