#pragma once

#include "Vyr/Effects/Filters/MoogFilterSteps.h"
#include "Vyr/Effects/Filters/TrackingFilter.h"

#include <cstdint>

namespace vyr
{
/*  The parameter values, the ladder's coefficients and one memory per channel. */
class MoogFilterState final : public TrackingFilterState<MoogFilterState, MoogFilterMemory>
{
  public:
    using Memory = MoogFilterMemory;
    using TrackingFilterState::TrackingFilterState;

    ElementState* Clone(MemoryPool& pool) const override;
    /** k, g and p from the key-tracked cutoff (at least 1 Hz, f at most 1) and the resonance (0 to 0.9);
        all 0 before Prepare. */
    MoogFilterDesign Design() const noexcept;
    /** Takes the coefficients of a design; the steps' responses follow when a block repays them. */
    void ApplyDesign(const MoogFilterDesign& design) noexcept;
    /** Filters the first `count` channels in place (count at most the memories there are). */
    void ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept;

    float k = 0.0f;
    float g = 0.0f;
    float p = 0.0f;
    /** The responses for k, g and p, once designed. */
    MoogFilterSteps steps{};
};

/*  "LowPass 24": a resonant four-pole low-pass, four identical one-pole stages with feedback from the last to
    the input, the feedback compensated toward low cutoffs, and no saturation. Over the shared "Freq", "Q"
    (capped at 0.9) and "KeyTracking"; per voice the cutoff follows the played note. Older documents without
    a readable "Freq" load at 20 Hz. Tail: long enough for the ring of the closed loop's slowest pole to die
    away, never under a tenth of a second; endless when it is as good as self-oscillating. Threads: as
    BasicProcessingElement. */
class MoogFilter : public TrackingFilter<MoogFilterState>
{
  public:
    explicit MoogFilter(const String& elementName = String());

    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
};
} // namespace vyr
