#pragma once

#include "Vyr/Effects/EqSection.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

namespace vyr
{
/** Both shelves with their filter memory; a flat record, so a voice clone is one copy. */
class TwoBandEqState : public ProcessingElementState
{
  public:
    explicit TwoBandEqState(Element* owner) noexcept;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** Both sections designed for the rate; the channel count of the output bus. The memory stays. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    EqSection highShelf;
    EqSection lowShelf;
    std::int32_t channelCount = 0;
};

/*  A low shelf then a high shelf, each with its corner frequency and gain; the shelf reaches its gain at 0 Hz
    (or half the rate) and half of it at the corner. Coefficients change only in the setters and at prepare.
    Tail 100 ms. Threads: as BasicProcessingElement. */
class TwoBandEq : public BasicProcessingElement
{
  public:
    /** Registers "LowFreq", "LowGain", "HighFreq", "HighGain", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetLowFreqId() noexcept;
    static ParameterId GetLowGainId() noexcept;
    static ParameterId GetHighFreqId() noexcept;
    static ParameterId GetHighGainId() noexcept;

    explicit TwoBandEq(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Legacy documents: "EQLowGain", "EQLowFreq", "EQHighGain", "EQHighFreq". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  private:
    float GetLowFreq(TwoBandEqState* state) const { return state->lowShelf.frequency; }
    void SetLowFreq(TwoBandEqState* state, float value);
    float GetLowGain(TwoBandEqState* state) const { return state->lowShelf.gainDb; }
    void SetLowGain(TwoBandEqState* state, float value);
    float GetHighFreq(TwoBandEqState* state) const { return state->highShelf.frequency; }
    void SetHighFreq(TwoBandEqState* state, float value);
    float GetHighGain(TwoBandEqState* state) const { return state->highShelf.gainDb; }
    void SetHighGain(TwoBandEqState* state, float value);
};
} // namespace vyr
