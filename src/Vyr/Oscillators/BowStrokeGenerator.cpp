/*
 * Produces a velocity and a force factor per sample for a bow stroke, in one of eight playing
 * modes. Configure copies the settings into the generators of every mode, Reset starts a stroke,
 * Next advances the chosen mode, and Release lets the envelope and noise modes run out. Prepare
 * must come before playing, because it designs the noise and manual filters for the sample rate.
 * The stroke envelopes derive their curves in Reset, so a new stroke length or slope shapes their
 * velocity from the next Reset on.
 */
#include "Vyr/Oscillators/BowStrokeGenerator.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr double kBowPi = 3.141592653589793;
constexpr double kBowTwoPi = 6.283185307179586;
/** A release runs the force out within 128 samples. */
constexpr double kReleaseStep = 0.0078125;
/** rand()'s range scaled to [0, 0.01]. */
constexpr double kNoiseScale = 4.656612875245797e-12;
// Summed steps rarely land on the target exactly, so a ramp counts as finished within this
// distance.
constexpr double kRampReached = 1e-10;

// Solves (1 - p) * cos(pi * width) + p = 0 for p, so the clipped cosine in Sautille and Bouncing
// stays above zero for the share width of each pulse while its peak remains 1. Width 0.5 gives
// about 0, a plain half-wave. Width must not be 0, where the divisor vanishes.
double PulseOffsetOf(double width) noexcept
{
    const double x = std::cos(kBowPi * width);
    return x / (x - 1.0);
}
} // namespace

void BowFilter::Design(double normalisedFrequency, double q) noexcept
{
    coefficients = MakeLowPassCoefficients(normalisedFrequency, q);
    // State left from the old coefficients would ring on through the new ones.
    Clear();
}

double BowFilter::Step(double x) noexcept
{
    const BiquadCoefficients& c = coefficients;
    const double y = c.b0 * x + s1;
    // Uses s2 from the previous sample, so it has to run before s2 is replaced.
    s1 = c.b1 * x + s2 - c.a1 * y;
    s2 = c.b2 * x - c.a2 * y;
    return y;
}

void StrokeEnvelope::Reset() noexcept
{
    forceProgress = 0.0;
    released = false;
    // With the amplitude below, the force runs along half a cosine from 1 down to forceShape: a
    // shape of 0.5 ends at 0.5.
    forceOffset = 0.5 * forceShape + 0.5;
    forceAmplitude = 0.5 - 0.5 * forceShape;
    oneMinusA = 1.0 - attackSlope;
    oneMinusR = 1.0 - releaseSlope;
    attackGain = 1.0 / (2.0 - attackSlope);
    releaseGain = 1.0 / (2.0 - releaseSlope);
    // The stroke is split at its velocity peak: 1000 samples with width 0.25 give 250 of attack
    // and 750 of release, and the counter runs from -250 through 0 at the peak.
    attackLength = pulseWidth * strokeSamples;
    releaseLength = strokeSamples - attackLength;
    // The angle is chosen so that the attack starts at cos = attackSlope - 1, which oneMinusA
    // lifts to 0, and reaches (1 + oneMinusA) * attackGain = 1 at counter 0. The release mirrors
    // it.
    attackRate = std::acos(attackSlope - 1.0) / attackLength;
    releaseRate = std::acos(releaseSlope - 1.0) / releaseLength;
    counter = -attackLength;
}

BowFactors StrokeEnvelope::Next() noexcept
{
    BowFactors out;
    if (counter < 0.0)
    {
        out.velocity = (std::cos(attackRate * counter) + oneMinusA) * attackGain;
        counter += 1.0;
    }
    else if (counter < releaseLength)
    {
        out.velocity = (std::cos(releaseRate * counter) + oneMinusR) * releaseGain;
        counter += 1.0;
    }
    else
    {
        out.velocity = 0.0;
    }
    if (forceProgress <= 1.0)
    {
        out.force = forceAmplitude * std::cos(kBowPi * forceProgress) + forceOffset;
        // Releasing hastens the force alone; the velocity keeps to its curve.
        forceProgress += released ? kReleaseStep : forceStep;
    }
    else
    {
        out.force = 0.0;
    }
    return out;
}

void BowNoiseSource::Reset() noexcept
{
    forceValue = 0.0;
    forceTarget = 1.0;
    forceStep = 0.015625;
    velocityValue = direction > 0 ? 0.75 : 1.25;
    velocityTarget = direction > 0 ? 1.25 : 0.75;
    const auto n = static_cast<std::int64_t>(sampleRate);
    // A rate below 1 truncates to 0 and would divide by zero; the velocity then jumps to its
    // target.
    if (n == 0)
    {
        velocityValue = velocityTarget;
        velocityStep = 0.0;
    }
    else
    {
        // Covers the 0.5 between start and target in n samples, so in one second.
        velocityStep = (direction > 0 ? 0.5 : -0.5) / static_cast<double>(n);
    }
    velocityFilter.Clear();
    forceFilter.Clear();
}

void BowNoiseSource::Release() noexcept
{
    velocityTarget = 0.0;
    // Each step is 1/128 of the present value, so the ramp reaches 0 after 128 samples from
    // wherever it stands.
    velocityStep = -velocityValue * kReleaseStep;
    forceTarget = 0.0;
    forceStep = -forceValue * kReleaseStep;
}

BowFactors BowNoiseSource::Next(RandomSource& random) noexcept
{
    BowFactors out;
    // Force draws its random number before velocity; swapping the two would change the sequence
    // each receives.
    const double r1 = static_cast<double>(random.NextInt()) * kNoiseScale;
    const double forceNew = forceValue + forceStep;
    if (std::abs(forceTarget - forceNew) <= kRampReached)
        forceStep = 0.0;
    const auto forceInput = static_cast<float>(forceValue + r1);
    forceValue = forceNew;
    out.force = forceFilter.Step(static_cast<double>(forceInput));

    const double r2 = static_cast<double>(random.NextInt()) * kNoiseScale;
    const double velocityNew = velocityValue + velocityStep;
    const bool reached = std::abs(velocityTarget - velocityNew) <= kRampReached;
    if (reached)
        velocityStep = 0.0;
    const auto velocityInput = static_cast<float>(velocityValue + r2);
    velocityValue = velocityNew;
    out.velocity = velocityFilter.Step(static_cast<double>(velocityInput));
    if (reached)
    {
        // Once the opening ramp is done, the velocity drifts between 0.9 and 1.1, one second each
        // way: from 1.25 it heads for 0.9, and from there for 1.1.
        const double target = static_cast<float>(velocityNew) > 1.0f ? 0.9 : 1.1;
        const auto n = static_cast<std::int64_t>(sampleRate);
        if (n == 0)
        {
            velocityValue = target;
            velocityStep = 0.0;
        }
        else
        {
            velocityStep = (target - velocityNew) / static_cast<double>(n);
        }
        velocityTarget = target;
    }
    return out;
}

BowStrokeGenerator::BowStrokeGenerator() noexcept
{
    staccato.forceShape = 0.5;
    accentue.direction = -1;
}

void BowStrokeGenerator::Prepare(double rate) noexcept
{
    for (BowNoiseSource* source : {&detache, &accentue})
    {
        source->sampleRate = rate;
        if (rate > 0.0)
        {
            source->velocityFilter.Design(50.0 / rate, 0.5773502691896258);
            source->forceFilter.Design(50.0 / rate, 0.5773502691896258);
        }
    }
    if (rate > 0.0)
        manualFilter.Design(10.0 / rate, 0.7071067811865475);
    sampleRate = rate;
    manualPrevious = manualTarget = manualPosition = manualStep = 0.0;
}

void BowStrokeGenerator::Configure(std::int32_t playingMode, double strokeSamples, double rate, double width,
                                   double attackSlope, double releaseSlope, double offset, double bouncingDamp,
                                   double manual) noexcept
{
    mode = playingMode;
    martele.strokeSamples = strokeSamples;
    martele.forceStep = 1.0 / strokeSamples;
    martele.pulseWidth = width;
    martele.attackSlope = attackSlope;
    martele.releaseSlope = releaseSlope;
    staccato.strokeSamples = strokeSamples;
    staccato.forceStep = 1.0 / strokeSamples;
    staccato.pulseWidth = width;
    strokeRate = bounceRate = rate;
    pulseWidth = bouncePulseWidth = width;
    pulseOffset = bouncePulseOffset = PulseOffsetOf(width);
    phaseOffset = bouncePhaseOffset = offset;
    tremoloRate = rate;
    // Each bounce keeps this share of the last one: a damping of 0.2 leaves 0.8.
    bounceFactor = 1.0 - bouncingDamp;
    manualTarget = manual;
    // Spreads the move to the new manual position over 128 samples, starting from where it is now.
    manualStep = (manualTarget - manualPosition) * 0.0078125;
}

void BowStrokeGenerator::Reset() noexcept
{
    sautillePhase = tremoloPhase = 0.0;
    martele.Reset();
    staccato.Reset();
    detache.Reset();
    accentue.Reset();
    bouncePhase = 0.0;
    bounceAmplitude = 1.0;
    manualFilter.Clear();
    manualPrevious = 0.0;
}

void BowStrokeGenerator::Release() noexcept
{
    // The phase-driven modes and Manual have no release state here and carry on unchanged.
    martele.released = true;
    staccato.released = true;
    detache.Release();
    accentue.Release();
}

BowFactors BowStrokeGenerator::Sautille() noexcept
{
    const double phi = sautillePhase;
    BowFactors out;
    out.velocity = std::sin(kBowTwoPi * phi);
    // The cosine runs at twice the velocity's frequency, giving one force pulse for each bow
    // direction.
    out.force = std::max(0.0, (1.0 - pulseOffset) * std::cos(2.0 * kBowTwoPi * phi - kBowTwoPi * phaseOffset) + pulseOffset);
    sautillePhase = phi + strokeRate;
    return out;
}

BowFactors BowStrokeGenerator::Tremolo() noexcept
{
    const double s = std::sin(kBowTwoPi * tremoloPhase);
    BowFactors out;
    out.velocity = s;
    // Force depends on bow direction: 1.1 falling to 1.05 at full speed one way, 0.9 falling to
    // 0.85 the other.
    out.force = s > 0.0 ? 1.1 - 0.05 * s : 0.9 + 0.05 * s;
    tremoloPhase = std::fmod(tremoloPhase + tremoloRate, 1.0);
    return out;
}

BowFactors BowStrokeGenerator::Bouncing() noexcept
{
    if (bounceAmplitude <= 1e-5)
        return BowFactors{0.0, 0.0};
    const double phi = bouncePhase;
    const double a = bounceAmplitude;
    BowFactors out;
    out.velocity = std::sin(kBowTwoPi * phi);
    out.force = std::max(0.0, (1.0 - bouncePulseOffset) * std::cos(2.0 * kBowTwoPi * phi - kBowTwoPi * bouncePhaseOffset) +
                                  bouncePulseOffset) *
                a;
    // Weaker bounces are also shorter: at amplitude 0.8 the phase moves 1.25 times as fast.
    double next = phi + bounceRate / a;
    if (next >= 1.0)
    {
        next -= 1.0;
        bounceAmplitude = a * bounceFactor;
        // Past this point a bounce would last less than one sample, so the stroke ends and stays
        // silent until Reset.
        if (bounceRate / bounceAmplitude > 1.0)
            bounceAmplitude = 0.0;
    }
    bouncePhase = next;
    return out;
}

BowFactors BowStrokeGenerator::Manual() noexcept
{
    const double old = manualPosition;
    const double next = old + manualStep;
    if (std::abs(manualTarget - next) <= kRampReached)
        manualStep = 0.0;
    manualPosition = next;
    // Speed is the position's change per sample times the rate, taken one sample behind the ramp.
    const auto speed = static_cast<float>((old - manualPrevious) * sampleRate);
    manualPrevious = old;
    const double y = std::clamp(manualFilter.Step(static_cast<double>(speed)), -1.0, 1.0);
    const double scaled = 100.0 * y;
    // The fourth power drops the sign and makes a soft gate: y = 0.01 gives 0.5, y = 0.1 gives
    // 0.9999, and a bow at rest gives 0.
    const double g = scaled * scaled * scaled * scaled;
    return BowFactors{g / (1.0 + g), y};
}

BowFactors BowStrokeGenerator::Next() noexcept
{
    // Just the chosen mode advances; the others keep their state, and an unknown mode returns the
    // default factors.
    switch (mode)
    {
    case kSautille: return Sautille();
    case kFastMartele: return martele.Next();
    case kStaccato: return staccato.Next();
    case kTremolo: return Tremolo();
    case kDetache: return detache.Next(random);
    case kAccentue: return accentue.Next(random);
    case kBouncing: return Bouncing();
    case kManual: return Manual();
    default: return BowFactors{};
    }
}
} // namespace vyr
