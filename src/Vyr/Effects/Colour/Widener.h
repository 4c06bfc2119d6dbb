#pragma once

#include "Vyr/Effects/Colour/WidenerDsp.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <memory>

namespace vyr
{
/*  One widener kernel. The live state's lines come from the heap when it is prepared; a per-voice clone's
    from the voice's arena, which the element has the voice pool reserve up front. Clones copy the values
    only. */
class WidenerState : public ProcessingElementState
{
  public:
    explicit WidenerState(Element* owner) noexcept : ProcessingElementState(owner) {}
    WidenerState(const WidenerState& other, MemoryPool* pool) noexcept
        : ProcessingElementState(other), kernel(WidenerDsp::ValuesOf(other.kernel)), voicePool(pool)
    {
    }

    ElementState* Clone(MemoryPool& pool) const override;
    /** Lines for the output bus at the element's rate (none for the prototype). */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override { kernel.Reset(); }

    WidenerDsp kernel;

  private:
    MemoryPool* voicePool = nullptr;
};

/*  "VYR Wide": delays one channel against the other by up to 15 ms, scales the side signal by 1 + "Width"
    (-1 mono, 1 double side) and shelves its highs, then rebuilds left and right. A mono bus passes
    unchanged. Tail: the longest delay. Threads: as BasicProcessingElement. */
class Widener : public BasicProcessingElement
{
  public:
    /** "Delay", "Width", "HighShelfFreqSide", "HighSelfGainSide", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetDelayId() noexcept;
    static ParameterId GetWidthId() noexcept;
    static ParameterId GetShelfFreqId() noexcept;
    static ParameterId GetShelfGainId() noexcept;

    /** Generic ids "Param0" to "Param3": Width, Delay, HighShelfFreqSide, HighSelfGainSide. */
    explicit Widener(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Older documents (version -1): "WidenerWidth" is "Width", "WidenerDelay" is "Delay". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    /** Inside a keygroup, the voice pool is asked for the lines' memory per voice ahead of the first note. */
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

  private:
    float GetDelay(WidenerState* s) const { return s->kernel.GetDelay(); }
    void SetDelay(WidenerState* s, float v) { s->kernel.SetDelay(v); }
    float GetWidth(WidenerState* s) const { return s->kernel.GetWidth(); }
    void SetWidth(WidenerState* s, float v) { s->kernel.SetWidth(v); }
    float GetShelfFreq(WidenerState* s) const { return s->kernel.GetShelfFrequency(); }
    void SetShelfFreq(WidenerState* s, float v) { s->kernel.SetShelfFrequency(v); }
    float GetShelfGain(WidenerState* s) const { return s->kernel.GetShelfGain(); }
    void SetShelfGain(WidenerState* s, float v) { s->kernel.SetShelfGain(v); }
    void ReserveVoiceMemory();

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
