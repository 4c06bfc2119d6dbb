#pragma once

#include "Vyr/DSP/DelayLines.h"
#include "Vyr/DSP/LfoTables.h"
#include "Vyr/Effects/Delays/DelayElement.h"
#include "Vyr/Effects/EffectHelpers.h"

namespace vyr
{
/*  The values (BypassDrive too, per voice), the pan LFO and the driven line. The element's own states take
    the line's memory from the heap, a voice's clone from the voice's arena. A clone copies the values and
    the LFO's phase. */
class FxDelayState : public ProcessingElementState
{
  public:
    explicit FxDelayState(Element* owner) noexcept;
    /** The values and the LFO, no line. */
    FxDelayState(const FxDelayState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** The LFO's rate, and for states that process a line of ten seconds (plus two samples). */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** The line cleared; the LFO runs on. */
    void Reset() override;

    float delayTime = 1.0f;
    float feedback = 0.0f;
    float cutoff = 0.0f;
    float speed = 0.5f;
    float mix = 1.0f;
    bool bypassDrive = false;
    dsp::LFOHelper lfo;
    bool ready = false;
    DrivenFilteredDelayLine line;

    /** Where the memory comes from. */
    StateBufferMemory memory;
};

/*  A colouring delay: one line fed by the sum of the channels, its input soft-clipped by an amount that grows
    with the Cutoff's distance from the centre, the bipolar Cutoff filter in the feedback, and the wet signal
    auto-panned by a sine LFO at "Speed" (Hz, or beats per cycle while synced): left to right on stereo,
    around the speakers on 4 to 8 and 12 channels. The echo lands a whole line length, floor(d) + 2 samples,
    after its input. Endless tail. Threads: as BasicProcessingElement. */
class FxDelay : public DelayElement
{
  public:
    /** Registers "DelayTime", "Feedback", "Cutoff", "Speed", "Mix", "BypassDrive", once per process. */
    static void RegisterParameters();
    static ParameterId GetDelayTimeId() noexcept;
    static ParameterId GetFeedbackId() noexcept;
    static ParameterId GetCutoffId() noexcept;
    static ParameterId GetSpeedId() noexcept;
    static ParameterId GetMixId() noexcept;
    static ParameterId GetBypassDriveId() noexcept;
    static constexpr float kMinSeconds = 0.01f;
    static constexpr float kMaxSpeed = 20.0f;

    /** Generic ids "Param0" to "Param4" are the five floats in registration order. */
    explicit FxDelay(const String& elementName = String());

    /** Switches the mode and converts the prototype's time and speed. */
    void SetSyncToHost(bool on);
    /** The shaping factor of a Cutoff position: 1.9 g / (1 - 0.95 g), g = sin(|cutoff| pi / 2). */
    static float DriveFor(float cutoff) noexcept;
    /** The LFO's frequency of a stored speed: Hz, or tempo / 60 / beats while synced; 0 (standing) for a
        synced 0, whose rate would be infinite. */
    float LfoFrequency(float speed) const noexcept;

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetDelayTime(FxDelayState* s) const { return s->delayTime; }
    void SetDelayTime(FxDelayState* s, float v) { s->delayTime = v; }
    float GetFeedback(FxDelayState* s) const { return s->feedback; }
    void SetFeedback(FxDelayState* s, float v) { s->feedback = v; }
    float GetCutoff(FxDelayState* s) const { return s->cutoff; }
    void SetCutoff(FxDelayState* s, float v) { s->cutoff = v; }
    float GetSpeed(FxDelayState* s) const { return s->speed; }
    void SetSpeed(FxDelayState* s, float v) { s->speed = v; }
    float GetMix(FxDelayState* s) const { return s->mix; }
    void SetMix(FxDelayState* s, float v) { s->mix = v; }
    bool GetBypassDrive(FxDelayState* s) const { return s->bypassDrive; }
    void SetBypassDrive(FxDelayState* s, bool v) { s->bypassDrive = v; }
};
} // namespace vyr
