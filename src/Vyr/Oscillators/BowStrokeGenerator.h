#pragma once

// The bowing gestures of the bowed-string oscillator: per sample a force factor and a velocity factor by the
// playing mode (steady, sautillé, martelé, staccato, tremolo, detaché, accentué, bouncing, manual).
// Plain values inside each voice state. Threads: the audio thread of the voice.

#include "Vyr/DSP/Biquad.h"
#include "Vyr/Utils/RandomSource.h"

#include <cstdint>

namespace vyr
{
/** A low-pass biquad in transposed direct form II, double precision. */
struct BowFilter
{
    void Design(double normalisedFrequency, double q) noexcept;
    double Step(double x) noexcept;
    void Clear() noexcept { s1 = s2 = 0.0; }

    BiquadCoefficients coefficients;
    double s1 = 0.0;
    double s2 = 0.0;
};

/** The force and velocity factors of one sample. */
struct BowFactors
{
    double force = 1.0;
    double velocity = 1.0;
};

/** One stroke of the martelé and staccato modes. */
struct StrokeEnvelope
{
    void Reset() noexcept;
    BowFactors Next() noexcept;

    double forceProgress = 0.0;
    double forceStep = 0.0;
    double strokeSamples = 0.0;
    double forceShape = 0.0;
    double forceOffset = 0.5;
    double forceAmplitude = 0.5;
    bool released = false;
    double pulseWidth = 0.5;
    double attackSlope = 1.0;
    double releaseSlope = 1.0;
    double oneMinusA = 0.0;
    double oneMinusR = 0.0;
    double attackGain = 1.0;
    double releaseGain = 1.0;
    double attackLength = 0.0;
    double releaseLength = 0.0;
    double attackRate = 0.0;
    double releaseRate = 0.0;
    double counter = 0.0;
};

/** The wandering bow of the detaché (+1) and accentué (-1) modes: slow velocity legs with a little noise. */
struct BowNoiseSource
{
    void Reset() noexcept;
    void Release() noexcept;
    BowFactors Next(RandomSource& random) noexcept;

    std::int32_t direction = 1;
    double sampleRate = 0.0;
    double velocityTarget = 0.0;
    double velocityValue = 0.0;
    double velocityStep = 0.0;
    double forceTarget = 0.0;
    double forceValue = 0.0;
    double forceStep = 0.0;
    BowFilter velocityFilter;
    BowFilter forceFilter;
};

class BowStrokeGenerator
{
  public:
    enum Mode : std::int32_t
    {
        kConstant = 0,
        kSautille,
        kFastMartele,
        kStaccato,
        kTremolo,
        kDetache,
        kAccentue,
        kBouncing,
        kManual,
    };

    BowStrokeGenerator() noexcept;

    void Prepare(double rate) noexcept;
    /** The oscillator's current values, at voice start and at the start of every render. */
    void Configure(std::int32_t playingMode, double strokeSamples, double strokeRate, double pulseWidth,
                   double attackSlope, double releaseSlope, double phaseOffset, double bouncingDamp,
                   double manualPosition) noexcept;
    /** Voice start: every stroke from its beginning. */
    void Reset() noexcept;
    /** Voice stop: the strokes of modes 2, 3, 5 and 6 run out. */
    void Release() noexcept;
    /** One sample; modes outside 1 to 8 give (1, 1). */
    BowFactors Next() noexcept;

    std::int32_t mode = kConstant;
    double sautillePhase = 0.0;
    double strokeRate = 0.0;
    double pulseWidth = 0.5;
    double pulseOffset = 0.0;
    double phaseOffset = 53.0 / 180.0;
    double tremoloPhase = 0.0;
    double tremoloRate = 0.0;
    StrokeEnvelope martele;
    StrokeEnvelope staccato;
    BowNoiseSource detache;
    BowNoiseSource accentue;
    double bouncePhase = 0.0;
    double bounceRate = 0.0;
    double bounceAmplitude = 1.0;
    double bounceFactor = 0.9;
    double bouncePulseWidth = 0.5;
    double bouncePulseOffset = 0.0;
    double bouncePhaseOffset = 53.0 / 180.0;
    double manualTarget = 0.0;
    double manualPosition = 0.0;
    double manualStep = 0.0;
    BowFilter manualFilter;
    double manualPrevious = 0.0;
    double sampleRate = 0.0;
    /** The detaché and accentué noise: the voice's own, seeded at its start. */
    RandomSource random{0};

  private:
    BowFactors Sautille() noexcept;
    BowFactors Tremolo() noexcept;
    BowFactors Bouncing() noexcept;
    BowFactors Manual() noexcept;
};
} // namespace vyr
