#pragma once

#include "Vyr/DSP/PitchShifterGrains.h"
#include "Vyr/Effects/EQ/VoicePooledEffect.h"
#include "Vyr/Effects/EffectHelpers.h"

namespace vyr
{
class ElementTypeInfo;

/** The grain engine of one state, which also keeps the values; a voice's clone takes the engine's lines from
   its arena. */
class PitchShifterFXState : public ProcessingElementState
{
  public:
    explicit PitchShifterFXState(Element* owner) noexcept : ProcessingElementState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override;
    /** The engine's lines for the output channels, the block and 500 ms grains, cleared; the values applied.
     */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override { grains.Reset(); }

    dsp::PitchShifterGrains grains;
    StateBufferMemory memory;
};

/*  "PitchShifterFX" (shown "Pitch Shifter"): the bus transposed by up to 1,200 cents either way by two to
   four overlapping Hann grains per channel whose read positions scatter by "PositionVariation" of the grain,
   blended at equal power with the input delayed to the grains' centre. Not offered by the factory: its own
   type record makes it. Tail one second. Threads: as BasicProcessingElement. */
class PitchShifterFX : public VoicePooledEffect
{
  public:
    static constexpr float kMaxDelayMs = 500.0f;

    /** Registers "Detune", "PositionVariation", "GrainSize", "NumVoices", "Mix" (owner "PitchShifterFX") and
        the type record, once per process. Threads: start-up. */
    static void RegisterParameters();
    static const ElementTypeInfo& GetTypeRecord();
    static ParameterId GetDetuneId() noexcept;
    static ParameterId GetPositionVariationId() noexcept;
    static ParameterId GetGrainSizeId() noexcept;
    static ParameterId GetNumVoicesId() noexcept;
    static ParameterId GetMixId() noexcept;

    /** Generic ids "Param0" to "Param4": Detune, GrainSize, PositionVariation, NumVoices, Mix. */
    explicit PitchShifterFX(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext&) override { return static_cast<std::int32_t>(GetSampleRate()); }
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetDetune(PitchShifterFXState* s) const { return s->grains.GetDetune(); }
    void SetDetune(PitchShifterFXState* s, float v) { s->grains.SetDetune(v); }
    float GetPositionVariation(PitchShifterFXState* s) const { return s->grains.GetPositionVariation(); }
    void SetPositionVariation(PitchShifterFXState* s, float v) { s->grains.SetPositionVariation(v); }
    float GetGrainSize(PitchShifterFXState* s) const { return s->grains.GetGrainSize(); }
    void SetGrainSize(PitchShifterFXState* s, float v) { s->grains.SetGrainSize(v); }
    std::int32_t GetNumVoices(PitchShifterFXState* s) const { return s->grains.GetNumVoices(); }
    void SetNumVoices(PitchShifterFXState* s, std::int32_t v) { s->grains.SetNumVoices(v); }
    float GetMix(PitchShifterFXState* s) const { return s->grains.GetMix(); }
    void SetMix(PitchShifterFXState* s, float v) { s->grains.SetMix(v); }
};
} // namespace vyr
