#pragma once

#include "Vyr/DSP/DualDelayDsp.h"
#include "Vyr/Effects/Delays/DelayElement.h"
#include "Vyr/Effects/EffectHelpers.h"

namespace vyr
{
/*  The values and the two lines, laid over memory at Prepare: the heap for the element's own states, the
    voice's arena for a voice's clone. A clone copies the values, not the lines. */
class DualDelayState : public ProcessingElementState
{
  public:
    explicit DualDelayState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values only. */
    DualDelayState(const DualDelayState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Lines for 5 s and the modulation's swing; none for the prototype. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override;

    DualDelayDsp dsp;
    StateBufferMemory memory;
};

/*  Two delay lines with delay and feedback ratios between the sides, a feedback rotation (90 degrees is a
    ping-pong), width and rotation at input and output, low-cut, high-cut and peak filters in the loop, sine
    modulation with a phase offset between the lines, and delay changes that glide. Older programs use it;
    a bus of fewer than two channels passes unchanged. Threads: as BasicProcessingElement. */
class DualDelay : public DelayElement
{
  public:
    enum Index : std::size_t
    {
        kDelayTime,
        kFeedback,
        kLowCut,
        kHighCut,
        kPeakFreq,
        kPeakGain,
        kPeakQ,
        kMix,
        kRotation,
        kInputWidth,
        kOutputWidth,
        kDelayRatio,
        kFeedbackRatio,
        kInputRotation,
        kOutputRotation,
        kModDepth,
        kModRate,
        kModChannelOffset,
        kInterpolation,
        kCount
    };
    /** Registers the nineteen parameters, once per process. */
    static void RegisterParameters();
    static ParameterId GetParameterIdAt(std::size_t index) noexcept;

    static String FormatDegrees(ParameterOwner*, const float& value);
    static bool ParseDegrees(ParameterOwner*, const String& text, float& value);
    static String FormatSideRatio(ParameterOwner*, const float& value);
    static bool ParseSideRatio(ParameterOwner*, const String& text, float& value);

    /** Generic ids "Param0".."Param19" in the order above, then "SyncToHost". */
    explicit DualDelay(const String& elementName = String());

    void SetSyncToHost(bool on);

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;
    /** Version 1. */
    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    /** Documents before version 1 kept ModDepth in radians: times 2 pi, held to 0..20. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetValue(DualDelayState* s, std::size_t index) const;
    void SetValue(DualDelayState* s, std::size_t index, float v);
    std::int32_t GetInterpolation(DualDelayState* s) const;
    void SetInterpolation(DualDelayState* s, std::int32_t v);
};
} // namespace vyr
