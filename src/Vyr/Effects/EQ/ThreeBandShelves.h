#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/Effects/EQ/SectionBankState.h"
#include "Vyr/Effects/EQ/VoicePooledEffect.h"

#include <cstdint>

namespace vyr
{
/*  Three regions, each with its gain, split at two crossovers: one biquad per channel, the product of a
    first-order low shelf and a first-order high shelf scaled by the middle gain (6 dB per octave slopes).
    Setters only mark the design dirty; the next block designs, unsmoothed, the memory kept. Tail 100 ms.
    Threads: as BasicProcessingElement. */
class ThreeBandShelves : public VoicePooledEffect
{
  public:
    /** The five values and their design over one section per channel. */
    class State : public SectionBankState<BiquadState>
    {
      public:
        explicit State(Element* owner) : SectionBankState(owner) {}
        /** The values of another state, no sections (they come with the clone's Prepare), drawing on `pool`.
         */
        State(const State& other, MemoryPool* pool) noexcept;

        ElementState* Clone(MemoryPool& pool) const override;
        /** Designs when dirty, then filters the first `count` channels in place. Threads: audio. */
        void Process(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept;

        float gainLow = 0.0f;
        float gainMid = 0.0f;
        float gainHigh = 0.0f;
        float freqLowMid = 200.0f;
        float freqMidHigh = 4000.0f;
        BiquadCoefficients coefficients;
    };

    /** Registers "FreqLowMid", "FreqMidHigh", "GainLow", "GainMid", "GainHigh", once per process.
        Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetFreqLowMidId() noexcept;
    static ParameterId GetFreqMidHighId() noexcept;
    static ParameterId GetGainLowId() noexcept;
    static ParameterId GetGainMidId() noexcept;
    static ParameterId GetGainHighId() noexcept;

    explicit ThreeBandShelves(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetFreqLowMid(State* state) const { return state->freqLowMid; }
    void SetFreqLowMid(State* state, float value);
    float GetFreqMidHigh(State* state) const { return state->freqMidHigh; }
    void SetFreqMidHigh(State* state, float value);
    float GetGainLow(State* state) const { return state->gainLow; }
    void SetGainLow(State* state, float value);
    float GetGainMid(State* state) const { return state->gainMid; }
    void SetGainMid(State* state, float value);
    float GetGainHigh(State* state) const { return state->gainHigh; }
    void SetGainHigh(State* state, float value);
};
} // namespace vyr
