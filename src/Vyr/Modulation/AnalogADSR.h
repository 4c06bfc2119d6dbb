#pragma once

#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"

#include <cstdint>

namespace vyr
{
/** One run of the analog ADSR: times, coefficients, phase and level, the start's note and velocity. */
class AnalogADSRState : public ControlSignalSourceState
{
  public:
    enum Phase : std::int32_t
    {
        kIdle = 0,
        kAttack = 1,
        kDecay = 2,
        kSustain = 3,
        kRelease = 4,
    };

    explicit AnalogADSRState(Element* owner) noexcept : ControlSignalSourceState(owner) {}
    /** Every field, but no held voices and a sustain glide at rest at 0. */
    AnalogADSRState(const AnalogADSRState& other) noexcept
        : ControlSignalSourceState(other), attackTime(other.attackTime), decayTime(other.decayTime),
          sustainLevel(other.sustainLevel), releaseTime(other.releaseTime),
          attackCoefficient(other.attackCoefficient), decayCoefficient(other.decayCoefficient),
          releaseCoefficient(other.releaseCoefficient), phase(other.phase), level(other.level),
          manualTrigger(other.manualTrigger), heldVoiceCount(0), attackDecayMode(other.attackDecayMode),
          note(other.note), velocity(other.velocity), keyToDecay(other.keyToDecay),
          keyToAttack(other.keyToAttack), velocityToDecay(other.velocityToDecay),
          velocityToAttack(other.velocityToAttack), dynamicRange(other.dynamicRange),
          velocityGain(other.velocityGain), punch(other.punch)
    {
    }
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The coefficients for the owner's rate. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    float attackTime = 0.001f;
    float decayTime = 0.05f;
    float sustainLevel = 1.0f;
    float releaseTime = 0.01f;
    /** Per 32-frame step: the share of the distance to the segment's target covered. */
    float attackCoefficient = 1.0f;
    float decayCoefficient = 1.0f;
    float releaseCoefficient = 1.0f;
    std::int32_t phase = kIdle;
    /** Before clipping and velocity gain; passes 1 with Punch. */
    float level = 0.0f;
    float manualTrigger = 0.0f;
    /** Legato: voices started and not yet released; voices point at it to lower it when they end unreleased. */
    int heldVoiceCount = 0;
    bool attackDecayMode = false;
    std::int32_t note = 60;
    std::int32_t velocity = 0;
    float keyToDecay = 0.0f;
    float keyToAttack = 0.0f;
    float velocityToDecay = 0.0f;
    float velocityToAttack = 0.0f;
    /** dB of velocity range. */
    float dynamicRange = 0.0f;
    float velocityGain = 1.0f;
    float punch = 0.0f;
    /** Sustain level changes during the sustain glide over 1 ms. */
    LinearRamp sustainGlide;
};

/*  "Analog ADSR": attack, decay, sustain and release as exponential approaches at control rate, one step per
    32 frames, in the manner of an analog envelope generator. The attack heads for 1.5 times its peak and
    stops at the peak (1 + Punch, the output clipped at 1); decay and release fall towards 0. Attack and decay
    follow key and velocity; velocity sets an output gain over DynamicRange dB. Retrigger runs a state per
    voice, Legato one shared state released by the last held note.
    Threads: rendering and voice calls on the audio thread; setters where the parameter system applies
    values. */
class AnalogADSR : public ControlSignalSource
{
  public:
    enum TriggerMode : std::int32_t
    {
        kRetrigger = 0,
        kLegato = 1,
    };

    struct ParameterIds
    {
        ParameterId attackTime = 0;
        ParameterId decayTime = 0;
        ParameterId keyToDecay = 0;
        ParameterId keyToAttack = 0;
        ParameterId velocityToDecay = 0;
        ParameterId punch = 0;
        ParameterId velocityToAttack = 0;
        ParameterId dynamicRange = 0;
        ParameterId sustainLevel = 0;
        ParameterId releaseTime = 0;
        ParameterId manualTrigger = 0;
        ParameterId triggerMode = 0;
        ParameterId invertVelocity = 0;
        ParameterId attackDecayMode = 0;
    };

    /** Registers the descriptions once per process (RegisterModulationElementTypes fixes the order).
        Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    /** The per-step coefficient of a time T at fs: 1 - 1.5^(-32 / (T fs)); 1 for T <= 0. */
    static float StepCoefficient(float seconds, float sampleRate) noexcept;

    /** Unipolar, Retrigger. Threads: not the audio thread. */
    explicit AnalogADSR(const String& elementName = String());
    ~AnalogADSR() override;

    std::int32_t GetTriggerMode() const noexcept { return triggerMode; }
    void SetTriggerMode(std::int32_t mode);
    bool GetInvertVelocity() const noexcept { return invertVelocity; }
    void SetInvertVelocity(bool on) noexcept { invertVelocity = on; }
    /** Attack and decay coefficients from the state's note and velocity, and the release coefficient. */
    void ComputeCoefficients(AnalogADSRState& state, float sampleRate) const noexcept;

    // ---- Voices and rendering (audio thread) --------------------------------------------------------------

    bool StartsWithVoice(RenderContext& context) override;
    bool ReleasesWithVoice(RenderContext& context) override;
    using ControlSignalSource::StartVoice;
    void StartVoice(RenderContext& context, const Event& event, int startArgument) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    void NoteOff(RenderContext& context, const Event& event) override;
    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;

  private:
    float EffectiveTime(float seconds, float keyAmount, float velocityAmount,
                        const AnalogADSRState& state) const noexcept;
    /** Note-off's rule: release when this state may release, then one holder fewer. */
    void Release(AnalogADSRState& state) const noexcept;
    float Rate() const noexcept;
    void StepSegments(AnalogADSRState& state, float* out, std::uint32_t frames) const noexcept;

    float GetAttackTime(AnalogADSRState* s) const { return s->attackTime; }
    void SetAttackTime(AnalogADSRState* s, float v);
    float GetDecayTime(AnalogADSRState* s) const { return s->decayTime; }
    void SetDecayTime(AnalogADSRState* s, float v);
    float GetKeyToDecay(AnalogADSRState* s) const { return s->keyToDecay; }
    void SetKeyToDecay(AnalogADSRState* s, float v);
    float GetKeyToAttack(AnalogADSRState* s) const { return s->keyToAttack; }
    void SetKeyToAttack(AnalogADSRState* s, float v);
    float GetVelocityToDecay(AnalogADSRState* s) const { return s->velocityToDecay; }
    void SetVelocityToDecay(AnalogADSRState* s, float v);
    float GetPunch(AnalogADSRState* s) const { return s->punch; }
    void SetPunch(AnalogADSRState* s, float v) { s->punch = v; }
    float GetVelocityToAttack(AnalogADSRState* s) const { return s->velocityToAttack; }
    void SetVelocityToAttack(AnalogADSRState* s, float v);
    float GetDynamicRange(AnalogADSRState* s) const { return s->dynamicRange; }
    void SetDynamicRange(AnalogADSRState* s, float v);
    float GetSustainLevel(AnalogADSRState* s) const { return s->sustainLevel; }
    void SetSustainLevel(AnalogADSRState* s, float v);
    float GetReleaseTime(AnalogADSRState* s) const { return s->releaseTime; }
    void SetReleaseTime(AnalogADSRState* s, float v);
    float GetManualTrigger(AnalogADSRState* s) const { return s->manualTrigger; }
    void SetManualTrigger(AnalogADSRState* s, float v);
    bool GetAttackDecayMode(AnalogADSRState* s) const { return s->attackDecayMode; }
    void SetAttackDecayMode(AnalogADSRState* s, bool on);
    std::int32_t GetTriggerModeValue() const { return triggerMode; }
    void SetTriggerModeValue(std::int32_t mode) { SetTriggerMode(mode); }
    bool GetInvertVelocityValue() const { return invertVelocity; }
    void SetInvertVelocityValue(bool on) { invertVelocity = on; }

    std::int32_t triggerMode = kRetrigger;
    bool invertVelocity = false;
};
} // namespace vyr
