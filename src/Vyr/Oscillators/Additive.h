#pragma once

#include "Vyr/DSP/PartialBank.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"
#include "Vyr/Oscillators/AdditiveSpectrum.h"
#include "Vyr/Oscillators/Oscillator.h"

#include <array>
#include <cstdint>

namespace vyr
{
/** A voice of the additive oscillator: one partial bank per unison voice, the spectrum with every value that
    shapes it, and the values read at voice starts. */
class AdditiveState : public OscillatorState
{
  public:
    explicit AdditiveState(Element* owner) noexcept;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The element's rate into the spectrum, everything rate-dependent stale, every bank cleared.
        Threads: the audio thread too (voice snapshots are prepared there). */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Voice start: the unison count is taken from "NumVoices", every table is stale, the banks of the
        active voices are cleared, and the first application of changes sets the partials without ramps. */
    void OnFirstRender(RenderContext& context) override;

    /** When something changed: the spectrum brought up to date and handed to the active banks, ramped over
        the ramp time (at least 32 samples) except at a voice's first application. */
    void ApplyChanges() noexcept;
    /** Marks `tables` stale and changes pending. */
    void MarkStale(std::uint8_t tables) noexcept
    {
        spectrum.stale |= tables;
        changesPending = true;
    }

    std::array<PartialBank, AdditiveSpectrum::kMaxVoices> banks;
    AdditiveSpectrum spectrum;
    /** Set at a voice start, cleared by the first application of changes. */
    bool phaseInit = false;
    std::int32_t numVoices = 1;
    /** Milliseconds. */
    float rampTime = 5.0f;
    /** Cycles. */
    float startPhase = 0.0f;
    float phaseSpread = 1.0f;
    /** Samples until the banks are next re-seeded from their exact phases. */
    std::int32_t resyncCountdown = 0;
    bool changesPending = true;
};

/*  "Additive": a voice is the sum of up to 256 sine partials per unison voice, with up to three unison
    voices (detuned by "Detune" cents and "Beating" Hz). Slope, even/odd balance, comb, harmonic shift and a
    spectral filter weight the partials; stretch, dissonance and a frequency shift move them. Partials at or
    above half the rate are never made. Changes glide in amplitude over "RampTime"; "NumVoices",
    "StartPhase" and "PhaseSpread" are read at voice starts only. Mono; a voice never ends by itself.

    Threads: as Oscillator. */
class Additive : public Oscillator
{
  public:
    /** The parameters in registration order (and the order of the id-order test). */
    enum Parameter : std::uint32_t
    {
        kStretch,
        kSlope,
        kEvenOdd,
        kCombFreq,
        kCombDepth,
        kSafeBass,
        kHarmShift,
        kCutoff,
        kQ,
        kDissonance,
        kQuantizeDissonance,
        kFreqShift,
        kBeating,
        kDetune,
        kFilterType,
        kNumVoices,
        kFilterOrder,
        kMaxHarmonics,
        kRampTime,
        kStartPhase,
        kPhaseSpread,
        kParameterCount,
    };

    /** The 21 parameters, once per process, after the oscillator base's. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetParameterId(Parameter parameter) noexcept;

    /** Shown as "Additive". Threads: any but the audio thread. */
    explicit Additive(const String& elementName = String());
    ~Additive() override;

    int GetNumChannels() const override;
    /** "Param0" to "Param20": Stretch, Slope, EvenOdd, CombFreq, CombDepth, SafeBass, HarmShift, FilterType,
        Cutoff, Q, FilterOrder, Dissonance, QuantizeDissonance, FreqShift, Beating, Detune, NumVoices,
        MaxHarmonics, RampTime, StartPhase, PhaseSpread; every other id passes unchanged. */
    ParameterId ResolveParameterId(ParameterId id) const override;
    /** fundamental = reference x 0.99999994 x 2^(p/12 - 5.75) / rate with p = offset + Pitch + 60 +
        NoteTracking x (note - BaseNote), in single precision; the frequency-dependent tables go stale. */
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch,
                     float pitchOffset) override;
    /** The active banks summed into channel 0, scaled by 1/sqrt(voices); changes applied at the start of
        each chunk, the banks re-seeded every 512 samples (AdditiveRender.cpp). */
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;

  protected:
    /** The prototype is prepared too, and the voice memory the state needs beyond the arena's first block is
        reserved under the keygroup. */
    void PrepareSecondState() override;

  private:
    using State = AdditiveState;

    float GetFloat(State* s, int which) const;
    void SetFloat(State* s, int which, float value);
    bool GetBool(State* s, int which) const;
    void SetBool(State* s, int which, bool value);
    std::int32_t GetInt(State* s, int which) const;
    void SetInt(State* s, int which, std::int32_t value);

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
