#pragma once

#include "Vyr/DSP/LfoTables.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"

#include <cstdint>

namespace vyr
{
/** A chaotic attractor integrated one explicit Euler step per 32 frames. */
struct LfoAttractor
{
    float derivatives[3] = {0.0f, 0.0f, 0.0f};
    float step = 0.0f;
    float rate = 440.0f;
    float point[3] = {1.0f, 1.0f, 1.0f};
    float constants[3] = {0.0f, 0.0f, 0.0f};
    float sampleRate = 44100.0f;
};

/*  One run of an LFO (its live state, or a voice's clone): the parameter values, the start delay and
    fade-in, the table phase, the sample-and-hold value, the two attractors and the output smoother. A plain
    record: a clone owns nothing. Threads: the audio thread renders it; setters write the prototype. */
class LFOState : public ControlSignalSourceState
{
  public:
    explicit LFOState(Element* owner) noexcept;
    /** Every field; the clone holds no voices and has no restart pending. */
    LFOState(const LFOState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The table oscillator's rate, and the attractors' steps for it. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** The release, and one holder fewer (Legato). */
    void Release(const Event& event) override;

    float freq = 0.5f;
    float depth = 1.0f;
    float riseTime = 0.0f;
    float delayTime = 0.0f;
    float fadeLevel = 0.0f;
    float phaseOffset = 0.0f;
    float smooth = 0.0f;
    /** Frames since the last restart (in Song mode, from song position 0). */
    std::uint32_t elapsed = 0;
    std::uint32_t holdPreviousPhase = 0;
    float heldValue = 0.0f;
    std::uint32_t holdPhase = 0;
    dsp::LFOHelper oscillator;
    LfoAttractor lorenz;
    LfoAttractor rossler;
    float smoothingCoefficient = 0.0f;
    float smoothingMemory = 0.0f;
    std::int32_t smoothingExponent = 32;
    /** Legato: notes holding this state; voices point at it to lower it when they stop unreleased. */
    int voiceCount = 0;
    bool restartPending = false;
    float manualTrigger = 0.0f;
};
} // namespace vyr
