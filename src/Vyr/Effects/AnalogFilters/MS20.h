#pragma once

#include "Vyr/Effects/AnalogFilters/MS20Core.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/** The parameter values and one core per channel; a per-voice clone takes its cores from the voice's arena
    and starts them silent. */
class MS20State : public ProcessingElementState
{
  public:
    /** Channels a state filters; a bus with more passes its further channels unchanged. */
    static constexpr std::int32_t kMaxChannels = 12;

    explicit MS20State(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The parameter values and note of another state, as many fresh cores drawing on `pool` (null: the
        heap), dirty. */
    MS20State(const MS20State& other, MemoryPool* pool) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Fresh cores for the channels of the output bus; dirty. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Every core's memory zeroed (one per channel, within what Prepare reserved); coefficients stay. */
    void Reset() override;
    /** The key-tracked cutoff (at most half the rate), the resonance, volts and trim into every core. */
    void UpdateCoefficients() noexcept;
    /** The key-tracked cutoff in Hz, above 0 and at most half the rate. */
    float Cutoff() const noexcept;

    float freq = 1000.0f;
    float q = 0.0f;
    /** Constructed as a low-pass; a document without the attribute loads the registered 0 (high-pass). */
    float morph = 1.0f;
    float resonanceTrim = 0.5f;
    float note = 60.0f;
    float keyTracking = 0.0f;
    float referenceVoltage = 1.0f;
    std::vector<MS20Core, PoolAllocator<MS20Core>> cores;
    bool dirty = true;
};

/*  The 20-type voltage-controlled filter: two integrators with a low-pass and a high-pass injection point and
    resonance through a saturating feedback amplifier, solved per sample in volts at twice the rate. "Morph"
    ("HP/LP") splits the input between the two points, from high-pass (0, inverted) to low-pass (1). A higher
    "ReferenceVoltage" drives the feedback harder. Per voice the cutoff follows the note by "KeyTracking".
    Endless tail. Threads: as BasicProcessingElement. */
class MS20 : public BasicProcessingElement
{
  public:
    /** Registers "ResonanceTrim", "ReferenceVoltage" and "Morph" once per process, after the shared filter
        parameters. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetResonanceTrimId() noexcept;
    static ParameterId GetReferenceVoltageId() noexcept;
    static ParameterId GetMorphId() noexcept;
    /** "ReferenceVoltage" (0.5 to 5 V, logarithmic, default 1, the ladder's voltage texts) and
        "ResonanceTrim" (0 to 1, default 0.5), owned by `ownerType`: the dual filter registers its own pair.
     */
    static ParameterDescription<float> MakeReferenceVoltage(const char* ownerType);
    static ParameterDescription<float> MakeResonanceTrim(const char* ownerType);
    /** "0% (HP)", "37%", "100% (LP)". */
    static String FormatMorph(ParameterOwner* element, const float& value);

    /** Generic ids "Param0" to "Param5": Freq, Q, ReferenceVoltage, Morph, KeyTracking, ResonanceTrim. */
    explicit MS20(const String& elementName = String());

    ParameterId GetParameterId(const char* parameterName) const override;
    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    void StoreNote(RenderContext& context, const Event& event);

    float GetFreq(MS20State* s) const { return s->freq; }
    void SetFreq(MS20State* s, float value);
    float GetQ(MS20State* s) const { return s->q; }
    void SetQ(MS20State* s, float value);
    float GetKeyTracking(MS20State* s) const { return s->keyTracking; }
    void SetKeyTracking(MS20State* s, float value);
    float GetResonanceTrim(MS20State* s) const { return s->resonanceTrim; }
    void SetResonanceTrim(MS20State* s, float value);
    float GetReferenceVoltage(MS20State* s) const { return s->referenceVoltage; }
    void SetReferenceVoltage(MS20State* s, float value);
    float GetMorph(MS20State* s) const { return s->morph; }
    void SetMorph(MS20State* s, float value) { s->morph = value; }
};
} // namespace vyr
