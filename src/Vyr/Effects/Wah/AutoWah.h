#pragma once

#include "Vyr/DSP/BiQuadHelper.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

namespace vyr
{
/** The values, the envelope follower and the low-pass with its history (held in the state: a voice's clone
    carries its own in its pool memory). */
class AutoWahState : public ProcessingElementState
{
  public:
    explicit AutoWahState(Element* owner) noexcept : ProcessingElementState(owner) {}
    AutoWahState(const AutoWahState& other) noexcept = default;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** A new filter for the output bus's channels at the rate, its coefficients 0 until the first Process
        designs them at its first sample; the envelope and the level stay. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** The filter's history to 0; coefficients, envelope and level stay. */
    void Reset() override { filter.Clear(); }

    float q = 1.0f;
    float sensitivity = 0.69f;
    float drive = 0.0f;
    /** Linear output gain. */
    float gain = 1.0f;
    float envelope = 0.0f;
    /** Sum of the channels' absolute input values at the last sample processed. */
    float level = 0.0f;
    BiQuadHelper<BiQuadType::LowPass> filter;
    /** K = 1.9 drive / (1 - 0.95 drive), from the last Process. */
    float saturation = 0.0f;
    /** Samples since Prepare: the filter follows the envelope at every 32nd. */
    std::uint32_t designPhase = 0;
};

/*  "AutoWah" ("Auto Wah"), the older envelope-controlled filter that saved programs name: a follower of the
    input level opens a resonant low-pass ("Q") from 20 Hz to 20 kHz, faster and further with "Sensitivity";
    a soft saturation ("Drive") and the output "Gain" follow. Saved as version 1: older documents stored the
    gain as its reciprocal. Tail a tenth of a second. Threads: as BasicProcessingElement. */
class AutoWah : public BasicProcessingElement
{
  public:
    /** Registers "Q", "Sensitivity", "Drive", "Gain" (owner "AutoWah"), once per process. Threads: start-up.
     */
    static void RegisterParameters();
    static ParameterId GetQId() noexcept;
    static ParameterId GetSensitivityId() noexcept;
    static ParameterId GetDriveId() noexcept;
    static ParameterId GetGainId() noexcept;

    /** Generic ids "Param0" to "Param3": Gain, Sensitivity, Q, Drive. */
    explicit AutoWah(const String& elementName = String());

    /** The saturation's K for a drive held within 0..1. */
    static float Saturation(float drive) noexcept;

    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    /** Legacy documents: "AutoWahQ", "AutoWahSensitivity", "AutoWahDrive", and the reciprocal gain
        "AutoWahGain"; version 0: the reciprocal gain "Gain". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    float GetQ(AutoWahState* s) const { return s->q; }
    void SetQ(AutoWahState* s, float v) { s->q = v; }
    float GetSensitivity(AutoWahState* s) const { return s->sensitivity; }
    void SetSensitivity(AutoWahState* s, float v) { s->sensitivity = v; }
    float GetDrive(AutoWahState* s) const { return s->drive; }
    void SetDrive(AutoWahState* s, float v) { s->drive = v; }
    float GetGain(AutoWahState* s) const { return s->gain; }
    void SetGain(AutoWahState* s, float v) { s->gain = v; }
};
} // namespace vyr
