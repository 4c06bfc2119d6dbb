#pragma once

#include "Vyr/DSP/LfoTables.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

namespace vyr
{
/** The mix, the carrier frequency and the carrier of one ring modulator (per voice inside a keygroup). */
class RingModulatorState : public ProcessingElementState
{
  public:
    explicit RingModulatorState(Element* owner) noexcept;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The carrier's increment for the rate; the phase runs on. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    float mix = 1.0f;
    /** Hz. */
    float frequency = 1000.0f;
    dsp::LFOHelper carrier;
};

/*  "RingModulator" ("Ring Modulator"), the older ring modulator that saved programs name: every channel times
    (1 - Mix) + Mix x a sine carrier of "Freq" (0.1 Hz to 2 kHz). On silent input within its tail the carrier
    runs on untouched, so it stays continuous when sound returns. Tail a tenth of a second. Threads: as
    BasicProcessingElement. */
class RingModulator : public BasicProcessingElement
{
  public:
    /** Registers "Freq", "Mix" (owner "RingModulator"), once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetFreqId() noexcept;
    static ParameterId GetMixId() noexcept;

    /** Generic ids "Param0" and "Param1": Freq, Mix. */
    explicit RingModulator(const String& elementName = String());

    /** Legacy documents: "WetMix" (a percentage above 1; 1 when absent) is "Mix", "RingModulatorSpeed" is
        "Freq". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    float GetFrequency(RingModulatorState* s) const { return s->frequency; }
    void SetFrequency(RingModulatorState* s, float v) { s->frequency = v; }
    float GetMix(RingModulatorState* s) const { return s->mix; }
    void SetMix(RingModulatorState* s, float v) { s->mix = v; }
};
} // namespace vyr
