#pragma once

#include "Vyr/DSP/Reverb/SmearDsp.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementTypeInfo.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <cstddef>

namespace vyr
{
/*  The parameter values and the network. Memory: the live state's budget comes from the heap at Prepare, for the
    longest network (a 1 s delay with full spread, 16 lines: about 12 MB at 48 kHz); a voice's copy takes a fixed
    budget from the voice's arena (kVoiceSpanSeconds over 16 lines, so 0.5 s over 8 lines, 2 s over 2), and a
    longer network in a voice is shortened to fit rather than allocated. */
class SmearState : public ProcessingElementState
{
  public:
    /** Delays of a voice's network add up to at most this over 16 lines (twice over 8). */
    static constexpr double kVoiceSpanSeconds = 0.25;
    static constexpr double kLongestSpanSeconds = 2.0;

    explicit SmearState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values and the network's layout, without its memory: a copy is prepared before it runs. */
    SmearState(const SmearState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override { kernel.Reset(); }
    /** Floats of one state's budget: a voice's or the live state's. */
    static std::size_t BudgetFloats(float sampleRate, bool voice) noexcept;

    SmearDsp kernel;
    float delay = 0.1f;
    float feedback = 0.0f;
    float spread = 1.0f;
    float damping = 0.0f;
    float mix = 1.0f;
    float feedForwardDepth = 1.0f;
    float modDepth = 0.0f;
    std::int32_t numStages = 4;
    std::int32_t order = 3;
    std::int32_t distribution = 0;
    StateBufferMemory memory;
};

/*  Smears a signal in time: spread over 2 to 16 lines, through a cascade of random-delay stages with Hadamard
    mixes between them, in a feedback loop that can be made all-pass, then mixed with the dry signal at equal
    power. Made in code only: the factory has no entry for it. Threads: as BasicProcessingElement. */
class SmearFX : public BasicProcessingElement
{
  public:
    static constexpr std::size_t kParameterCount = 10;

    /** The type record and the ten descriptions, once per process. Threads: start-up. */
    static void RegisterParameters();
    static const ElementTypeInfo& GetTypeRecord();
    /** Ids in registration order: Delay, Spread, Damping, FeedForwardDepth, ModDepth, NumStages, Order,
        Distribution, Feedback, Mix. */
    static ParameterId GetParameterIdAt(std::size_t index) noexcept;
    static ParameterId GetIdByName(const char* name) noexcept;

    explicit SmearFX(const String& elementName = String());

    /** Endless: the network rings for as long as the feedback lets it. */
    std::int32_t GetTailLength(RenderContext&) override { return -1; }
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

  private:
    void ReserveVoiceMemory();

    float GetFloat(SmearState* s, std::size_t field) const;
    void SetFloat(SmearState* s, std::size_t field, float v);
    std::int32_t GetInt(SmearState* s, std::size_t field) const;
    void SetInt(SmearState* s, std::size_t field, std::int32_t v);

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
