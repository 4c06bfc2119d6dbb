#include "Vyr/Oscillators/ExciterEnvelope.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** 60 dB, as a power of ten, for every time of the envelope. */
constexpr float kExciterDecades = 3.0f;
constexpr float kExciterFloor = 0.001f;
/** level x kExciterScale + kExciterOffset maps 0.001 to 0 and 1 to 1. */
constexpr float kExciterScale = 1.001001f;
constexpr float kExciterOffset = -0.0010010011f;
constexpr float kExciterShortestRestart = 0.01f;
static_assert(1.0f * kExciterScale + kExciterOffset == 1.0f, "full level renders as exactly 1");
} // namespace

void ExciterEnvelope::EnterDecay() noexcept
{
    stage = Decay;
    level = 1.0f;
    // A decay of 0 (never registered, but modulation reaches anywhere) falls at once.
    multiplier = decay > 0.0f ? std::pow(10.0f, -kExciterDecades / (sampleRate * decay)) : 0.0f;
}

void ExciterEnvelope::EnterHoldOrDecay() noexcept
{
    if (hold >= Period() || (HoldsUntilRelease() && !released))
    {
        stage = Hold;
        level = 1.0f;
        multiplier = 1.0f;
    }
    else
        EnterDecay();
}

void ExciterEnvelope::Start(float attackSeconds, float holdSeconds, float decaySeconds) noexcept
{
    attack = std::max(attackSeconds, 0.0f);
    hold = holdSeconds;
    decay = std::max(decaySeconds, 0.0f);
    stage = Attack;
    elapsed = 0.0f;
    released = false;
    if (!(sampleRate > 0.0f))
        sampleRate = 44100.0f;
    if (attack >= Period())
    {
        multiplier = std::pow(10.0f, kExciterDecades / (sampleRate * attack));
        level = kExciterFloor;
    }
    else
        EnterHoldOrDecay();
}

void ExciterEnvelope::Restart() noexcept
{
    const float from = level;
    attack = std::max(attack, kExciterShortestRestart);
    stage = Attack;
    released = false;
    multiplier = std::pow(10.0f, kExciterDecades / (sampleRate * attack));
    level = std::max(from, kExciterFloor);
    elapsed = 0.0f;
}

void ExciterEnvelope::Render(float* out, std::uint32_t n) noexcept
{
    const float period = Period();
    for (std::uint32_t i = 0; i < n; ++i)
    {
        // The stretches that hold a stage, the same steps without the stage tests: a decay falls from at most
        // full level by a multiplier of at most 1, so the clamp to 1 never acts, and the wait for a release
        // holds full level with the clock stopped.
        if (stage == Decay && multiplier <= 1.0f && level <= 1.0f)
        {
            const float end = attack + std::max(hold, 0.0f) + decay;
            float l = level;
            float e = elapsed;
            for (; i < n && !(e >= end); ++i)
            {
                l *= multiplier;
                e += period;
                out[i] = l * kExciterScale + kExciterOffset;
            }
            level = l;
            elapsed = e;
            if (i == n)
                return;
        }
        else if (IsHeldAtFullLevel())
        {
            std::fill(out + i, out + n, 1.0f * kExciterScale + kExciterOffset);
            return;
        }
        else if (stage == Done)
        {
            std::fill(out + i, out + n, 0.0f);
            return;
        }
        if (stage == Attack && elapsed >= attack)
            EnterHoldOrDecay();
        if (stage == Attack || stage == Hold)
        {
            if (HoldsUntilRelease() ? released : elapsed >= attack + hold)
                EnterDecay();
        }
        const bool waiting = HoldsUntilRelease() && !released && stage != Decay;
        if (!waiting && elapsed >= attack + std::max(hold, 0.0f) + decay)
        {
            stage = Done;
            level = 0.0f;
            multiplier = 0.0f;
            out[i] = 0.0f;
            continue;
        }
        level = std::min(level * multiplier, 1.0f);
        if (!(stage == Hold && HoldsUntilRelease()))
            elapsed += period;
        out[i] = level * kExciterScale + kExciterOffset;
    }
}
} // namespace vyr
