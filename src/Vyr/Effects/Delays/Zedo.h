#pragma once

#include "Vyr/DSP/BuzzDsp.h"
#include "Vyr/Effects/Delays/DelayElement.h"
#include "Vyr/Effects/EffectHelpers.h"

namespace vyr
{
/** One tape delay kernel; its lines come from the heap for the live state, from the voice's arena for a
    voice's copy (a copy holds no lines until it is prepared). */
class BuzzState : public ProcessingElementState
{
  public:
    explicit BuzzState(Element* owner) noexcept : ProcessingElementState(owner) {}
    BuzzState(const BuzzState& other) noexcept : ProcessingElementState(other), kernel(other.kernel) {}

    ElementState* Clone(MemoryPool& pool) const override;
    /** Lines for the output bus's channels, then the element's sync flag and last tempo. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override { kernel.Reset(); }

    BuzzDsp kernel{2};
    StateBufferMemory memory;
};

/*  "Analog Tape Delay": a tape-style echo whose repeats saturate and darken each time round, whose read head
    wobbles slowly, and whose delay glides like a tape changing speed when the time changes. "Delay" is
    milliseconds, or thousandths of a beat while it follows the host tempo. Threads: as
    BasicProcessingElement. */
class Zedo : public DelayElement
{
  public:
    /** Registers the eight parameters, once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetTrashId() noexcept;
    static ParameterId GetSpreadId() noexcept;
    static ParameterId GetDelayId() noexcept;
    static ParameterId GetFeedbackId() noexcept;
    static ParameterId GetWetId() noexcept;
    static ParameterId GetDryId() noexcept;
    static ParameterId GetDistortionModeId() noexcept;
    static ParameterId GetInterpolationTimeId() noexcept;

    /** Generic ids "Param0" to "Param7": Delay, Feedback, Trash, Spread, DistortionMode, InterpolationTime,
       Dry, Wet. */
    explicit Zedo(const String& elementName = String());

    /** Switches the mode and converts the prototype's delay (seconds to a division length and back). */
    void SetSyncToHost(bool on);

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Legacy documents: the "Buzz..." attribute names, percentages for the gains. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetTrash(BuzzState* s) const { return s->kernel.GetTrash(); }
    void SetTrash(BuzzState* s, float v);
    float GetSpread(BuzzState* s) const { return s->kernel.spread; }
    void SetSpread(BuzzState* s, float v) { s->kernel.spread = v; }
    float GetDelay(BuzzState* s) const { return s->kernel.GetDelayTime() * 1000.0f; }
    void SetDelay(BuzzState* s, float v);
    float GetFeedback(BuzzState* s) const { return s->kernel.feedback; }
    void SetFeedback(BuzzState* s, float v);
    float GetWet(BuzzState* s) const { return s->kernel.wet; }
    void SetWet(BuzzState* s, float v) { s->kernel.wet = v; }
    float GetDry(BuzzState* s) const { return s->kernel.dry; }
    void SetDry(BuzzState* s, float v) { s->kernel.dry = v; }
    std::int32_t GetDistortionMode(BuzzState* s) const { return s->kernel.GetDistortionMode(); }
    void SetDistortionMode(BuzzState* s, std::int32_t v);
    float GetInterpolationTime(BuzzState* s) const { return s->kernel.GetInterpolationTime(); }
    void SetInterpolationTime(BuzzState* s, float v) { s->kernel.SetInterpolationTime(v); }
};
} // namespace vyr
