#pragma once

#include "Vyr/Effects/Filters/TrackingFilter.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/*  The parameter values, the filter's coefficients and one double-precision memory per channel. The
    element's own two states keep their memories on the heap; a per-voice clone takes them from the voice's
    arena. */
class RezState : public ProcessingElementState
{
  public:
    /** Channels a state filters; a bus with more passes its further channels unchanged. */
    static constexpr std::int32_t kMaxChannels = 12;

    struct Memory
    {
        double low = 0.0;
        double band = 0.0;
    };

    explicit RezState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values of another state, with no memories, drawing on `pool` (null: the heap). */
    RezState(const RezState& other, MemoryPool* pool) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** One memory per channel of the output bus, cleared; the coefficients designed at once. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** The memories follow the output bus's channel count (within what Prepare reserved), all cleared. */
    void Reset() override;

    /** f = 2 sin(pi fc / rate) from the key-tracked cutoff (at least 1 Hz), held within 0..1.55, and the
        damping from the resonance (0 to 1); clears dirty. */
    void UpdateCoefficients() noexcept;
    /** Filters the first `count` channels in place with the response of `mode` (0 LP, 1 HP, 2 BP). */
    void ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept;

    float freq = 1000.0f;
    /** A new filter starts resonant; a document without "Q" loads the shared default, 0. */
    float q = 0.2f;
    std::int32_t mode = 0;
    float keyTracking = 0.0f;
    /** The voice's note; 60 outside voices. */
    float note = 60.0f;
    double f = 0.0;
    double damping = 0.49;
    double invDamping = 1.0 / 0.49;
    std::vector<Memory, PoolAllocator<Memory>> memory;
    bool dirty = true;
};

/*  "Rez Filter": a resonant two-pole state-variable filter in double precision with low-pass, high-pass and
    band-pass outputs ("Mode" LP, HP, BP). The input enters scaled by the damping and every output leaves
    scaled by its inverse, so the pass band stays at unity whatever the resonance. Over the shared "Freq",
    "Q" and "KeyTracking"; per voice the cutoff follows the played note. Older documents keep the mode under
    "RezMode" and load at 20 Hz without a readable "Freq". A mode outside 0..2 passes the sound. Tail: a
    tenth of a second. Threads: as BasicProcessingElement. */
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

  private:
    std::int32_t GetMode(RezState* state) const { return state->mode; }
    void SetMode(RezState* state, std::int32_t value)
    {
        state->mode = value;
        state->dirty = true;
    }
};
} // namespace vyr
