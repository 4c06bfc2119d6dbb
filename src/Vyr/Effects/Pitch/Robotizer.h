#pragma once

#include "Vyr/DSP/LfoTables.h"
#include "Vyr/DSP/VyrFilterHelper.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

namespace vyr
{
/** The values, the carrier and its phase modulator, and a filter of its own: every voice's clone filters
    with its own memory and cutoff. */
class RobotizerState : public ProcessingElementState
{
  public:
    explicit RobotizerState(Element* owner);

    /** The values and oscillators; the copied filter starts with cleared memory. */
    ElementState* Clone(MemoryPool& pool) const override;
    /** The filter's coefficients and both increments for the rate; phases and filter memory run on. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    float depth = 1.0f;
    float mix = 0.5f;
    /** Hz. */
    float frequency = 1000.0f;
    /** Hz of the phase modulator. */
    float modulation = 1.0f;
    /** -1 (low-pass) .. 0 (off) .. 1 (high-pass). */
    float cutoff = 0.0f;
    VyrFilterHelper filter;
    dsp::LFOHelper carrier;
    dsp::LFOHelper modulator;
};

/*  "Robotizer", the older effect that saved programs name: the input times a sine carrier of "Freq" mapped to
    0..1, the carrier's phase wobbled by a slow sine of "FM" by up to "Depth" of a cycle, the result through
   the bipolar filter of "Cutoff" and blended with the input by "Mix". Tail 0. Threads: as
    BasicProcessingElement. */
class Robotizer : public BasicProcessingElement
{
  public:
    /** Registers "Freq", "Depth", "FM", "Cutoff", "Mix" (owner "Robotizer"), once per process. Threads:
        start-up. */
    static void RegisterParameters();
    static ParameterId GetFreqId() noexcept;
    static ParameterId GetDepthId() noexcept;
    static ParameterId GetFmId() noexcept;
    static ParameterId GetCutoffId() noexcept;
    static ParameterId GetMixId() noexcept;

    /** Generic ids "Param0" to "Param4": Freq, Depth, FM, Cutoff, Mix. */
    explicit Robotizer(const String& elementName = String());

    /** Whether stereo buses run in AVX2's encoding where the processor has it (the default); tests turn it
        off to check the baseline path. The values are the same either way. Threads: any. */
    static void SetAvx2(bool allowed) noexcept;

    /** Legacy documents: "RobotizerSpeed" is "Freq", "RobotizerDepth" "Depth", "RobotizerFM" "FM",
        "RobotizerCutOff" "Cutoff", "WetMix" (a percentage above 1; 1 when absent) "Mix". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    std::int32_t GetTailLength(RenderContext&) override { return 0; }
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    float GetFrequency(RobotizerState* s) const { return s->frequency; }
    void SetFrequency(RobotizerState* s, float v) { s->frequency = v; }
    float GetDepth(RobotizerState* s) const { return s->depth; }
    void SetDepth(RobotizerState* s, float v) { s->depth = v; }
    float GetModulation(RobotizerState* s) const { return s->modulation; }
    void SetModulation(RobotizerState* s, float v) { s->modulation = v; }
    float GetCutoff(RobotizerState* s) const { return s->cutoff; }
    void SetCutoff(RobotizerState* s, float v) { s->cutoff = v; }
    float GetMix(RobotizerState* s) const { return s->mix; }
    void SetMix(RobotizerState* s, float v) { s->mix = v; }
};
} // namespace vyr
