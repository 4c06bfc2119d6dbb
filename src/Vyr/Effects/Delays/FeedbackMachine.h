#pragma once

#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/EffectRack.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <array>
#include <memory>

namespace vyr
{
class FeedbackMachine;

/*  The values, a delay line per output channel (up to twelve) and the ramps that glide the loop delay, the
    feedback and the two mix gains. The element's own states take the lines' memory from the heap, a voice's
    clone from the voice's arena. A clone copies the values and the ramps. */
class FeedbackMachineState : public ProcessingElementState
{
  public:
    static constexpr std::int32_t kMaxLines = 12;

    explicit FeedbackMachineState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values and the ramps, no lines. */
    FeedbackMachineState(const FeedbackMachineState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Lines of five seconds with a guard of two sub-blocks for the output bus's channels; the ramps jump to
        the current values. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** The lines emptied; positions and ramps run on. */
    void Reset() override;

    float feedback = 0.5f;
    float mix = 0.5f;
    float delayTime = 0.005f;
    std::int32_t interpolation = 1;
    std::int32_t lineCount = 0;
    std::array<dsp::PhantomDelay, kMaxLines> lines;
    std::array<LinearRamp, kMaxLines> delayRamps;
    LinearRamp feedbackRamp;
    LinearRamp dryRamp;
    LinearRamp wetRamp;

    /** Where the memory comes from. */
    StateBufferMemory memory;
};

/*  An effect rack inside a delay loop: the input goes into a line per channel, the lines' output through the
    rack's chains, and the chains' sum is both the wet signal and, scaled by Feedback, what goes back into the
    lines (clamped to +-2), so every repeat passes the chains again. The loop runs in sub-blocks of at most 64
    frames, the chains seeing the render context's sub-block offset move with them, and its delay is never
    shorter than 64 samples. Equal-power mix. Endless tail. Threads: as EffectRack. */
class FeedbackMachine : public EffectRack
{
  public:
    static constexpr std::uint32_t kLoopBlock = 64;
    static constexpr float kMaxSeconds = 5.0f;

    /** Registers "DelayTime", "Feedback", "Mix", once per process. */
    static void RegisterParameters();
    static ParameterId GetDelayTimeId() noexcept;
    static ParameterId GetFeedbackId() noexcept;
    static ParameterId GetMixId() noexcept;

    /** Generic ids "Param0" to "Param2" are "DelayTime", "Feedback", "Mix". */
    explicit FeedbackMachine(const String& typeName = String("FeedbackMachine"),
                             const String& elementName = String());
    ~FeedbackMachine() override;

    /** The loop delay in samples of a stored time: at least one loop block, at most the line. */
    double LoopDelay(float delayTime, std::uint64_t maxDelay) const noexcept;
    /** Samples of line memory per channel at a block size and rate. */
    static std::uint64_t LineFloats(std::uint32_t maxBlockSize, float sampleRate) noexcept;

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Bus 0 also makes the delayed-signal bus in its layout. */
    void SetOutputBus(unsigned index, Bus* bus) override;
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

  private:
    void ReserveVoiceMemory();
    float GetFeedback(FeedbackMachineState* s) const { return s->feedback; }
    void SetFeedback(FeedbackMachineState* s, float v) { s->feedback = v; }
    float GetDelayTime(FeedbackMachineState* s) const { return s->delayTime; }
    void SetDelayTime(FeedbackMachineState* s, float v) { s->delayTime = v; }
    float GetMix(FeedbackMachineState* s) const { return s->mix; }
    void SetMix(FeedbackMachineState* s, float v) { s->mix = v; }

    std::unique_ptr<Bus> delayed;
    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
