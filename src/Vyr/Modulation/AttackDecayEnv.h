#pragma once

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"

#include <cstdint>

namespace vyr
{
/** One voice's pair of decays. */
class AttackDecayEnvState : public ControlSignalSourceState
{
  public:
    explicit AttackDecayEnvState(Element* owner) noexcept : ControlSignalSourceState(owner) {}
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** Values at rest, factors and normalisation fresh for the owner's rate. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    /** Attack time as a fraction of the decay time. */
    float attack = 0.1f;
    float decayTime = 0.3f;
    /** Factors of one 32-frame step. */
    float attackStepFactor = 0.0f;
    float decayStepFactor = 0.0f;
    float attackValue = 0.0f;
    float decayValue = 0.0f;
    /** Scales the peak of decay - attack to 1; within a voice it only ever falls. */
    float normalisation = 0.0f;
};

/*  "Attack Decay": the difference of two exponential decays that both start at 1 with the voice, a fast one
    (the attack, a fraction of the decay time) and a slow one, scaled so that its peak is 1. Note-off changes
    nothing; the voice's state ends once the value falls below 0.00001.
    Threads: rendering and voice calls on the audio thread; setters where the parameter system applies
    values. */
class AttackDecayEnv : public ControlSignalSource
{
  public:
    struct ParameterIds
    {
        ParameterId attack = 0;
        ParameterId decayTime = 0;
    };

    /** Registers the descriptions once per process (RegisterModulationElementTypes fixes the order).
        Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    /** Unipolar, per voice. Threads: not the audio thread. */
    explicit AttackDecayEnv(const String& elementName = String());
    ~AttackDecayEnv() override;

    /** Per-frame factors and the normalisation for the state's parameters at `sampleRate`; `fresh` replaces
        the normalisation, otherwise it only ever falls. */
    static void ComputeFactors(AttackDecayEnvState& state, float sampleRate, bool fresh) noexcept;

    bool StartsWithVoice(RenderContext& context) override;
    bool ReleasesWithVoice(RenderContext& context) override;
    using ControlSignalSource::StartVoice;
    void StartVoice(RenderContext& context, const Event& event, int startArgument) override;
    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;

  private:
    float GetAttack(AttackDecayEnvState* state) const { return state->attack; }
    void SetAttack(AttackDecayEnvState* state, float value);
    float GetDecayTime(AttackDecayEnvState* state) const { return state->decayTime; }
    void SetDecayTime(AttackDecayEnvState* state, float value);
};
} // namespace vyr
