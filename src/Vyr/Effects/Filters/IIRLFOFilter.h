#pragma once

#include "Vyr/Effects/Filters/TrackingFilter.h"

#include <cstdint>

namespace vyr
{
/** The last output and r² times the last step. */
struct IIRLFOFilterMemory
{
    float position = 0.0f;
    float velocity = 0.0f;
};

/** The pole pair and the input gain. */
struct IIRLFOFilterDesign
{
    float angle = 0.0f;
    float radius = 0.0f;
    float radius2 = 0.0f;
    float inputGain = 1.0f;
};

/*  The parameter values, the pole pair and one memory per channel. */
class IIRLFOFilterState final : public TrackingFilterState<IIRLFOFilterState, IIRLFOFilterMemory>
{
  public:
    using Memory = IIRLFOFilterMemory;
    using TrackingFilterState::TrackingFilterState;

    ElementState* Clone(MemoryPool& pool) const override;
    /** The pole angle from the key-tracked cutoff (at least 1 Hz, at most half the rate), the radius from
        the resonance (0 to 1) and the input gain that keeps 0 Hz at unity; all 0 before Prepare. */
    IIRLFOFilterDesign Design() const noexcept;
    /** Takes the coefficients of a design. */
    void ApplyDesign(const IIRLFOFilterDesign& design) noexcept;
    /** Filters the first `count` channels in place (count at most the memories there are). */
    void ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept;

    float angle = 0.0f;
    float radius = 0.0f;
    float radius2 = 0.0f;
    float inputGain = 1.0f;
};

/*  "LowPass 12": a light two-pole resonant low-pass in single precision, y = G x + 2 r cos(w) y1 - r² y2
    with G chosen for unity at 0 Hz; the resonance draws the poles toward the unit circle. Over the shared
    "Freq", "Q" and "KeyTracking"; per voice the cutoff follows the played note. Unlike the other filters it
    also designs in Prepare. Older documents without a readable "Freq" load at 20 Hz. Tail: long enough for
    the ring of its poles to die away, never under 10 ms. Threads: as BasicProcessingElement. */
class IIRLFOFilter : public TrackingFilter<IIRLFOFilterState>
{
  public:
    explicit IIRLFOFilter(const String& elementName = String());

    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
};
} // namespace vyr
