#pragma once

#include "Vyr/DSP/DelayLines.h"
#include "Vyr/Effects/Delays/DelayElement.h"
#include "Vyr/Effects/EffectHelpers.h"

#include <array>

namespace vyr
{
/*  The values and the four lines the delay plays (left and right base taps, left and right later taps), each
    with room for twice the longest delay. The element's own states take their memory from the heap, a voice's
    clone from the voice's arena. A clone copies the values. */
class FatDelayState : public ProcessingElementState
{
  public:
    enum Tap
    {
        kLeftBase,
        kRightBase,
        kLeftLater,
        kRightLater,
        kTaps
    };

    explicit FatDelayState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values only. */
    FatDelayState(const FatDelayState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Four lines of twenty seconds (plus two samples); none for the prototype. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override;

    float delayTime = 0.1f;
    float feedback = 0.0f;
    float diffusion = 1.0f;
    float cutoff = 0.0f;
    float mix = 1.0f;
    bool ready = false;
    std::array<FilteredDelayLine, kTaps> lines{};

    /** Where the memory comes from. */
    StateBufferMemory memory;
};

/*  A stereo delay that widens one echo into four taps: left plus right feeds four independent filtered
    feedback lines; "Diffusion" D spreads their delays (d, (1 + D) d, (2 - D) d, 2 d) and fades the later taps
    in (full from D = 0.25). Plays on buses of 2, 4, 6, 7, 8 and 12 channels (channels 0 and 1; the others
    pass); other counts pass unchanged. Sleeps once its input has been silent for the base echo's 90 dB
    decay. Threads: as BasicProcessingElement. */
class FatDelay : public DelayElement
{
  public:
    /** Registers "DelayTime", "Feedback", "Diffusion", "Cutoff", "Mix", once per process. */
    static void RegisterParameters();
    static ParameterId GetDelayTimeId() noexcept;
    static ParameterId GetFeedbackId() noexcept;
    static ParameterId GetDiffusionId() noexcept;
    static ParameterId GetCutoffId() noexcept;
    static ParameterId GetMixId() noexcept;
    static constexpr float kMinSeconds = 0.01f;

    /** Generic ids "Param0" to "Param4" are the five parameters in registration order. */
    explicit FatDelay(const String& elementName = String());

    void SetSyncToHost(bool on);
    /** The four taps' delays in samples for a stored time and diffusion, each within a line of `capacity`. */
    std::array<double, FatDelayState::kTaps> TapDelays(float storedTime, float diffusion,
                                                       std::uint64_t capacity) const noexcept;
    /** Samples of each line: twice the longest delay and the interpolation's two. */
    static std::uint64_t TapCapacity(float sampleRate) noexcept;

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetDelayTime(FatDelayState* s) const { return s->delayTime; }
    void SetDelayTime(FatDelayState* s, float v) { s->delayTime = v; }
    float GetFeedback(FatDelayState* s) const { return s->feedback; }
    void SetFeedback(FatDelayState* s, float v) { s->feedback = v; }
    float GetDiffusion(FatDelayState* s) const { return s->diffusion; }
    void SetDiffusion(FatDelayState* s, float v) { s->diffusion = v; }
    float GetCutoff(FatDelayState* s) const { return s->cutoff; }
    void SetCutoff(FatDelayState* s, float v) { s->cutoff = v; }
    float GetMix(FatDelayState* s) const { return s->mix; }
    void SetMix(FatDelayState* s, float v) { s->mix = v; }
};
} // namespace vyr
