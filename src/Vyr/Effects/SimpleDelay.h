#pragma once

#include "Vyr/DSP/DelayLines.h"
#include "Vyr/Effects/Delays/DelayElement.h"
#include "Vyr/Effects/EffectHelpers.h"

#include <array>

namespace vyr
{
/*  The parameter values and one filtered line per channel. The live state's line memory comes from the heap
    when it is prepared (off the audio thread); a per-voice clone's comes from the voice's arena, which the
    element has the voice pool size up front. Clones copy the values only: a clone never owns memory. */
class SimpleDelayState : public ProcessingElementState
{
  public:
    static constexpr std::int32_t kMaxLines = 12;

    explicit SimpleDelayState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values only: no lines, no memory. */
    SimpleDelayState(const SimpleDelayState& other) noexcept;

    /** A copy of the values whose lines will come from the pool when it is prepared. */
    ElementState* Clone(MemoryPool& pool) const override;
    /** Lines of ten seconds (plus two samples) for each channel of the output bus, lengths from the current
        delay; the prototype gets none. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Every line cleared and its filter's history too. */
    void Reset() override;

    float feedback = 0.0f;
    float delayTime = 0.8f;
    float cutoff = 0.0f;
    float mix = 1.0f;
    /** Lines in use: the channels at Prepare (0 when memory was refused). */
    std::int32_t lineCount = 0;
    std::array<FilteredDelayLine, kMaxLines> lines{};

    /** Where the memory comes from. */
    StateBufferMemory memory;
};

/*  A feedback delay per channel: four-point interpolated reads, a bipolar filter on the feedback (the first
    echo is unfiltered), and a linear dry/wet mix. "DelayTime" is seconds, or beats while "SyncToHost" is on.
    Endless tail: the echoes always run out. Threads: as BasicProcessingElement. */
class SimpleDelay : public DelayElement
{
  public:
    /** Registers "DelayTime", "Feedback", "Cutoff", "Mix", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetDelayTimeId() noexcept;
    static ParameterId GetFeedbackId() noexcept;
    static ParameterId GetCutoffId() noexcept;
    static ParameterId GetMixId() noexcept;

    /** Generic ids "Param0" to "Param3" are "DelayTime", "Feedback", "Cutoff", "Mix". */
    explicit SimpleDelay(const String& elementName = String());

    /** Switches the mode and converts the prototype's delay time (seconds to a division length and back). */
    void SetSyncToHost(bool on);

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Legacy documents: "WetMix" (a percentage above 1) is "Mix", 1 when absent; "Filter" is "Cutoff". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetFeedback(SimpleDelayState* state) const { return state->feedback; }
    void SetFeedback(SimpleDelayState* state, float value) { state->feedback = value; }
    float GetDelayTime(SimpleDelayState* state) const { return state->delayTime; }
    void SetDelayTime(SimpleDelayState* state, float value) { state->delayTime = value; }
    float GetCutoff(SimpleDelayState* state) const { return state->cutoff; }
    void SetCutoff(SimpleDelayState* state, float value) { state->cutoff = value; }
    float GetMix(SimpleDelayState* state) const { return state->mix; }
    void SetMix(SimpleDelayState* state, float value) { state->mix = value; }
};
} // namespace vyr
