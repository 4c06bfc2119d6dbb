#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/*  Three regions, each with its gain, split at two crossovers: one biquad per channel, the product of a
    first-order low shelf and a first-order high shelf scaled by the middle gain (6 dB per octave slopes).
    Setters only mark the design dirty; the next block designs, unsmoothed, the memory kept. Tail 100 ms.
    Threads: as BasicProcessingElement. */
class ThreeBandShelves : public BasicProcessingElement
{
  public:
    /** The five values, the design and one section per channel. The element's own two states keep their
        sections on the heap; a voice's clone takes them from the voice's arena. */
    class State : public ProcessingElementState
    {
      public:
        /** Channels a state filters; a bus with more passes its further channels unchanged. */
        static constexpr std::int32_t kMaxChannels = 12;

        explicit State(Element* owner);
        /** The values of another state, fresh sections from `pool`, design dirty. */
        State(const State& other, MemoryPool* pool) noexcept;

        ElementState* Clone(MemoryPool& pool) const override;
        /** One cleared section per channel of the output bus; the design dirty. */
        void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
        /** Clears every section's memory; the design dirty. */
        void Reset() override;
        /** Designs when dirty, then filters the first `count` channels in place. Threads: audio. */
        void Process(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept;

        float sampleRate = 0.0f;
        std::vector<BiquadState, PoolAllocator<BiquadState>> filters;
        float gainLow = 0.0f;
        float gainMid = 0.0f;
        float gainHigh = 0.0f;
        float freqLowMid = 200.0f;
        float freqMidHigh = 4000.0f;
        bool designDirty = true;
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
    /** The voices' sections are reserved in the keygroup's voice pool. */
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

  private:
    void ReserveVoiceMemory();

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

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
