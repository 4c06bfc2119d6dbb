#pragma once

#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/Modulation/TriggeredSource.h"

#include <cstdint>

namespace vyr
{
/*  "Drunk": a random walk that takes one step of Step units per second up or down every 32 frames,
    reflects off the ends of its range, keeps its direction with probability (1 + Bias) / 2, and is followed
    by a glide whose rate is Rate. Every state walks with its own seed, drawn from the element's generator.
    Threads: rendering, voice starts and releases on the audio thread. */
class Drunk : public TriggeredSource
{
  public:
    struct ParameterIds
    {
        ParameterId initialValue = 0;
        ParameterId bias = 0;
        ParameterId step = 0;
        ParameterId rate = 0;
        ParameterId triggerMode = 0;
        ParameterId bipolar = 0;
    };

    class State : public TriggeredSourceState
    {
      public:
        State(Element* owner, std::uint64_t walkSeed) noexcept : TriggeredSourceState(owner), seed(walkSeed)
        {
        }
        /** The settings and position; direction 1, the glide standing at the source's value, a new seed
            from the element's generator. */
        State(const State& other) noexcept;
        ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

        /** One step of m frames of the walk and the glide at sample rate fs; the glide's value after it. */
        float NextValue(std::uint32_t m, float fs, bool bipolarRange) noexcept;

        float initialValue = 0.0f;
        float rate = 100.0f;
        float step = 4.0f;
        float direction = 1.0f;
        float position = 0.0f;
        float bias = 0.0f;
        LinearRamp glide;
        std::uint64_t seed;
    };

    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    explicit Drunk(const String& elementName = String());
    ~Drunk() override;

    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;

  private:
    float GetInitialValue(State* state) const { return state->initialValue; }
    void SetInitialValue(State* state, float value) { state->initialValue = value; }
    float GetBias(State* state) const { return state->bias; }
    void SetBias(State* state, float value) { state->bias = value; }
    float GetStep(State* state) const { return state->step; }
    void SetStep(State* state, float value) { state->step = value; }
    float GetRate(State* state) const { return state->rate; }
    void SetRate(State* state, float value) { state->rate = value; }
};
} // namespace vyr
