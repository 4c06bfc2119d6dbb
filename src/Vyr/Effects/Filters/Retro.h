#pragma once

#include "Vyr/Effects/Filters/TrackingFilter.h"

#include <cstdint>

namespace vyr
{
/** The clipped input after the feedback at the last sample (s0) and the four stages' outputs (s4 after the
    soft clipper), in double precision. */
struct RetroMemory
{
    double s0 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;
    double s3 = 0.0;
    double s4 = 0.0;
};

/** The ladder's stage coefficients and feedback gain. */
struct RetroDesign
{
    double p = 0.0;
    double g = 0.0;
    double k = 0.0;
};

/*  The parameter values, the ladder's coefficients and one memory per channel. */
class RetroState final : public TrackingFilterState<RetroState, RetroMemory>
{
  public:
    using Memory = RetroMemory;
    using TrackingFilterState::TrackingFilterState;
    /** The values and coefficients of another state, with no memories, drawing on `pool`. */
    RetroState(const RetroState& other, MemoryPool* pool) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** p, g and k from 1.78 times the key-tracked cutoff (at least 1 Hz) over the rate, held within 0..0.5,
        and the resonance (0 to 1) scaled by 0.95; all 0 before Prepare. */
    RetroDesign Design() const noexcept;
    /** Takes the coefficients of a design. */
    void ApplyDesign(const RetroDesign& design) noexcept;
    /** Filters the first `count` channels in place with the response of `mode` (0 LP, 1 HP, 2 BP). */
    void ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept;

    std::int32_t mode = 0;
    double p = 0.0;
    double g = 0.0;
    double k = 0.0;
};

/*  "Analog Filter": a driven four-stage ladder in double precision with low-pass, high-pass and band-pass
    outputs ("Mode" LP, HP, BP). Its input is clipped to [-1, 1] and its last stage bent by a cubic soft
    clipper, so a constant input settles below its own level. Over the shared "Freq", "Q" and "KeyTracking";
    per voice the cutoff follows the played note. Older documents keep the mode under "RetroMode" and load at
    20 Hz without a readable "Freq". A mode outside 0..2 passes the sound. Tail: long enough for the ring of
    the small-signal loop's slowest pole to die away, never under a tenth of a second; endless where the loop
    oscillates (held by the clipper) or nearly does. Threads: as BasicProcessingElement. */
class Retro : public TrackingFilter<RetroState>
{
  public:
    /** Registers "Mode" once per process, after the shared filter parameters. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetModeId() noexcept;
    /** "LP", "HP", "BP"; an empty text outside 0..2. */
    static String ModeToText(ParameterOwner* element, const std::int32_t& value);

    explicit Retro(const String& elementName = String());

    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
};
} // namespace vyr
