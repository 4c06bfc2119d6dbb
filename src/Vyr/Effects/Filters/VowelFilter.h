#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/Effects/Filters/ParallelFormants.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <array>
#include <cstdint>

namespace vyr
{
/*  The formants of a vowel on the input: up to four second-order sections per channel in parallel, their
    centres morphed linearly between two of eleven vowels ("FilterA" at "Morph" 0, "FilterB" at 1) and shifted
    by "Formant" octaves, all of width "Q"; low-pass, band-pass or high-pass sections by "Mode". The filtered
    signal replaces the input. Threads: as BasicProcessingElement. */
class VowelFilter : public BasicProcessingElement
{
  public:
    static constexpr std::size_t kFormants = 4;
    static constexpr std::size_t kVowels = 11;
    static const char* const kVowelNames[kVowels];
    /** F1 to F4 in Hz per vowel. */
    static const double kFormantTable[kVowels][kFormants];

    /** A fixed record: four formants for each of twelve channels. */
    class State : public ProcessingElementState
    {
      public:
        explicit State(Element* owner) noexcept : ProcessingElementState(owner) {}
        ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
        /** Memories cleared; the bank is redesigned at the next block, for the new rate. */
        void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
        void Reset() override;
        void UpdateCoefficients() noexcept;
        /** The formant count in use: "NumFormants" held within 1..4. */
        std::size_t FormantCount() const noexcept;

        float morph = 0.0f;
        float q = 10.0f;
        float formant = 0.0f;
        bool coefficientsDirty = true;
        std::int32_t filterA = 0;
        std::int32_t filterB = 1;
        std::int32_t mode = 1;
        std::int32_t numFormants = 3;
        std::array<BiquadState, kFormants * kFormantChannels> formantFilters{};
    };

    /** Registers "Morph", "Q", "Formant", "FilterA", "FilterB", "Mode", "NumFormants", once per process.
        Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetMorphId() noexcept;
    static ParameterId GetQId() noexcept;
    static ParameterId GetFormantId() noexcept;
    static ParameterId GetFilterAId() noexcept;
    static ParameterId GetFilterBId() noexcept;
    static ParameterId GetModeId() noexcept;
    static ParameterId GetNumFormantsId() noexcept;

    /** Generic ids "Param0" to "Param6" are the seven parameters in registration order. */
    explicit VowelFilter(const String& elementName = String());

    /** One second. */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    template <typename T, T State::*field> T Get(State* s) const { return s->*field; }
    template <typename T, T State::*field> void Set(State* s, T v)
    {
        s->*field = v;
        s->coefficientsDirty = true;
    }
};
} // namespace vyr
