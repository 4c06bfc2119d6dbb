#pragma once

#include "Vyr/DSP/OversamplerStage.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/** The outputs of the four stages of one channel, in units of 0.052 V (the saturation scale), so that a
    stage's nonlinearity is plainly tanh. */
struct LadderStages
{
    float s0 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    float s3 = 0.0f;
};

/*  The parameter values, the cached coefficient of the zero-delay solver, and per channel the stages and the
    two oversamplers of the "Precise" scheme. The element's own two states keep the three vectors on the heap;
    a per-voice clone takes them from the voice's arena. */
class MoogLadderState : public ProcessingElementState
{
  public:
    /** Channels a state filters; a bus with more passes its further channels unchanged. */
    static constexpr std::int32_t kMaxChannels = 12;

    explicit MoogLadderState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The parameter values of another state, empty vectors drawing on `pool` (null: the heap), the
        coefficient out of date and note 60. */
    MoogLadderState(const MoogLadderState& other, MemoryPool* pool) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Stages and oversamplers for each channel of the output bus (oversamplers designed for the rate),
        Reset, then the cached coefficient. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Every oversampler's history zeroed and one zeroed stage record per channel of the output bus (within
        what Prepare reserved). Threads: audio; no allocation. */
    void Reset() override;

    /** The oversampling factor in use: "Simple" 2, 3 or 4; "Precise" the next power of two (2 or 4). Stored
        values outside their ranges are clamped here. */
    std::int32_t Factor() const noexcept;
    /** Octaves of "Precise" oversampling (1 or 2); 0 for "Simple". */
    std::int32_t PreciseOctaves() const noexcept;
    /** The key-tracked cutoff in Hz, kept above 0 and at most half the base rate. */
    float Cutoff() const noexcept;
    /** feCoefficient for the current frequency and working rate. */
    void UpdateCoefficient() noexcept;

    std::vector<LadderStages, PoolAllocator<LadderStages>> stages;
    std::vector<OversamplerStage, PoolAllocator<OversamplerStage>> upsamplers;
    std::vector<OversamplerStage, PoolAllocator<OversamplerStage>> downsamplers;
    float freq = 1000.0f;
    float q = 0.0f;
    float resonanceTrim = 0.0f;
    float gainCompensation = 0.0f;
    float voltageRef = 0.1f;
    float keyTracking = 0.0f;
    std::int32_t algorithm = 2;
    std::int32_t oversampling = 2;
    bool changed = true;
    float feCoefficient = 0.0f;
    std::int32_t oversamplingType = 0;
    /** The voice's note; 60 outside voices. */
    std::int32_t note = 60;
};

/*  A four-stage transistor-ladder low-pass with resonance feedback, modelled in volts: an input of 1.0 stands
    for "VoltageRef", and each stage saturates through tanh at 52 mV, so a low reference stays nearly linear
    and a high one drives the ladder. Three solvers ("Algorithm": explicit Euler with a fixed coefficient,
    exponential Euler with local gains, and a linear-implicit trapezoidal step), run at 2 to 4 times the rate
    by sample-and-hold ("Simple") or half-band oversampling ("Precise"). Self-oscillates with the resonance
    trim. Per voice its cutoff follows the played note (not in the fixed-coefficient solver). Tail: one
   second. Threads: as BasicProcessingElement. */
class MoogLadder : public BasicProcessingElement
{
  public:
    /** Registers "VoltageRef", "ResonanceTrim", "GainCompensation", "Algorithm", "Oversampling" and
        "OversamplingType" once per process, after the shared filter parameters. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetVoltageRefId() noexcept;
    static ParameterId GetResonanceTrimId() noexcept;
    static ParameterId GetGainCompensationId() noexcept;
    static ParameterId GetAlgorithmId() noexcept;
    static ParameterId GetOversamplingId() noexcept;
    static ParameterId GetOversamplingTypeId() noexcept;

    /** "1.00 V" from 1 V up, else whole millivolts ("500 mV"). */
    static String FormatVoltage(ParameterOwner* element, const float& value);
    /** "250mV" is 0.25, "1 V" is 1; a bare number above 5 is millivolts, else volts. False for text that
        does not read as a number. */
    static bool ParseVoltage(ParameterOwner* element, const String& text, float& value);

    /** Generic ids "Param0" to "Param7": Freq, Q, KeyTracking, VoltageRef, ResonanceTrim, GainCompensation,
        Oversampling, OversamplingType. */
    explicit MoogLadder(const String& elementName = String());

    ParameterId GetParameterId(const char* parameterName) const override;
    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    void StoreNote(RenderContext& context, const Event& event);

    float GetFreq(MoogLadderState* s) const { return s->freq; }
    void SetFreq(MoogLadderState* s, float value);
    float GetQ(MoogLadderState* s) const { return s->q; }
    void SetQ(MoogLadderState* s, float value);
    float GetKeyTracking(MoogLadderState* s) const { return s->keyTracking; }
    void SetKeyTracking(MoogLadderState* s, float value);
    float GetVoltageRef(MoogLadderState* s) const { return s->voltageRef; }
    void SetVoltageRef(MoogLadderState* s, float value) { s->voltageRef = value; }
    float GetResonanceTrim(MoogLadderState* s) const { return s->resonanceTrim; }
    void SetResonanceTrim(MoogLadderState* s, float value);
    float GetGainCompensation(MoogLadderState* s) const { return s->gainCompensation; }
    void SetGainCompensation(MoogLadderState* s, float value);
    std::int32_t GetAlgorithm(MoogLadderState* s) const { return s->algorithm; }
    void SetAlgorithm(MoogLadderState* s, std::int32_t value) { s->algorithm = value; }
    std::int32_t GetOversampling(MoogLadderState* s) const { return s->oversampling; }
    void SetOversampling(MoogLadderState* s, std::int32_t value);
    std::int32_t GetOversamplingType(MoogLadderState* s) const { return s->oversamplingType; }
    void SetOversamplingType(MoogLadderState* s, std::int32_t value);
};
} // namespace vyr
