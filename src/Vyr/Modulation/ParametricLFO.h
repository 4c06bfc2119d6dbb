#pragma once

#include "Vyr/Modulation/TriggeredSource.h"

#include <cstdint>

namespace vyr
{
/*  "Parametric LFO": a triangle bent by Shape (towards spikes or a square), Symmetry (towards a ramp),
    PulseWidth (where it crosses zero) and Swing (the first cycle of each pair longer); Phase shifts it,
    Depth scales it, bipolar or unipolar. The rate in Hz or, synced, beats per cycle. Song mode follows the
    song position, counting pairs of cycles from its start.
    Threads: rendering, voice starts and releases on the audio thread. */
class ParametricLFO : public TriggeredSource
{
  public:
    struct ParameterIds
    {
        ParameterId freq = 0;
        ParameterId phase = 0;
        ParameterId depth = 0;
        ParameterId shape = 0;
        ParameterId pulseWidth = 0;
        ParameterId symmetry = 0;
        ParameterId swing = 0;
        ParameterId bipolar = 0;
        ParameterId retrigger = 0;
    };

    class State : public TriggeredSourceState
    {
      public:
        explicit State(Element* owner) noexcept : TriggeredSourceState(owner) {}
        State(const State& other) noexcept = default;
        ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

        float freq = 0.5f;
        float phaseOffset = 0.0f;
        float shape = 0.0f;
        float pulseWidth = 0.5f;
        float symmetry = 0.0f;
        float swing = 0.0f;
        float depth = 1.0f;
        /** Cycles, kept in [0, 2): a swing pair. */
        float phase = 0.0f;
    };

    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    /** The raw wave at phase a (cycles) for the offset and shape parameters, roughly -1..1. Pure. */
    static float ComputeWave(float a, float phaseOffset, float shape, float symmetry, float pulseWidth,
                             float swing) noexcept;

    explicit ParametricLFO(const String& elementName = String());
    ~ParametricLFO() override;

    void SetSyncToHost(bool on);
    bool IsSyncedToHost() const override { return syncToHost; }
    float GetLastTempo() const noexcept { return lastTempo; }

    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;
    void SetParent(Element* newParent) override;

  private:
    float GetFreq(State* state) const { return state->freq; }
    void SetFreq(State* state, float value);
    float GetPhase(State* state) const { return state->phaseOffset; }
    void SetPhase(State* state, float value);
    bool GetSyncValue() const { return syncToHost; }
    template <float State::*field> float Get(State* state) const { return state->*field; }
    template <float State::*field> void Set(State* state, float value) { state->*field = value; }

    bool syncToHost = false;
    bool parentIsKeygroup = false;
    float lastTempo = 120.0f;
};
} // namespace vyr
