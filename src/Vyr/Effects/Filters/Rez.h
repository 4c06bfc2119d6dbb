#pragma once

#include "Vyr/Effects/Filters/TrackingFilter.h"

#include <cstdint>

namespace vyr
{
struct RezMemory
{
    double low = 0.0;
    double band = 0.0;
};

/** The frequency coefficient and the damping. */
struct RezDesign
{
    double f = 0.0;
    double damping = 0.49;
};

/*  The parameter values, the filter's coefficients and one double-precision memory per channel. */
class RezState final : public TrackingFilterState<RezState, RezMemory>
{
  public:
    using Memory = RezMemory;
    /** A new filter starts resonant; a document without "Q" loads the shared default, 0. */
    explicit RezState(Element* owner) noexcept : TrackingFilterState(owner) { q = 0.2f; }
    /** The values of another state, with no memories, drawing on `pool`. */
    RezState(const RezState& other, MemoryPool* pool) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** f = 2 sin(pi fc / rate) from the key-tracked cutoff (at least 1 Hz), held within 0..1.55, and the
        damping from the resonance (0 to 1); f 0 before Prepare. */
    RezDesign Design() const noexcept;
    /** Takes the coefficients of a design. */
    void ApplyDesign(const RezDesign& design) noexcept;
    /** Filters the first `count` channels in place with the response of `mode` (0 LP, 1 HP, 2 BP). */
    void ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept;

    std::int32_t mode = 0;
    double f = 0.0;
    double damping = 0.49;
    double invDamping = 1.0 / 0.49;
    /** The band's step from the input, f damping, and from itself, -(f damping + f^2). */
    double inputToBand = 0.0;
    double bandLoss = 0.0;
};

/*  "Rez Filter": a resonant two-pole state-variable filter in double precision with low-pass, high-pass and
    band-pass outputs ("Mode" LP, HP, BP). The input enters scaled by the damping and every output leaves
    scaled by its inverse, so the pass band stays at unity whatever the resonance. Over the shared "Freq",
    "Q" and "KeyTracking"; per voice the cutoff follows the played note. Older documents keep the mode under
    "RezMode" and load at 20 Hz without a readable "Freq". A mode outside 0..2 passes the sound. Tail: long
    enough for the ring of its slower pole to die away, never under a tenth of a second. Threads: as
   BasicProcessingElement. */
class Rez : public TrackingFilter<RezState>
{
  public:
    /** Registers "Mode" once per process, after the shared filter parameters. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetModeId() noexcept;
    /** "LP", "HP", "BP"; an empty text outside 0..2. */
    static String ModeToText(ParameterOwner* element, const std::int32_t& value);

    explicit Rez(const String& elementName = String());

    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
};
} // namespace vyr
