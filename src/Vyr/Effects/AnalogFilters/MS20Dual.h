#pragma once

#include "Vyr/Effects/AnalogFilters/MS20Core.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/** The parameter values and, per channel, a high-pass and a low-pass core; a per-voice clone takes both lists
    from the voice's arena and starts them silent. */
class MS20DualState : public ProcessingElementState
{
  public:
    static constexpr std::int32_t kMaxChannels = 12;

    explicit MS20DualState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values and note of another state, as many fresh cores drawing on `pool` (null: the heap), dirty.
     */
    MS20DualState(const MS20DualState& other, MemoryPool* pool) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Both lists one core per channel (within what Prepare reserved), memories zeroed; coefficients stay. */
    void Reset() override;
    void UpdateCoefficients() noexcept;
    /** A key-tracked cutoff, above 0 and at most half the rate. */
    float Tracked(float cutoff) const noexcept;

    /** Constructed at 3 kHz; a document without the attribute loads the registered 1 kHz. */
    float freq = 3000.0f;
    float freqHP = 20.0f;
    float q = 0.0f;
    float qHP = 0.0f;
    float resonanceTrim = 0.5f;
    float note = 60.0f;
    float keyTracking = 0.0f;
    float referenceVoltage = 1.0f;
    std::vector<MS20Core, PoolAllocator<MS20Core>> lowPass;
    std::vector<MS20Core, PoolAllocator<MS20Core>> highPass;
    bool dirty = true;
};

/*  Two 20-type cores in series per channel: a high-pass driven at its high-pass point with "FreqHP" and
    "Q_HP", then a low-pass driven at its low-pass point with "Freq" and "Q". Both cutoffs follow the note by
    "KeyTracking". Its high-pass keeps the input's polarity (the single filter's inverts). Endless tail.
    Threads: as BasicProcessingElement. */
class MS20Dual : public BasicProcessingElement
{
  public:
    /** Registers "FreqHP", "Q_HP", "ResonanceTrim" and "ReferenceVoltage" of its own once per process.
        Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetFreqHPId() noexcept;
    static ParameterId GetQHPId() noexcept;
    static ParameterId GetResonanceTrimId() noexcept;
    static ParameterId GetReferenceVoltageId() noexcept;

    /** Generic ids "Param0" to "Param6": Freq, Q, FreqHP, Q_HP, ReferenceVoltage, KeyTracking,
        ResonanceTrim. */
    explicit MS20Dual(const String& elementName = String());

    ParameterId GetParameterId(const char* parameterName) const override;
    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    void StoreNote(RenderContext& context, const Event& event);

    float GetFreq(MS20DualState* s) const { return s->freq; }
    void SetFreq(MS20DualState* s, float value);
    float GetFreqHP(MS20DualState* s) const { return s->freqHP; }
    void SetFreqHP(MS20DualState* s, float value);
    float GetQ(MS20DualState* s) const { return s->q; }
    void SetQ(MS20DualState* s, float value);
    float GetQHP(MS20DualState* s) const { return s->qHP; }
    void SetQHP(MS20DualState* s, float value);
    float GetKeyTracking(MS20DualState* s) const { return s->keyTracking; }
    void SetKeyTracking(MS20DualState* s, float value);
    float GetResonanceTrim(MS20DualState* s) const { return s->resonanceTrim; }
    void SetResonanceTrim(MS20DualState* s, float value);
    float GetReferenceVoltage(MS20DualState* s) const { return s->referenceVoltage; }
    void SetReferenceVoltage(MS20DualState* s, float value);
};
} // namespace vyr
