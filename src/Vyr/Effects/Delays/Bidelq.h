#pragma once

#include "Vyr/DSP/BidelqDsp.h"
#include "Vyr/Effects/Delays/DelayElement.h"
#include "Vyr/Effects/EffectHelpers.h"

namespace vyr
{
/*  The values and the kernel's memory (two lines, two diffusers, the crusher's averages, the ducker), laid
    over memory at Prepare: the heap for the element's own states, the voice's arena for a voice's clone. A
    clone copies the values, not the memory. */
class BidelqState : public ProcessingElementState
{
  public:
    explicit BidelqState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values only. */
    BidelqState(const BidelqState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Lines for 5 s and the modulation's swing; none for the prototype. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override;

    BidelqDsp dsp;
    StateBufferMemory memory;
};

/*  The dual delay with a crusher, cut and peak filters, a dispersion, a diffusion and a tape stage in each
    loop, a feedback that rotates or reflects (reflection at 0 degrees is a ping-pong), and echoes that duck
    under the dry input. A bus of fewer than two channels passes unchanged. Threads: as
    BasicProcessingElement. */
class Bidelq : public DelayElement
{
  public:
    /** In registration order. */
    enum Index : std::size_t
    {
        kTapeSaturation,
        kTapeDrive,
        kTapeWarmth,
        kReflection,
        kDelayTime,
        kLowCut,
        kHighCut,
        kPeakFreq,
        kPeakGain,
        kPeakQ,
        kPeakCompensation,
        kFeedback,
        kMix,
        kRotation,
        kInputWidth,
        kOutputWidth,
        kDelayRatio,
        kFeedbackRatio,
        kInputRotation,
        kOutputRotation,
        kModulation,
        kModDepth,
        kModRate,
        kModChannelOffset,
        kInterpolation,
        kDispersionSpread,
        kDispersionFreq,
        kDispersion,
        kDiffusionSpread,
        kDiffusionAmount,
        kDiffusion,
        kCrusherFreq,
        kCrusherBits,
        kCrusher,
        kFiltering,
        kDuckerThreshold,
        kDuckerAttack,
        kDuckerHold,
        kDuckerDecay,
        kDuckerAttenuation,
        kDuckerBypass,
        kCount
    };
    static void RegisterParameters();
    static ParameterId GetParameterIdAt(std::size_t index) noexcept;

    static String FormatPercent(ParameterOwner*, const float& value);
    static String FormatStereoRotation(ParameterOwner*, const float& value);
    static bool ParseStereoRotation(ParameterOwner*, const String& text, float& value);
    static String FormatCrusherFreq(ParameterOwner*, const std::int32_t& value);

    /** Generic ids "Param0".."Param34": the delay, loop and stage parameters (not the ducker's). */
    explicit Bidelq(const String& elementName = String());

    void SetSyncToHost(bool on);

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetFloat(BidelqState* s, std::size_t index) const;
    void SetFloat(BidelqState* s, std::size_t index, float v);
    bool GetBool(BidelqState* s, std::size_t index) const;
    void SetBool(BidelqState* s, std::size_t index, bool v);
    std::int32_t GetInt(BidelqState* s, std::size_t index) const;
    void SetInt(BidelqState* s, std::size_t index, std::int32_t v);
};
} // namespace vyr
