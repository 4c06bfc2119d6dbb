#pragma once

#include "Vyr/Oscillators/DrumVoiceParts.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Utils/RandomSource.h"

#include <cstdint>

namespace vyr
{
/** A drum voice: its generators, envelopes and filters, and the parameter values they are made from. */
class DrumOscillatorState : public OscillatorState
{
  public:
    explicit DrumOscillatorState(Element* owner) noexcept;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** Every piece takes the rate, then the values (UpdateFromParameters). Threads: the audio thread too. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Voice start: a noise seed of its own from the element, then Trigger with the voice's velocity. */
    void OnFirstRender(RenderContext& context) override;

    /** The velocity gains, the values into the pieces, the envelopes and phases started. v is 0..1. */
    void Trigger(float velocity) noexcept;
    /** The parameter values into the pieces (those read at voice starts too). */
    void UpdateFromParameters() noexcept;
    /** n samples of the voice into out, n at most one sub-block. */
    void RenderVoice(RenderContext& context, float* out, std::uint32_t n) noexcept;
    /** The audible paths' envelopes have run out. */
    bool IsSoundDone() const noexcept;

    DrumToneGenerator tone;
    float oscFreq = 1000.0f;
    std::int32_t waveform = 0;
    DrumPitchModulator pitchMod;
    float pitchModAmount = 0.0f;
    std::int32_t pitchModType = 0;
    float pitchModRate = 5.0f;
    DrumEnvelope oscEnvelope;
    float oscAttack = 0.0f;
    float oscDecay = 0.1f;
    DrumNoiseEnvelope noiseEnvelope;
    DrumFilter noiseFilter;
    std::int32_t noiseEnvType = 0;
    float noiseFilterFreq = 20000.0f;
    float noiseFilterQ = 0.7f;
    std::int32_t noiseFilterMode = 0;
    float noiseAttack = 0.0f;
    float noiseDecay = 0.1f;
    float oscVelSens = 0.0f;
    float noiseVelSens = 0.0f;
    float modVelSens = 0.0f;
    DrumPeakEq eq;
    float mix = 0.5f;
    float eqFreq = 1000.0f;
    float eqGain = 0.0f;
    float distortion = 0.0f;
    float volume = 0.0f;
    float oscVelocityGain = 1.0f;
    float noiseVelocityGain = 1.0f;
    float modVelocityGain = 1.0f;
    float volumeGain = 1.0f;
    /** Semitones from the tuning, tracking and reference pitch (UpdatePitch). */
    float pitchOffset = 0.0f;
    /** The voice's own noise, seeded at its start from the element's source. */
    RandomSource random{0};
};

/*  "Drum": one-shot percussion. A sine, triangle, saw or square, its pitch swept, wobbled or roughened by
    the pitch modulator, is mixed with filtered white noise; each path has its own envelope and velocity
    response; the sum passes a peaking equaliser, a soft clipper and the volume. Note-off changes nothing:
    the voice ends itself once the envelopes of its audible paths have run out.

    Read live: Mix, EqFreq, EqGain, NoiseFilterFreq, NoiseFilterQ, Distortion (each render), OscFreq and
    PitchModAmount (each sample); the other values at voice starts only. Stereo (the mono voice copied).

    Threads: as Oscillator. The noise seeds come from the element's source on the audio thread. */
class DrumOscillator : public Oscillator
{
  public:
    /** The parameters in registration order (and the order of the id-order test). */
    enum Parameter : std::uint32_t
    {
        kMix,
        kEqFreq,
        kEqGain,
        kVolume,
        kDistortion,
        kWaveform,
        kOscFreq,
        kPitchModType,
        kPitchModAmount,
        kPitchModRate,
        kOscAttack,
        kOscDecay,
        kNoiseFilterMode,
        kNoiseFilterFreq,
        kNoiseFilterQ,
        kNoiseEnvType,
        kNoiseAttack,
        kNoiseDecay,
        kOscVelSens,
        kNoiseVelSens,
        kModVelSens,
        kParameterCount,
    };

    /** The 21 parameters with their texts and knob mappings (DrumOscillatorDisplays), once per process,
        after the oscillator base's. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetParameterId(Parameter parameter) noexcept;

    /** Shown as "Drum". Threads: any but the audio thread. */
    explicit DrumOscillator(const String& elementName = String());
    ~DrumOscillator() override;

    /** Seeds the voices' noise, for repeatable output. Threads: while no voice starts. */
    void SetRandomSeed(std::uint64_t seed) noexcept { noiseSource.SetSeed(seed); }
    RandomSource& GetNoiseSource() noexcept { return noiseSource; }

    /** "Param0" to "Param20": Waveform, Volume, Mix, EqFreq, EqGain, Distortion, OscFreq, PitchModType,
        PitchModAmount, PitchModRate, OscAttack, OscDecay, NoiseFilterMode, NoiseFilterFreq, NoiseFilterQ,
        NoiseEnvType, NoiseAttack, NoiseDecay, OscVelSens, NoiseVelSens, ModVelSens; others pass unchanged. */
    ParameterId ResolveParameterId(ParameterId id) const override;
    /** True: the voice ends by its envelopes, not by the note-off. */
    bool KeepsSoundingAfterStop() const override;
    /** pitchOffset = NoteTracking x (note - BaseNote) + Pitch + tuning + 12 log2(reference / 440). */
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch,
                     float pitchOffset) override;
    /** The voice into channel 0, copied into the others; the voice finishes once its sound is done. */
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;

  protected:
    /** The prototype is prepared too: voices are cloned from it. */
    void PrepareSecondState() override;

  private:
    using State = DrumOscillatorState;

    float GetFloat(State* s, int which) const;
    void SetFloat(State* s, int which, float value);
    std::int32_t GetInt(State* s, int which) const;
    void SetInt(State* s, int which, std::int32_t value);

    RandomSource noiseSource;
};
} // namespace vyr
