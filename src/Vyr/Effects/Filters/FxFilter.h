#pragma once

#include "Vyr/DSP/VyrFilterHelper2.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <cstdint>

namespace vyr
{
/** The low-pass and the high-pass stage, held by value: each voice's clone filters through its own two. */
class FxFilterState : public ProcessingElementState
{
  public:
    /** Both stages off (position and resonance 0) in the table-driven law. */
    explicit FxFilterState(Element* owner) noexcept;
    FxFilterState(const FxFilterState& other) noexcept = default;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** Both stages made anew for the output bus's channels at the rate, their values kept. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    VyrFilterHelper2 low;
    VyrFilterHelper2 high;
};

/*  The older "FX Filter": a low-pass moved by "LowFreq" (-1 to 0) then a high-pass moved by "HighFreq" (0 to
   1), each with its own resonance, both bipolar cascades in the table-driven law, so that 0 switches a stage
   out. Tail: 0.1 s, or the ring of a low resonant cut-off. Threads: as BasicProcessingElement. */
class FxFilter : public BasicProcessingElement
{
  public:
    /** Registers "LowFreq", "HighFreq", "LowQ" and "HighQ" once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetLowFreqId() noexcept;
    static ParameterId GetHighFreqId() noexcept;
    static ParameterId GetLowQId() noexcept;
    static ParameterId GetHighQId() noexcept;

    explicit FxFilter(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    float GetLowFreq(FxFilterState* s) const { return s->low.GetPosition(); }
    void SetLowFreq(FxFilterState* s, float v) { s->low.SetPosition(v); }
    float GetLowQ(FxFilterState* s) const { return s->low.GetResonance(); }
    void SetLowQ(FxFilterState* s, float v) { s->low.SetResonance(v); }
    float GetHighFreq(FxFilterState* s) const { return s->high.GetPosition(); }
    void SetHighFreq(FxFilterState* s, float v) { s->high.SetPosition(v); }
    float GetHighQ(FxFilterState* s) const { return s->high.GetResonance(); }
    void SetHighQ(FxFilterState* s, float v) { s->high.SetResonance(v); }
};
} // namespace vyr
