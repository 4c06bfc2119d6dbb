#include "Vyr/DSP/Blep/BlepOscillatorCore.h"

#include "Vyr/DSP/Blep/BlepTables.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr float kOneTwelfth = 0.083333336f;
constexpr float kPi = 3.14159265358979f;
/** The highest pitch: at least 2.5 samples per cycle, so that a cycle's two events never overlap. */
constexpr float kMaxIncrement = 0.4f;
/** Breakpoints nearer the cycle ends would divide the naive ramps by almost nothing. */
constexpr float kMinPulseWidth = 0.01f;
constexpr float kMaxPulseWidth = 0.99f;
constexpr float kTwoToMinus32 = 2.3283064e-10f;

float Fraction(float value) noexcept
{
    return value - std::floor(value);
}
} // namespace

void BlepOscillatorCore::Init(bool master) noexcept
{
    *this = BlepOscillatorCore{};
    isMaster = master;
}

void BlepOscillatorCore::SetSampleRate(float rate) noexcept
{
    sampleRate = rate;
    carry.fill(0.0f);
}

void BlepOscillatorCore::Reset(std::uint32_t noiseWord1, std::uint32_t noiseWord2) noexcept
{
    lastValue = 0.0f;
    carry.fill(0.0f);
    starting = true;
    firstSegment = false;
    noiseSeed1 = noiseWord1;
    noiseSeed2 = noiseWord2;
}

float BlepOscillatorCore::StartPhase() noexcept
{
    float offset = 0.0f;
    if (waveform == kSaw)
        offset = pulseWidth;
    else if (waveform == kTriangle || waveform == kSine)
        offset = pulseWidth * 0.5f;
    const float start = std::isfinite(startPhase) ? startPhase : 0.0f;
    phase = Fraction(offset + start);
    return phase;
}

void BlepOscillatorCore::UpdatePitch(float& increment, float& effectivePulseWidth) noexcept
{
    pulseWidth = pendingPulseWidth;
    baseFrequency = pendingBaseFrequency;
    ComputePitch(increment, effectivePulseWidth);
}

void BlepOscillatorCore::ComputePitch(float& increment, float& effectivePulseWidth) const noexcept
{
    const float semitones = fine * 0.01f + static_cast<float>(coarse) + (static_cast<float>(octave) * 12.0f + pitchOffset);
    const float hertz = std::exp2(semitones * kOneTwelfth) * baseFrequency;
    // NaN, zero and negative pitches stop the oscillator instead of poisoning the phase.
    increment = hertz > 0.0f && sampleRate > 0.0f ? std::min(kMaxIncrement * sampleRate, hertz) / sampleRate : 0.0f;
    const float width =
        pulseWidth >= kMinPulseWidth ? std::min(pulseWidth, kMaxPulseWidth) : (pulseWidth > kMaxPulseWidth ? kMaxPulseWidth : kMinPulseWidth);
    effectivePulseWidth = std::min(std::max(std::min(2.0f * increment, 0.5f), width), std::max(1.0f - 2.0f * increment, 0.5f));
}

float BlepOscillatorCore::NaiveValue(float w) const noexcept
{
    const float p = phase;
    switch (waveform)
    {
    case kSaw:
        return p < w ? p * 0.5f / w - 0.5f : (p - w) * 0.5f / (1.0f - w);
    case kSquare:
        return p < w ? 0.5f : -0.5f;
    case kTriangle:
        return p < w ? p / w - 0.5f : (w - p) / (1.0f - w) + 0.5f;
    case kSine:
        return 0.5f * std::cos(p < w ? kPi * p / w : kPi * (p - w) / (1.0f - w) + kPi);
    default:
        return 0.0f;
    }
}

void BlepOscillatorCore::RenderNaive(std::uint32_t first, std::uint32_t end, float* buffer, std::uint32_t count,
                                     float w, float increment) noexcept
{
    if (waveform < kSaw || waveform > kPulse)
        return;
    if (waveform == kPulse)
    {
        phase += static_cast<float>(end - first) * increment;
        lastValue = 0.0f;
        return;
    }
    for (std::uint32_t i = first; i < end; ++i)
    {
        float value;
        if (waveform == kNoise)
        {
            const auto word = static_cast<std::int32_t>(noiseSeed2);
            noiseSeed1 ^= noiseSeed2;
            value = static_cast<float>(word) * kTwoToMinus32;
            noiseSeed2 += noiseSeed1;
        }
        else
        {
            value = NaiveValue(w);
        }
        lastValue = value;
        const float out = invert ? -value : value;
        if (i + 2 < count)
            buffer[i + 2] += out;
        else
            carry[kNaiveCarry + (i + 2 - count)] += out;
        phase += increment;
    }
}

void BlepOscillatorCore::AddCorrection(Table table, std::uint32_t index, float* buffer, std::uint32_t count,
                                       float fraction, float scale) noexcept
{
    const float x = fraction * static_cast<float>(kBlepPhases);
    if (!(x >= 0.0f && x < static_cast<float>(kBlepPhases)))
        return;
    const int k = static_cast<int>(x);
    const double f = static_cast<double>(x - static_cast<float>(k));
    const std::array<double, kBlepTableSize>& t =
        table == Table::Step ? kBlepStepTable : (table == Table::Ramp ? kBlepRampTable : kBlepImpulseTable);
    const std::uint32_t inBlock = index < count ? std::min<std::uint32_t>(kBlepSamples, count - index) : 0;
    for (int j = 0; j < kBlepSamples; ++j)
    {
        const int i = k + kBlepPhases * j;
        double v = t[static_cast<std::size_t>(i)] + (t[static_cast<std::size_t>(i) + 1] - t[static_cast<std::size_t>(i)]) * f;
        if (table == Table::Step && i >= kBlepNaiveOffset)
            v -= 1.0;
        else if (table == Table::Ramp)
            v = i >= kBlepNaiveOffset - 1 ? (v - (i + f - (kBlepNaiveOffset - 1))) / kBlepPhases : v / kBlepPhases;
        const float add = static_cast<float>(v) * scale;
        if (static_cast<std::uint32_t>(j) < inBlock)
            buffer[index + static_cast<std::uint32_t>(j)] += add;
        else
            carry[static_cast<std::size_t>(j) - inBlock] += add;
    }
}

void BlepOscillatorCore::AddStep(std::uint32_t index, float* buffer, std::uint32_t count, float fraction,
                                 float height) noexcept
{
    AddCorrection(Table::Step, index, buffer, count, fraction, invert ? -height : height);
}

void BlepOscillatorCore::AddRamp(std::uint32_t index, float* buffer, std::uint32_t count, float fraction,
                                 float slopeChange) noexcept
{
    AddCorrection(Table::Ramp, index, buffer, count, fraction, invert ? -slopeChange : slopeChange);
}

void BlepOscillatorCore::AddImpulse(std::uint32_t index, float* buffer, std::uint32_t count, float fraction,
                                    float amplitude) noexcept
{
    AddCorrection(Table::Impulse, index, buffer, count, fraction, amplitude);
}

void BlepOscillatorCore::CorrectAtWrap(std::uint32_t index, float* buffer, std::uint32_t count, float w,
                                       float increment, float fraction) noexcept
{
    switch (waveform)
    {
    case kSaw:
        AddStep(index, buffer, count, fraction, -1.0f);
        break;
    case kSquare:
        AddStep(index, buffer, count, fraction, (phase < w ? 0.5f : -0.5f) - lastValue);
        break;
    case kTriangle:
        AddRamp(index, buffer, count, fraction, (1.0f / (1.0f - w) + 1.0f / w) * increment);
        break;
    case kPulse:
        AddImpulse(index, buffer, count, fraction, invert ? -0.5f : 0.5f);
        break;
    default:
        break;
    }
}

void BlepOscillatorCore::CorrectAtBreakpoint(std::uint32_t index, float* buffer, std::uint32_t count, float w,
                                             float increment, float fraction) noexcept
{
    switch (waveform)
    {
    case kSaw:
        AddRamp(index, buffer, count, fraction, (0.5f / (1.0f - w) - 0.5f / w) * increment);
        break;
    case kSquare:
        AddStep(index, buffer, count, fraction, (phase < w ? 0.5f : -0.5f) - lastValue);
        break;
    case kTriangle:
        AddRamp(index, buffer, count, fraction, (-1.0f / (1.0f - w) - 1.0f / w) * increment);
        break;
    case kPulse:
        AddImpulse(index, buffer, count, fraction, invert ? 0.5f : -0.5f);
        break;
    default:
        break;
    }
}

void BlepOscillatorCore::CorrectAtReset(std::uint32_t index, float* buffer, std::uint32_t count, float w,
                                        float, float fraction) noexcept
{
    switch (waveform)
    {
    case kSaw:
    case kSquare:
    case kTriangle:
    case kSine:
        AddStep(index, buffer, count, fraction, NaiveValue(w) - lastValue);
        break;
    case kPulse:
    {
        const float amplitude = 0.5f - lastValue;
        AddImpulse(index, buffer, count, fraction, invert ? -amplitude : amplitude);
        break;
    }
    default:
        break;
    }
}
} // namespace vyr
