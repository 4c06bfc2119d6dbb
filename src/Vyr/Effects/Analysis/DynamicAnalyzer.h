#pragma once

#include "Vyr/Effects/Analysis/AnalysisElement.h"
#include "Vyr/Effects/Analysis/LevelHistogram.h"

namespace vyr
{
/*  Measures how the levels of the first channel are distributed: a smoothed share per one-decibel bin below
    full scale, refreshed every tenth of a second and fading over "Decay" seconds, kept in the live state for
   a display. Audio passes unchanged. No factory entry. Threads: as BasicProcessingElement. */
class DynamicAnalyzer : public AnalysisElement
{
  public:
    class State : public ProcessingElementState
    {
      public:
        explicit State(Element* owner) noexcept : ProcessingElementState(owner) {}

        /** A fresh histogram: nothing of this one's is carried into a voice or block. */
        ElementState* Clone(MemoryPool& pool) const override;
        /** 100 bins over -100..0 dB, a 10-second decay and a refresh every tenth of a second at the rate. */
        void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
        void Reset() override { histogram.Reset(); }

        LevelHistogram histogram;
    };

    /** Registers "Decay" and "RangeDecibels" and builds the type record, once per process.
        Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetDecayId() noexcept;
    static ParameterId GetRangeDecibelsId() noexcept;
    static const ElementTypeInfo& GetTypeRecord();

    explicit DynamicAnalyzer(const String& elementName = String());

    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
};
} // namespace vyr
