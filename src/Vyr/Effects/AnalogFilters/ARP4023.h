#pragma once

#include "Vyr/Effects/AnalogFilters/ARP4023Circuit.h"
#include "Vyr/Effects/Filters/TrackingFilter.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/** The parameter values and one circuit per channel; a per-voice clone takes its circuits from the voice's
    arena, starts them silent and runs without oversampling. */
class ARP4023State : public ProcessingElementState
{
  public:
    /** Channels a state filters; a bus with more passes its further channels unchanged. */
    static constexpr std::int32_t kMaxChannels = 12;

    explicit ARP4023State(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values and note of another state with oversampling 1, as many fresh circuits drawing on `pool`
        (null: the heap), dirty. */
    ARP4023State(const ARP4023State& other, MemoryPool* pool) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Fresh circuits for the channels of the output bus; dirty. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** One silent circuit per channel (within what Prepare reserved); coefficients stay. */
    void Reset() override;
    /** The stored oversampling held in 1..4. */
    std::int32_t Factor() const noexcept;
    /** The key-tracked cutoff in Hz: above 0, at most half the base rate and below half the working rate. */
    float Cutoff() const noexcept;
    /** The switches and coefficients into every circuit. */
    void UpdateCoefficients() noexcept;

    float freq = 1000.0f;
    float q = 0.0f;
    float note = 60.0f;
    float voltageReference = 5.0f;
    float keyTracking = 0.0f;
    std::int32_t oversampling = 1;
    float highPass = 0.0f;
    /** Off in a new element although the registered default is on: a document without it loads on. */
    bool opaSaturation = false;
    bool otaSaturation = true;
    bool altOutput = false;
    std::vector<ARP4023Circuit, PoolAllocator<ARP4023Circuit>> channels;
    bool dirty = true;
};

/*  The 4023-type two-pole low-pass ("VCF-4023"): two OTA integrators with a diode-limited resonance network,
    an input coupling capacitor and an output high-pass ("HighPassCutoff"), solved per sample in volts. The
    input is scaled by "VoltageReference" (1 to 15 V) before the circuit and back after, so a higher reference
    drives the OTAs' tanh ("OTA_Saturation") and the op-amps' 15 V rails ("OPA_Saturation") harder.
    "AltOutput" taps the first integrator. An insert runs 1 to 4 times the rate by sample-and-hold; a voice's
    copy runs at the rate and follows the note by "KeyTracking". Made only by its type name, "ARP4023".
    Threads: as BasicProcessingElement. */
class ARP4023 : public TrackingFilter<ARP4023State>
{
  public:
    /** Registers "VoltageReference", "Oversampling", "HighPassCutoff", "OTA_Saturation", "OPA_Saturation"
        and "AltOutput" once per process, after the shared filter parameters. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetVoltageReferenceId() noexcept;
    static ParameterId GetOversamplingId() noexcept;
    static ParameterId GetHighPassCutoffId() noexcept;
    static ParameterId GetOtaSaturationId() noexcept;
    static ParameterId GetOpaSaturationId() noexcept;
    static ParameterId GetAltOutputId() noexcept;

    /** Generic ids "Param0" to "Param8": Freq, Q, KeyTracking, VoltageReference, Oversampling,
        HighPassCutoff, OPA_Saturation, OTA_Saturation, AltOutput. */
    explicit ARP4023(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    float GetVoltageReference(ARP4023State* s) const { return s->voltageReference; }
    void SetVoltageReference(ARP4023State* s, float value) { s->voltageReference = value; }
    std::int32_t GetOversampling(ARP4023State* s) const { return s->oversampling; }
    void SetOversampling(ARP4023State* s, std::int32_t value);
    float GetHighPass(ARP4023State* s) const { return s->highPass; }
    void SetHighPass(ARP4023State* s, float value);
    bool GetOtaSaturation(ARP4023State* s) const { return s->otaSaturation; }
    void SetOtaSaturation(ARP4023State* s, bool value);
    bool GetOpaSaturation(ARP4023State* s) const { return s->opaSaturation; }
    void SetOpaSaturation(ARP4023State* s, bool value);
    bool GetAltOutput(ARP4023State* s) const { return s->altOutput; }
    void SetAltOutput(ARP4023State* s, bool value);
};
} // namespace vyr
