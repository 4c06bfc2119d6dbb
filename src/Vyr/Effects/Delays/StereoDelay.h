#pragma once

#include "Vyr/DSP/DelayLines.h"
#include "Vyr/Effects/Delays/DelayElement.h"
#include "Vyr/Effects/EffectHelpers.h"

#include <array>

namespace vyr
{
/*  The values and the two lines (left, right) whatever the layout. The element's own states take the lines'
    memory from the heap when prepared, a voice's clone from the voice's arena. A clone copies the values. */
class StereoDelayState : public ProcessingElementState
{
  public:
    explicit StereoDelayState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values only. */
    StereoDelayState(const StereoDelayState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Two lines of ten seconds (plus two samples), lengths from the current times; none for the prototype.
     */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override;

    float feedback = 0.0f;
    float leftDelayTime = 0.8f;
    float rightDelayTime = 0.1f;
    float cutoff = 0.0f;
    float mix = 1.0f;
    /** Set once both lines have memory. */
    bool ready = false;
    std::array<FilteredDelayLine, 2> lines{};

    /** Where the memory comes from. */
    StateBufferMemory memory;
};

/*  Two feedback delays with their own times, a shared feedback through the bipolar Cutoff filter, and a
    linear dry/wet mix, spread over every layout: mono feeds both lines, stereo one per side, and 4, 6, 7, 8
    and 12 channels feed each line a weighted sum of a fixed group (the centre shared except on quad). Other
    channel counts pass unchanged. Each echo lands a whole line length, floor(t x rate) + 2 samples, after
    its input. Sleeps once its input has been silent for the echoes' 90 dB decay.
    Threads: as BasicProcessingElement. */
class StereoDelay : public DelayElement
{
  public:
    /** Registers "Feedback", "LeftDelayTime", "RightDelayTime", "Cutoff", "Mix", once per process. */
    static void RegisterParameters();
    static ParameterId GetFeedbackId() noexcept;
    static ParameterId GetLeftDelayTimeId() noexcept;
    static ParameterId GetRightDelayTimeId() noexcept;
    static ParameterId GetCutoffId() noexcept;
    static ParameterId GetMixId() noexcept;

    /** Generic ids "Param0" to "Param4" are the left and right times, "Feedback", "Cutoff", "Mix". */
    explicit StereoDelay(const String& elementName = String());

    /** Switches the mode and converts both of the prototype's times. */
    void SetSyncToHost(bool on);

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetFeedback(StereoDelayState* s) const { return s->feedback; }
    void SetFeedback(StereoDelayState* s, float v) { s->feedback = v; }
    float GetLeft(StereoDelayState* s) const { return s->leftDelayTime; }
    void SetLeft(StereoDelayState* s, float v) { s->leftDelayTime = v; }
    float GetRight(StereoDelayState* s) const { return s->rightDelayTime; }
    void SetRight(StereoDelayState* s, float v) { s->rightDelayTime = v; }
    float GetCutoff(StereoDelayState* s) const { return s->cutoff; }
    void SetCutoff(StereoDelayState* s, float v) { s->cutoff = v; }
    float GetMix(StereoDelayState* s) const { return s->mix; }
    void SetMix(StereoDelayState* s, float v) { s->mix = v; }
};
} // namespace vyr
