#pragma once

#include "Vyr/DSP/WsolaShifter.h"
#include "Vyr/Effects/EQ/VoicePooledEffect.h"
#include "Vyr/Effects/EffectHelpers.h"

namespace vyr
{
/** The values and the grain shifter of one state; a voice's clone takes the shifter's memory from its arena. */
class ShifterState : public ProcessingElementState
{
  public:
    explicit ShifterState(Element* owner);

    ElementState* Clone(MemoryPool& pool) const override;
    /** The shifter over memory for the output channels, the block size and the longest grain. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override { shifter.Reset(); }

    /** The pitch ratio of the values: semitones (whole ones, halves upwards, when quantised) plus cents, held
        within an octave either way. */
    float GetRatio() const noexcept;
    /** Hands the ratio and the grain length in samples to the shifter. */
    void UpdateShift() noexcept;

    float detune = 0.0f;
    float fineTune = 0.0f;
    bool quantize = false;
    /** Milliseconds. */
    float grainSize = 20.0f;
    float mix = 1.0f;
    dsp::WSOLAShifter shifter;
    StateBufferMemory memory;
};

/*  "Shifter": the bus transposed by up to twelve semitones either way by grains placed by correlation, blended
    with the input by an equal-power "Mix". "Detune" semitones, "FineTune" cents, "QuantizeTune" rounds the
    semitones, "GrainSize" 10 to 60 ms. The transposed part lags by about one grain. Tail one second. Threads:
    as BasicProcessingElement. */
class Shifter : public VoicePooledEffect
{
  public:
    /** Registers "Detune", "FineTune", "QuantizeTune", "GrainSize", "Mix" (owner "Shifter"), once per
        process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetDetuneId() noexcept;
    static ParameterId GetFineTuneId() noexcept;
    static ParameterId GetQuantizeTuneId() noexcept;
    static ParameterId GetGrainSizeId() noexcept;
    static ParameterId GetMixId() noexcept;
    static constexpr float kMaxGrainMilliseconds = 60.0f;

    /** Generic ids "Param0" to "Param4": Detune, FineTune, QuantizeTune, GrainSize, Mix. */
    explicit Shifter(const String& elementName = String());

    /** The shifter's memory for `channels` at the rate and block size. */
    static std::size_t MemoryFloats(std::size_t channels, std::uint32_t maxBlockSize, float sampleRate) noexcept;
    static std::size_t MaxGrainSamples(float sampleRate) noexcept;
    /** A grain size in milliseconds (held within 10 and kMaxGrainMilliseconds) as samples, not rounded. */
    static float GrainSamples(float milliseconds, double sampleRate) noexcept;

    std::int32_t GetTailLength(RenderContext&) override { return static_cast<std::int32_t>(GetSampleRate()); }
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetDetune(ShifterState* s) const { return s->detune; }
    void SetDetune(ShifterState* s, float v) { s->detune = v; }
    float GetFineTune(ShifterState* s) const { return s->fineTune; }
    void SetFineTune(ShifterState* s, float v) { s->fineTune = v; }
    bool GetQuantize(ShifterState* s) const { return s->quantize; }
    void SetQuantize(ShifterState* s, bool v) { s->quantize = v; }
    float GetGrainSize(ShifterState* s) const { return s->grainSize; }
    void SetGrainSize(ShifterState* s, float v) { s->grainSize = v; }
    float GetMix(ShifterState* s) const { return s->mix; }
    void SetMix(ShifterState* s, float v) { s->mix = v; }
};
} // namespace vyr
