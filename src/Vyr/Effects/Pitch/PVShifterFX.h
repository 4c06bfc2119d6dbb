#pragma once

#include "Vyr/DSP/PhaseVocoder/PVShifter.h"
#include "Vyr/Effects/EQ/VoicePooledEffect.h"
#include "Vyr/Effects/EffectHelpers.h"

namespace vyr
{
class ElementTypeInfo;

/** The values and the phase vocoder of one state; a voice's clone takes the vocoder's memory from its arena.
 */
class PVShifterFXState : public ProcessingElementState
{
  public:
    explicit PVShifterFXState(Element* owner);

    ElementState* Clone(MemoryPool& pool) const override;
    /** The vocoder over memory for the output channels and a 120 ms frame, reset and set up. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override { shifter.Reset(); }

    /** Semitones (whole ones, halves upwards, when quantised) plus cents, held within an octave either way.
     */
    float GetSemitones() const noexcept;
    /** The window in samples, GrainSize held within 20 .. 100 ms. */
    float GetWindowSamples() const noexcept;
    /** Sets the vocoder up when the pitch, the window or the phase mode differ from what it runs. */
    void UpdateShift() noexcept;

    float detune = 0.0f;
    float fineTune = 0.0f;
    bool quantize = false;
    /** Milliseconds. */
    float grainSize = 40.0f;
    float mix = 1.0f;
    std::int32_t phaseMode = 1;
    /** dB. */
    float magnitudeThreshold = -60.0f;
    dsp::PVShifter shifter;
    StateBufferMemory memory;

  private:
    float appliedSemitones = 0.0f;
    float appliedWindow = -1.0f;
    std::int32_t appliedMode = -1;
};

/*  "PVShifterFX" (shown "PVShifter"): the bus transposed by up to twelve semitones either way by a phase
    vocoder, blended at equal power with the input that went through the same framing, so both paths lag by
    one window plus a sample. "PhaseMode" Classic, Accurate or Random; "MagnitudeThreshold" the level under
    which Accurate gives bins random phases. Not offered by the factory: its own type record makes it. Tail
   one second. Threads: as BasicProcessingElement. */
class PVShifterFX : public VoicePooledEffect
{
  public:
    static constexpr float kMaxWindowSeconds = 0.12f;

    /** Registers "Detune", "FineTune", "QuantizeTune", "GrainSize", "Mix", "MagnitudeThreshold", "PhaseMode"
        (owner "PVShifterFX") and the type record, once per process. Threads: start-up. */
    static void RegisterParameters();
    static const ElementTypeInfo& GetTypeRecord();
    static ParameterId GetDetuneId() noexcept;
    static ParameterId GetFineTuneId() noexcept;
    static ParameterId GetQuantizeTuneId() noexcept;
    static ParameterId GetGrainSizeId() noexcept;
    static ParameterId GetMixId() noexcept;
    static ParameterId GetMagnitudeThresholdId() noexcept;
    static ParameterId GetPhaseModeId() noexcept;

    /** Generic ids "Param0" to "Param6": Detune, FineTune, QuantizeTune, GrainSize, PhaseMode,
        MagnitudeThreshold, Mix. */
    explicit PVShifterFX(const String& elementName = String());

    /** The largest frame at the rate: 120 ms. */
    static std::size_t MaxFrameSamples(float sampleRate) noexcept;

    std::int32_t GetTailLength(RenderContext&) override { return static_cast<std::int32_t>(GetSampleRate()); }
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetDetune(PVShifterFXState* s) const { return s->detune; }
    void SetDetune(PVShifterFXState* s, float v) { s->detune = v; }
    float GetFineTune(PVShifterFXState* s) const { return s->fineTune; }
    void SetFineTune(PVShifterFXState* s, float v) { s->fineTune = v; }
    bool GetQuantize(PVShifterFXState* s) const { return s->quantize; }
    void SetQuantize(PVShifterFXState* s, bool v) { s->quantize = v; }
    float GetGrainSize(PVShifterFXState* s) const { return s->grainSize; }
    void SetGrainSize(PVShifterFXState* s, float v) { s->grainSize = v; }
    float GetMix(PVShifterFXState* s) const { return s->mix; }
    void SetMix(PVShifterFXState* s, float v) { s->mix = v; }
    float GetMagnitudeThreshold(PVShifterFXState* s) const { return s->magnitudeThreshold; }
    void SetMagnitudeThreshold(PVShifterFXState* s, float v);
    std::int32_t GetPhaseMode(PVShifterFXState* s) const { return s->phaseMode; }
    void SetPhaseMode(PVShifterFXState* s, std::int32_t v) { s->phaseMode = v; }
};
} // namespace vyr
