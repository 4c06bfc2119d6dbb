#pragma once

#include <array>
#include <cstdint>

namespace vyr
{
/*  One band-limited oscillator: a naive (aliasing) waveform written two samples late, plus, at every
    discontinuity of the waveform or of its slope, a correction read from the minimum-phase tables at the
    event's exact sub-sample position. Corrections running past the block end wait in the carry and are added
    at the start of the next block. The core offers the per-sample operations; the render driver decides which to
    call (cycle end, pulse-width breakpoint, reset).

    A plain record: copied with the voice state that holds it, owning nothing.
    Threads: the owner of its state (the audio thread for voice states). */
class BlepOscillatorCore
{
  public:
    enum Waveform : std::int32_t
    {
        kSaw = 1,
        kSquare = 2,
        kTriangle = 3,
        kSine = 4,
        kNoise = 5,
        kPulse = 6,
    };

    /** carry[0..31]: corrections for the next block's first 32 samples; carry[32..33]: naive samples that
        fell past the block end. */
    static constexpr std::size_t kCarrySize = 34;
    static constexpr std::size_t kNaiveCarry = 32;

    /** The defaults: pulse widths 0.5, waveform Sine, needs a start, everything else 0. */
    void Init(bool master) noexcept;
    void SetSampleRate(float rate) noexcept;
    /** A note start: last value and carry cleared, needs a start, first segment cleared, noise words from
        the caller's generator. */
    void Reset(std::uint32_t noiseWord1, std::uint32_t noiseWord2) noexcept;
    /** The phase from the start phase, offset so that each waveform starts at its zero crossing. */
    float StartPhase() noexcept;
    /** Takes over the pending pulse width and frequency, then as ComputePitch. */
    void UpdatePitch(float& increment, float& effectivePulseWidth) noexcept;
    /** Increment (cycles per sample, at most 0.4, 0 when the pitch is not a positive finite number) and the
        pulse width kept at least two samples from either cycle end. */
    void ComputePitch(float& increment, float& effectivePulseWidth) const noexcept;

    /** The naive value at the current phase (before inversion), without advancing. */
    float NaiveValue(float pulseWidth) const noexcept;
    void RenderNaive(std::uint32_t first, std::uint32_t end, float* buffer, std::uint32_t count, float pulseWidth,
                     float increment) noexcept;

    void AddStep(std::uint32_t index, float* buffer, std::uint32_t count, float fraction, float height) noexcept;
    void AddRamp(std::uint32_t index, float* buffer, std::uint32_t count, float fraction,
                 float slopeChange) noexcept;
    void AddImpulse(std::uint32_t index, float* buffer, std::uint32_t count, float fraction,
                    float amplitude) noexcept;

    void CorrectAtWrap(std::uint32_t index, float* buffer, std::uint32_t count, float pulseWidth, float increment,
                       float fraction) noexcept;
    void CorrectAtBreakpoint(std::uint32_t index, float* buffer, std::uint32_t count, float pulseWidth,
                             float increment, float fraction) noexcept;
    void CorrectAtReset(std::uint32_t index, float* buffer, std::uint32_t count, float pulseWidth,
                        float increment, float fraction) noexcept;

    bool isMaster = false;
    float pulseWidth = 0.5f;
    float pendingPulseWidth = 0.5f;
    bool invert = false;
    std::int32_t octave = 0;
    std::int32_t coarse = 0;
    /** Cents. */
    float fine = 0.0f;
    float baseFrequency = 0.0f;
    float pendingBaseFrequency = 0.0f;
    /** Further semitones (the hard-sync shift). */
    float pitchOffset = 0.0f;
    std::int32_t waveform = kSine;
    bool hardSync = false;
    float startPhase = 0.0f;
    bool starting = true;
    /** Set at a cycle end, cleared when the phase passes the pulse width. */
    bool firstSegment = false;
    float sampleRate = 0.0f;
    float phase = 0.0f;
    std::uint32_t noiseSeed1 = 0;
    std::uint32_t noiseSeed2 = 0;
    float lastValue = 0.0f;
    std::array<float, kCarrySize> carry{};

  private:
    enum class Table
    {
        Step,
        Ramp,
        Impulse
    };
    void AddCorrection(Table table, std::uint32_t index, float* buffer, std::uint32_t count, float fraction,
                       float scale) noexcept;
};
} // namespace vyr
