#pragma once

#include "Vyr/DSP/WsolaShifter.h"
#include "Vyr/Effects/EQ/VoicePooledEffect.h"
#include "Vyr/Effects/EffectHelpers.h"

#include <array>

namespace vyr
{
/** Five grain shifters and their values; a voice's clone takes the shifters' memory from its arena. */
class HarmonizerState : public ProcessingElementState
{
  public:
    static constexpr std::size_t kVoices = 5;

    explicit HarmonizerState(Element* owner);

    ElementState* Clone(MemoryPool& pool) const override;
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override;

    /** Voice k's ratio (detune held within an octave either way) and the shared grain length, to the shifters. */
    void UpdateVoices() noexcept;

    std::array<dsp::WSOLAShifter, kVoices> shifters;
    /** Milliseconds. */
    float grainSize = 20.0f;
    std::array<bool, kVoices> enabled{true, true, false, false, false};
    std::array<float, kVoices> detune{0.0f, 4.0f, 0.0f, 0.0f, 0.0f};
    /** dB. */
    std::array<float, kVoices> gain{};
    StateBufferMemory memory;
};

/*  "Harmonizer": up to five transposed copies of the input ("Enabled%1", "Detune%1" semitones, "Gain%1" dB,
    one shared "GrainSize"), summed in place of the input; no dry path. A new element plays voice 0 as it is
    and voice 1 a major third up. Tail one second. Threads: as BasicProcessingElement. */
class Harmonizer : public VoicePooledEffect
{
  public:
    /** Registers Enabled, Detune and Gain of voices 0 to 4 in turn, then "GrainSize" (owner "Harmonizer"),
        once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetEnabledId(std::size_t voice) noexcept;
    static ParameterId GetDetuneId(std::size_t voice) noexcept;
    static ParameterId GetGainId(std::size_t voice) noexcept;
    static ParameterId GetGrainSizeId() noexcept;

    /** Generic ids "Param0" to "Param15": Enabled0..4, Detune0..4, Gain0..4, GrainSize. */
    explicit Harmonizer(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext&) override { return static_cast<std::int32_t>(GetSampleRate()); }
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    bool GetEnabled(HarmonizerState* s, int k) const { return s->enabled[static_cast<std::size_t>(k)]; }
    void SetEnabled(HarmonizerState* s, int k, bool v) { s->enabled[static_cast<std::size_t>(k)] = v; }
    float GetDetune(HarmonizerState* s, int k) const { return s->detune[static_cast<std::size_t>(k)]; }
    void SetDetune(HarmonizerState* s, int k, float v) { s->detune[static_cast<std::size_t>(k)] = v; }
    float GetGain(HarmonizerState* s, int k) const { return s->gain[static_cast<std::size_t>(k)]; }
    void SetGain(HarmonizerState* s, int k, float v) { s->gain[static_cast<std::size_t>(k)] = v; }
    float GetGrainSize(HarmonizerState* s) const { return s->grainSize; }
    void SetGrainSize(HarmonizerState* s, float v) { s->grainSize = v; }
};
} // namespace vyr
