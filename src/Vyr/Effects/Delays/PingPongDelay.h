#pragma once

#include "Vyr/DSP/DelayLines.h"
#include "Vyr/Effects/Delays/DelayElement.h"
#include "Vyr/Effects/EffectHelpers.h"

namespace vyr
{
/*  The values and one crossed line with a ring per channel of the bus at Prepare. The element's own states
    take its memory from the heap, a voice's clone from the voice's arena. A clone copies the values. */
class PingPongDelayState : public ProcessingElementState
{
  public:
    explicit PingPongDelayState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values only. */
    PingPongDelayState(const PingPongDelayState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Rings of ten seconds (plus two samples) for the output bus's channels; none for the prototype. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override;

    float delayTime = 0.1f;
    float feedback = 0.5f;
    float cutoff = 0.0f;
    float spread = -1.0f;
    float mix = 1.0f;
    PingPongDelayLine line;

    /** Where the memory comes from. */
    StateBufferMemory memory;
};

/*  A multichannel delay whose echoes travel from channel to channel: the channels' sum is placed by "Spread"
    into one line channel (or spread evenly), and every line channel feeds its filtered, scaled echo into the
    next of a fixed cycle (left and right alternate on stereo; on 4, 6 and 8 channels the sign of Spread sets
    the direction). Handles 1, 2, 4, 6, 7, 8 and 12 channels; others pass unchanged. Sleeps once its input
    has been silent for the echoes' 90 dB decay. Threads: as BasicProcessingElement. */
class PingPongDelay : public DelayElement
{
  public:
    /** Registers "DelayTime", "Feedback", "Cutoff", "Spread", "Mix", once per process. */
    static void RegisterParameters();
    static ParameterId GetDelayTimeId() noexcept;
    static ParameterId GetFeedbackId() noexcept;
    static ParameterId GetCutoffId() noexcept;
    static ParameterId GetSpreadId() noexcept;
    static ParameterId GetMixId() noexcept;
    static constexpr float kMinSeconds = 0.01f;

    /** No generic ids. */
    explicit PingPongDelay(const String& elementName = String());

    void SetSyncToHost(bool on);

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Legacy documents: "WetMix", "Filter", and "Spread" (0 when absent). */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetDelayTime(PingPongDelayState* s) const { return s->delayTime; }
    void SetDelayTime(PingPongDelayState* s, float v) { s->delayTime = v; }
    float GetFeedback(PingPongDelayState* s) const { return s->feedback; }
    void SetFeedback(PingPongDelayState* s, float v) { s->feedback = v; }
    float GetCutoff(PingPongDelayState* s) const { return s->cutoff; }
    void SetCutoff(PingPongDelayState* s, float v) { s->cutoff = v; }
    float GetSpread(PingPongDelayState* s) const { return s->spread; }
    void SetSpread(PingPongDelayState* s, float v) { s->spread = v; }
    float GetMix(PingPongDelayState* s) const { return s->mix; }
    void SetMix(PingPongDelayState* s, float v) { s->mix = v; }
};
} // namespace vyr
