#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <array>

namespace vyr
{
/** One channel's reducer: it takes a new target every period P and ramps toward it. */
struct FormantReducer
{
    float bite = 0.0f;
    float ramp = 0.0f;
    float step = 0.0f;
    float target = 0.0f;
    double phase = 0.0;
    double period = 1.0;
};

/*  The values, a dirty flag (the filters follow at the next call), and per channel a low-pass at the first
    formant and a reducer at the formants' rate. A plain record: a clone copies it whole. */
class FormantCrusherState : public ProcessingElementState
{
  public:
    static constexpr std::int32_t kMaxChannels = 12;

    explicit FormantCrusherState(Element* owner) noexcept : ProcessingElementState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** Reset, then the filters for the element's rate. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Each channel's filter history, reducer phase and ramp back to 0. */
    void Reset() override;
    /** The two formants of the morph (Hz), the low-pass and the reducer period; clears the dirty flag. */
    void UpdateFilters() noexcept;

    float morph = 0.0f;
    float q = 10.0f;
    float formant = 0.0f;
    float mix = 1.0f;
    float bite = 0.2f;
    bool dirty = false;
    std::int32_t filterA = 0;
    std::int32_t filterB = 1;
    std::array<BiquadState, kMaxChannels> filters{};
    std::array<FormantReducer, kMaxChannels> reducers{};
    /** The formants of the last update, Hz. */
    double f1 = 0.0;
    double f2 = 0.0;
};

/*  "Formant Crusher": two vowels of a fixed table morphed into each other; the first formant sets a strongly
    resonant low-pass, and the sum of the two formants the rate of the reducer behind it, whose output moves
    between a linear ramp and hard steps ("Bite"). Mixed with the dry input. Tail: one second.
    Threads: as BasicProcessingElement. */
class FormantCrusher : public BasicProcessingElement
{
  public:
    static constexpr std::int32_t kVowels = 11;
    /** "Morph", "Q", "Formant", "Mix", "Bite", "FilterA", "FilterB", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetMorphId() noexcept;
    static ParameterId GetQId() noexcept;
    static ParameterId GetFormantId() noexcept;
    static ParameterId GetMixId() noexcept;
    static ParameterId GetBiteId() noexcept;
    static ParameterId GetFilterAId() noexcept;
    static ParameterId GetFilterBId() noexcept;
    /** The vowel's first and second formants in Hz (the index held within the table). */
    static double FirstFormant(std::int32_t vowel) noexcept;
    static double SecondFormant(std::int32_t vowel) noexcept;

    /** Generic ids "Param0" to "Param6": Morph, Formant, Bite, FilterA, FilterB, Mix, Q. */
    explicit FormantCrusher(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    float GetMorph(FormantCrusherState* s) const { return s->morph; }
    void SetMorph(FormantCrusherState* s, float v) { Store(s, s->morph, v); }
    float GetQ(FormantCrusherState* s) const { return s->q; }
    void SetQ(FormantCrusherState* s, float v) { Store(s, s->q, v); }
    float GetFormant(FormantCrusherState* s) const { return s->formant; }
    void SetFormant(FormantCrusherState* s, float v) { Store(s, s->formant, v); }
    float GetMix(FormantCrusherState* s) const { return s->mix; }
    void SetMix(FormantCrusherState* s, float v) { s->mix = v; }
    float GetBite(FormantCrusherState* s) const { return s->bite; }
    void SetBite(FormantCrusherState* s, float v) { Store(s, s->bite, v); }
    std::int32_t GetFilterA(FormantCrusherState* s) const { return s->filterA; }
    void SetFilterA(FormantCrusherState* s, std::int32_t v)
    {
        s->filterA = v;
        s->dirty = true;
    }
    std::int32_t GetFilterB(FormantCrusherState* s) const { return s->filterB; }
    void SetFilterB(FormantCrusherState* s, std::int32_t v)
    {
        s->filterB = v;
        s->dirty = true;
    }
    static void Store(FormantCrusherState* s, float& field, float v)
    {
        field = v;
        s->dirty = true;
    }
};
} // namespace vyr
