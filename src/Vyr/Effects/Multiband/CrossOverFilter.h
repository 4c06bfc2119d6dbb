#pragma once

#include "Vyr/DSP/CrossoverSections.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/*  The settings, the design's gain and the sections of every channel. The element's own states keep their
    sections on the heap; a voice's clone takes them from the voice's arena, which the element has the voice
    pool reserve up front. */
class CrossOverFilterState : public ProcessingElementState
{
  public:
    template <class T> using Sections = std::vector<T, PoolAllocator<T>>;

    explicit CrossOverFilterState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The settings and, when the other state has them, its sections; memory from `pool` (null: the heap). */
    CrossOverFilterState(const CrossOverFilterState& other, MemoryPool* pool);

    ElementState* Clone(MemoryPool& pool) const override;
    /** One cleared section of each kind per channel of the output bus, then the current type designed with
        its memory cleared. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Section memory stays. */
    void Reset() override {}
    /** When dirty: designs the sections of the current type (clearing their memory only when asked), and the
        gain. Sections of the other types keep their memory, so a type chosen again resumes where it was. */
    void UpdateSections(bool clearMemory) noexcept;

    Sections<CrossoverSection> lowSections;
    Sections<FourthOrderSection> midSectionsA;
    Sections<FourthOrderSection> midSectionsB;
    Sections<CrossoverSection> highSections;
    float lowFrequency = 200.0f;
    float highFrequency = 2000.0f;
    float gain = 1.0f;
    std::int32_t type = 1;
    bool dirty = true;
};

/*  "Crossover Filter": one band of a three-way crossover, "Type" 0 the low band below "LowFrequency", 1 the
    mid band between the two, 2 the high band above "HighFrequency". Low and high bands are a second-order
    Butterworth section run twice (fourth-order Linkwitz-Riley), the mid band the fourth-order band-pass run
    twice, never narrower than a semitone, and silent when "HighFrequency" is at or below "LowFrequency".
    Setters only mark; the design runs at the start of the next Process, with the sections' memory kept.
    Tail one second. Threads: as BasicProcessingElement. */
class CrossOverFilter : public BasicProcessingElement
{
  public:
    /** Registers "LowFrequency", "HighFrequency", "Type", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetLowFrequencyId() noexcept;
    static ParameterId GetHighFrequencyId() noexcept;
    static ParameterId GetTypeId() noexcept;

    explicit CrossOverFilter(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Inside a keygroup the voice pool is asked for each voice's sections. */
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

    /** Per-voice bytes for a bus of `channels` channels. */
    static std::size_t VoiceBytes(std::int32_t channels) noexcept;

  private:
    void ReserveVoiceMemory();

    float GetLowFrequency(CrossOverFilterState* s) const { return s->lowFrequency; }
    void SetLowFrequency(CrossOverFilterState* s, float v);
    float GetHighFrequency(CrossOverFilterState* s) const { return s->highFrequency; }
    void SetHighFrequency(CrossOverFilterState* s, float v);
    std::int32_t GetType(CrossOverFilterState* s) const { return s->type; }
    void SetType(CrossOverFilterState* s, std::int32_t v);

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
