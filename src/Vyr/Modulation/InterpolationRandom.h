#pragma once

#include "Vyr/Modulation/TriggeredSource.h"

#include <cstdint>

namespace vyr
{
/*  "Flow Noise": at Rate segments per second a new random target in -1..1, reached along a cubic ease
    from where the output stands; scaled by Depth, its magnitude when unipolar. A restart starts the
    generator again from its fixed words, or with "RandomStart" from two words of the element's generator.
    Threads: rendering, voice starts and releases on the audio thread. */
class InterpolationRandom : public TriggeredSource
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

    /** The generator's words after a preparation or a restart without RandomStart. */
    static constexpr std::uint32_t kFirstWord = 16807;
    static constexpr std::uint32_t kSecondWord = 282475249;

    class State : public TriggeredSourceState
    {
      public:
        explicit State(Element* owner) noexcept : TriggeredSourceState(owner) {}
        /** Depth and rate; a new segment at the first render, from 0; the words set by Prepare. */
        State(const State& other) noexcept : TriggeredSourceState(other), depth(other.depth), rate(other.rate)
        {
        }
        ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
        /** The fixed generator words. */
        void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

        /** The next target, in [-1, 1): the second word read as signed, times 2^-31. */
        float NextTarget() noexcept;
        /** The current segment's curve at position p. */
        float CurveAt(float p) const noexcept
        {
            return p * p * (coefficient2 * p + coefficient1) + segmentStart;
        }

        float depth = 1.0f;
        float rate = 1.0f;
        std::uint32_t wordA = 0;
        std::uint32_t wordB = 0;
        float segmentStart = 0.0f;
        float target = 0.0f;
        float coefficient1 = 0.0f;
        float coefficient2 = 0.0f;
        /** Position in the segment; 1 or more starts a new one. */
        float position = 1.0f;
        float value = 0.0f;
    };

    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    explicit InterpolationRandom(const String& elementName = String());
    ~InterpolationRandom() override;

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
