#pragma once

#include "Vyr/Effects/EqSection.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

namespace vyr
{
/** The three sections with their filter memory; a flat record, so a voice clone is one copy. */
class ThreeBandEqState : public ProcessingElementState
{
  public:
    explicit ThreeBandEqState(Element* owner) noexcept;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The three sections designed for the rate; the channel count of the output bus. The memory stays. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    EqSection highShelf;
    EqSection lowShelf;
    EqSection peak;
    std::int32_t channelCount = 0;
};

/*  A low shelf fixed at 80 Hz, a sweepable peak and a high shelf fixed at 10 kHz, in series. Coefficients
   change only in the setters and at prepare; the memory carries over. Tail 100 ms. Threads: as
    BasicProcessingElement. */
class ThreeBandEq : public BasicProcessingElement
{
  public:
    /** Registers "LowGain", "MidFreq", "MidGain", "MidQ", "HighGain", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetLowGainId() noexcept;
    static ParameterId GetMidFreqId() noexcept;
    static ParameterId GetMidGainId() noexcept;
    static ParameterId GetMidQId() noexcept;
    static ParameterId GetHighGainId() noexcept;

    explicit ThreeBandEq(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    float GetLowGain(ThreeBandEqState* state) const { return state->lowShelf.gainDb; }
    void SetLowGain(ThreeBandEqState* state, float value);
    float GetMidFreq(ThreeBandEqState* state) const { return state->peak.frequency; }
    void SetMidFreq(ThreeBandEqState* state, float value);
    float GetMidGain(ThreeBandEqState* state) const { return state->peak.gainDb; }
    void SetMidGain(ThreeBandEqState* state, float value);
    float GetMidQ(ThreeBandEqState* state) const { return state->peak.shape; }
    void SetMidQ(ThreeBandEqState* state, float value);
    float GetHighGain(ThreeBandEqState* state) const { return state->highShelf.gainDb; }
    void SetHighGain(ThreeBandEqState* state, float value);
};
} // namespace vyr
