#pragma once

#include "Vyr/DSP/PartialBank.h"

#include <cstdint>

namespace vyr
{
/*  What the additive oscillator's parameters make of a voice's spectrum: per partial a frequency (cycles per
    sample, below half the rate) and an amplitude, the product of five weightings (even/odd, slope, harmonic
    shift, comb, spectral filter), and per unison voice the detuned frequencies. Each table is recomputed
    only when something it depends on changed (the stale bits), at most once per render chunk.

    A plain record inside the voice state. Threads: the audio thread of its voice. */
struct AdditiveSpectrum
{
    static constexpr std::uint32_t kMaxPartials = PartialBank::kMaxPartials;
    static constexpr std::int32_t kMaxVoices = 3;

    /** Stale bits, in the order Update recomputes them. */
    enum Stale : std::uint8_t
    {
        kPartialList = 1 << 0,
        kVoiceFrequencies = 1 << 1,
        kSlopeWeights = 1 << 2,
        kEvenOddWeights = 1 << 3,
        kCombWeights = 1 << 4,
        kFilterGains = 1 << 5,
        kShiftWeights = 1 << 6,
        kAmplitudes = 1 << 7,
        kEverything = 0xFF,
        /** What a new fundamental, rate or frequency setting moves. */
        kFrequencies = kPartialList | kVoiceFrequencies | kFilterGains | kAmplitudes,
    };

    /** Recomputes every stale table. */
    void Update() noexcept;
    /** Partial k (zero-based) in cycles per sample, before any voice detune. */
    float PartialFrequency(std::uint32_t k) const noexcept;
    void UpdateVoiceFrequencies() noexcept;
    /** The spectral filter's magnitude at `frequency`, cutoff both in cycles per sample. */
    static float FilterGain(std::int32_t type, float frequency, float cutoff, float q, float order) noexcept;
    /** The dissonance a quantised setting uses: the nearer of the nearest multiples of 1/4 and 1/6 (1/6 on a
        tie), halves rounded to even. */
    static float QuantizedDissonance(float dissonance) noexcept;

    /** Cycles per sample. */
    float fundamental = 0.0f;
    float sampleRate = 0.0f;
    float stretch = 0.0f;
    float slope = 0.0f;
    float evenOdd = 0.0f;
    float combFrequency = 0.0f;
    float combDepth = 0.0f;
    bool keepBass = false;
    /** Semitones. */
    float harmonicShift = 0.0f;
    /** Hz. */
    float cutoff = 20000.0f;
    float q = 1.0f;
    float dissonance = 1.0f;
    bool quantizeDissonance = false;
    /** Hz. */
    float frequencyShift = 0.0f;
    /** Hz. */
    float beating = 0.0f;
    /** Cents. */
    float detune = 0.0f;
    std::int32_t filterType = 0;
    float filterOrder = 4.0f;
    std::uint32_t maxPartials = kMaxPartials;
    /** Unison voices of the sounding note, 1 to 3. */
    std::int32_t voiceCount = 1;
    /** Partials in use, 0 to kMaxPartials. */
    std::uint32_t partialCount = 0;
    std::uint8_t stale = kEverything;

    float partialFrequency[kMaxPartials] = {};
    float voiceFrequency[kMaxVoices][kMaxPartials] = {};
    float slopeWeight[kMaxPartials] = {};
    float evenOddWeight[kMaxPartials] = {};
    float combWeight[kMaxPartials] = {};
    float filterGain[kMaxPartials] = {};
    float shiftWeight[kMaxPartials] = {};
    float amplitude[kMaxPartials] = {};

  private:
    void UpdatePartialList() noexcept;
    void UpdateSlopeWeights() noexcept;
    void UpdateEvenOddWeights() noexcept;
    void UpdateCombWeights() noexcept;
    void UpdateShiftWeights() noexcept;
    void UpdateFilterGains() noexcept;
    void UpdateAmplitudes() noexcept;
};
} // namespace vyr
