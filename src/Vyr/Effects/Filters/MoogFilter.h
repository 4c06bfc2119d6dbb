#pragma once

#include "Vyr/Effects/Filters/TrackingFilter.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/*  The parameter values, the ladder's coefficients and one memory per channel. The element's own two states
    keep their memories on the heap; a per-voice clone takes them from the voice's arena. */
class MoogFilterState : public ProcessingElementState
{
  public:
    /** Channels a state filters; a bus with more passes its further channels unchanged. */
    static constexpr std::int32_t kMaxChannels = 12;

    /** The input after the feedback at the last sample (s0) and the four stages' outputs. */
    struct Memory
    {
        float s0 = 0.0f;
        float s1 = 0.0f;
        float s2 = 0.0f;
        float s3 = 0.0f;
        float s4 = 0.0f;
    };

    explicit MoogFilterState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values of another state, with no memories, drawing on `pool` (null: the heap). */
    MoogFilterState(const MoogFilterState& other, MemoryPool* pool) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** One memory per channel of the output bus, cleared; the coefficients designed at once. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** The memories follow the output bus's channel count (within what Prepare reserved), all cleared. */
    void Reset() override;

    /** k, g and p from the key-tracked cutoff (at least 1 Hz, f at most 1) and the resonance (0 to 0.9);
        clears dirty. */
    void UpdateCoefficients() noexcept;
    /** Filters the first `count` channels in place (count at most the memories there are). */
    void ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept;

    float freq = 1000.0f;
    float q = 0.0f;
    float keyTracking = 0.0f;
    /** The voice's note; 60 outside voices. */
    float note = 60.0f;
    float k = 0.0f;
    float g = 0.0f;
    float p = 0.0f;
    std::vector<Memory, PoolAllocator<Memory>> memory;
    bool dirty = true;
};

/*  "LowPass 24": a resonant four-pole low-pass, four identical one-pole stages with feedback from the last to
    the input, the feedback compensated toward low cutoffs, and no saturation. Over the shared "Freq", "Q"
    (capped at 0.9) and "KeyTracking"; per voice the cutoff follows the played note. Older documents without
    a readable "Freq" load at 20 Hz. Tail: a tenth of a second. Threads: as BasicProcessingElement. */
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
