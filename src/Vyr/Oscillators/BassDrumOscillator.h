#pragma once

#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/Oscillators/BassDrumCircuit.h"
#include "Vyr/Oscillators/Oscillator.h"

#include <array>
#include <cstdint>

namespace vyr
{
/** A voice of the 8o8 bass drum: its circuit, tone network and output gain, and the parameter values. */
class BassDrumOscillatorState : public OscillatorState
{
  public:
    explicit BassDrumOscillatorState(Element* owner) noexcept;
    /** A voice that was counted among the element's live voices leaves the count. */
    ~BassDrumOscillatorState() override;
    BassDrumOscillatorState(const BassDrumOscillatorState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The rate into both networks and their matrices rebuilt. Threads: the audio thread too. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Voice start: True Trigger's charges, the pulse amplitude, the tone network for the voice's Tone. */
    void OnFirstRender(RenderContext& context) override;

    /** Decay as shown: 125.00001 d - 0.12500001. */
    float GetDecay() const noexcept { return 125.00001f * circuit.d - 0.12500001f; }
    void SetDecay(float decay) noexcept { circuit.d = 0.008f * decay + 0.001f; }
    /** Play: Extended keeps Decay and True Trigger aside and forces its own; Classic brings them back. */
    void SetPlayMode(std::int32_t mode) noexcept;

    std::int32_t sampleCounter = 0;
    std::int32_t pulseIndex = 1;
    bool trueTrigger = false;
    std::int32_t playMode = 0;
    float savedDecay = 0.8f;
    float savedTrueTrigger = 0.0f;
    BassDrumCircuit circuit;
    BassDrumToneStage toneStage;
    LinearRamp outputGain{1.0f};
    /** Counted among the element's live voices (its first render ran). */
    bool counted = false;
};

/*  "8o8 Bass Drum": an analog bass-drum circuit simulated per sample (BassDrumCircuit). A trigger pulse
    excites a damped resonator whose output passes a tone network; the pitch scales the circuit's time base
    and a per-pitch table sets the level. "Classic" keeps the note within -12 to +24 semitones of BaseNote by
    octaves; "Extended" plays absolute notes 24 to 47 (others wrap by two octaves) with a long forced decay.
    With "True Trigger" a new voice goes on from the charges the latest voice left while any voice lives.
    Note-offs change nothing: the keygroup's envelopes end the voice, or ten seconds of sound. Mono.

    Threads: as Oscillator. The stored charges and voice counts are touched by the voices on the audio thread
    only. */
class BassDrumOscillator : public Oscillator
{
  public:
    enum Parameter : std::uint32_t
    {
        kDecay,
        kTone,
        kPulse,
        kTrueTrigger,
        kPlay,
        kParameterCount,
    };
    enum PlayMode : std::int32_t
    {
        kClassic = 0,
        kExtended = 1,
    };
    /** The decay setting the Extended mode forces (Decay 1.0981, past the parameter's range). */
    static constexpr float kExtendedDecay = 0.009784799f;

    /** "Decay", "Tone", "Mode" (shown "Pulse"), "Legato" ("True Trigger"), "Play" ("Mode"), once per
        process, after the oscillator base's. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetParameterId(Parameter parameter) noexcept;
    /** A gain table read at x: clamped to its entries, linear between them. */
    static float ReadTable(const float* entries, int count, float x) noexcept;

    /** Shown as "8o8 Bass Drum". Threads: any but the audio thread. */
    explicit BassDrumOscillator(const String& elementName = String());
    ~BassDrumOscillator() override;

    /** "Param0" to "Param4": Decay, Tone, Mode, Legato, Play; every other id passes unchanged. */
    ParameterId ResolveParameterId(ParameterId id) const override;
    int GetNumChannels() const override;
    /** The pitch ratio and the output gain from the wrapped note; the drum's matrices rebuilt. */
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch,
                     float pitchOffset) override;
    /** The circuit and tone network per sample into channel 0, times the output gain. */
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;

    // The element's voice bookkeeping, on the audio thread.
    std::array<float, 4> storedCharges{};
    std::int32_t lastVoiceId = 0;
    std::int32_t liveVoiceCount = 0;

  protected:
    /** The prototype is prepared too: voices are cloned from it. */
    void PrepareSecondState() override;

  private:
    using State = BassDrumOscillatorState;

    float GetDecay(State* s) const { return s->GetDecay(); }
    void SetDecay(State* s, float v) { s->SetDecay(v); }
    float GetTone(State* s) const { return s->toneStage.tone; }
    void SetTone(State* s, float v) { s->toneStage.tone = v; }
    std::int32_t GetPulse(State* s) const { return s->pulseIndex; }
    void SetPulse(State* s, std::int32_t v) { s->pulseIndex = v; }
    bool GetTrueTrigger(State* s) const { return s->trueTrigger; }
    void SetTrueTrigger(State* s, bool v) { s->trueTrigger = v; }
    std::int32_t GetPlay(State* s) const { return s->playMode; }
    void SetPlay(State* s, std::int32_t v) { s->SetPlayMode(v); }
};
} // namespace vyr
