#pragma once

// The pieces of a drum voice (DrumOscillator): the tone generators, the two envelope kinds, the pitch
// modulator, the noise filter and the peaking equaliser. Plain values inside the voice state, stepped once
// per sample on the audio thread of their voice.

#include "Vyr/Oscillators/DpwWaveforms.h"
#include "Vyr/Utils/RandomSource.h"

#include <cstdint>

namespace vyr
{
/** sin(2 pi phase), taken before the phase moves on. */
struct DrumSine
{
    float Next() noexcept;

    /** Hz. */
    float frequency = 440.0f;
    /** Cycles, 0 <= phase < 1. */
    float phase = 0.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
};

/** Linear: up over the attack, down over the decay, then 0. */
struct DrumRamp
{
    float Next() noexcept;

    /** Seconds. */
    float attack = 0.0f;
    float decay = 0.1f;
    float sampleRate = 44100.0f;
    /** Seconds since the start. */
    float time = 0.0f;
};

/** Straight lines in dB: from -60 dB to 0 dB over the attack, down 60 dB over the decay, then silence. */
struct DrumEnvelope
{
    enum Stage : std::int32_t
    {
        kAttack = 0,
        kDecay = 1,
        kDone = 2,
    };

    void Start() noexcept;
    float Next() noexcept;
    bool IsDone() const noexcept { return time >= attack + decay; }

    std::int32_t stage = kAttack;
    float attack = 0.0f;
    float decay = 0.1f;
    /** Linear. */
    float level = 0.0f;
    /** Per-sample multiplier of the level. */
    float factor = 0.0f;
    float sampleRate = 44100.0f;
    float time = 0.0f;
};

struct DrumNoiseEnvelope
{
    enum Type : std::int32_t
    {
        kExponential = 0,
        kLinear = 1,
    };

    void Render(float* out, std::uint32_t n) noexcept;
    /** A type other than the two counts as done at once (its path is silent). */
    bool IsDone() const noexcept;

    std::int32_t type = kExponential;
    DrumRamp linear;
    DrumEnvelope exponential;
};

/** A biquad in direct form I: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2. */
struct DrumBiquad
{
    float Step(float x) noexcept;

    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
    float sampleRate = 44100.0f;
};

/** The audio-EQ cookbook's low-, band- and high-pass. */
struct DrumFilter : DrumBiquad
{
    enum Mode : std::int32_t
    {
        kLowpass = 0,
        kBandpass = 1,
        kHighpass = 2,
    };

    /** f below half the rate; any other mode leaves the coefficients as they are. */
    void Design(float f, float q) noexcept;
    float Process(float x) noexcept { return Step(x); }

    std::int32_t mode = kLowpass;
};

/** The cookbook peaking equaliser with a fixed Q of 0.7; a boost is given back at the output by half its dB. */
struct DrumPeakEq : DrumBiquad
{
    /** g in dB. */
    void Design(float f, float g) noexcept;
    float Process(float x) noexcept { return Step(x) * outputGain; }

    float outputGain = 1.0f;
};

struct DrumToneGenerator
{
    enum Waveform : std::int32_t
    {
        kSine = 0,
        kTriangle = 1,
        kSaw = 2,
        kPulse = 3,
    };

    /** The active waveform's generator; any other waveform changes nothing. */
    void SetFrequency(float hertz) noexcept;
    /** 0 for a waveform outside the four. */
    float Next() noexcept;

    std::int32_t activeWaveform = kSine;
    DrumSine sine;
    DpwSaw saw{440.0f, 0.0f, 44100.0f};
    DpwTri triangle{440.0f, 0.0f, 44100.0f};
    DpwPulse pulse{440.0f, 0.0f, 44100.0f, 0.5f};
};

struct DrumPitchModulator
{
    enum Type : std::int32_t
    {
        kExponential = 0,
        kSine = 1,
        kNoise = 2,
    };

    /** The modulation of one sample: Exponential falls from 1 to 0 over one period of the rate, Sine
        swings at the rate, Noise is white noise low-passed at the rate; any other type 0. */
    float Next(RandomSource& random) noexcept;

    std::int32_t type = kExponential;
    DrumFilter lowpass;
    DrumSine sine;
    DrumRamp ramp;
};

/** White noise in [-1, 1) from a uniform integer 0 to 2^31 - 1. */
inline float DrumNoiseSample(RandomSource& random) noexcept
{
    return 2.0f * static_cast<float>(random.NextInt()) / 2147483648.0f - 1.0f;
}
} // namespace vyr
