#pragma once

#include "Vyr/Modulation/TriggeredSource.h"

#include <cstdint>

namespace vyr
{
/*  "Smooth Random": Gaussian noise (Park-Miller MINSTD and Marsaglia's polar method) through two one-pole
    stages at Rate, softly limited to +-Depth; its magnitude when unipolar. Retrigger re-seeds every voice's
    process from the element's generator; Legato the shared one at a note that finds none held; No Retrigger
    runs one process from seed 1 for the element's life.
    Threads: rendering, voice starts and releases on the audio thread. */
class StdRandom : public TriggeredSource
{
  public:
    struct ParameterIds
    {
        ParameterId rate = 0;
        ParameterId triggerMode = 0;
        ParameterId depth = 0;
        ParameterId bipolar = 0;
        ParameterId randomStart = 0;
    };

    /** The Gaussian noise generator: a plain value, copied to look ahead without moving it. */
    struct Gaussian
    {
        /** MINSTD step (Schrage's method); the new word. */
        std::uint32_t NextWord() noexcept;
        /** (x - 1) 2^-30 - 1: -1..1. */
        float NextUniform() noexcept;
        /** A sample times the deviation plus the mean; pairs from the polar method, the second cached. */
        float Next() noexcept;

        std::uint32_t generator = 1;
        float mean = 0.0f;
        float deviation = 1.0f;
        float cached = 0.0f;
        bool hasCached = false;
    };

    class State : public TriggeredSourceState
    {
      public:
        explicit State(Element* owner) noexcept : TriggeredSourceState(owner) {}
        /** Depth and rate; everything else as constructed. */
        State(const State& other) noexcept : TriggeredSourceState(other), depth(other.depth), rate(other.rate)
        {
        }
        ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

        float depth = 1.0f;
        float rate = 1.0f;
        Gaussian noise;
        float stage1 = 0.0f;
        float stage2 = 0.0f;
    };

    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    explicit StdRandom(const String& elementName = String());
    ~StdRandom() override;

    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;

  private:
    float GetRate(State* state) const { return state->rate; }
    void SetRate(State* state, float value) { state->rate = value; }
    float GetDepth(State* state) const { return state->depth; }
    void SetDepth(State* state, float value) { state->depth = value; }
    bool GetRandomStart() const { return randomStart; }
    void SetRandomStart(bool on) { randomStart = on; }

    bool randomStart = false;
};
} // namespace vyr
