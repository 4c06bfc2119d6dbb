#pragma once

#include <cstdint>

namespace vyr
{
/*  The attack-hold-decay envelope of an excitation (the Harmonic Resonators' sources): an exponential rise
    from -60 dB over the attack, a hold at full level (negative: until the release), an exponential fall of
    60 dB over the decay, then done. Its values are rescaled so that -60 dB gives 0 and full level 1.
    A plain value in a voice's state. Threads: the voice's. */
struct ExciterEnvelope
{
    enum Stage : std::int32_t
    {
        Attack = 0,
        Hold = 1,
        Decay = 2,
        Done = 3,
    };

    /** A voice start with the times in seconds (a negative hold lasts until Release). */
    void Start(float attackSeconds, float holdSeconds, float decaySeconds) noexcept;
    /** A new note on the sounding voice: the attack (at least 10 ms) rises again from the current level. */
    void Restart() noexcept;
    void Release() noexcept { released = true; }
    /** The next n values. */
    void Render(float* out, std::uint32_t n) noexcept;
    bool IsDone() const noexcept { return stage == Done; }
    /** Whether every next value is exactly 1 until a release or restart: the hold that waits for the
        release, at full level. Its values then need no rendering and scale nothing. */
    bool IsHeldAtFullLevel() const noexcept
    {
        return stage == Hold && HoldsUntilRelease() && !released && level == 1.0f && multiplier == 1.0f;
    }

    std::int32_t stage = Done;
    float attack = 0.0f;
    float hold = 0.0f;
    float decay = 0.1f;
    bool released = false;
    float level = 0.0f;
    float multiplier = 0.0f;
    float sampleRate = 44100.0f;
    float elapsed = 0.0f;

  private:
    bool HoldsUntilRelease() const noexcept { return hold < 0.0f; }
    /** After the attack: the hold, or the decay at once when there is none to wait for. */
    void EnterHoldOrDecay() noexcept;
    void EnterDecay() noexcept;
    float Period() const noexcept { return 1.0f / sampleRate; }
};
} // namespace vyr
