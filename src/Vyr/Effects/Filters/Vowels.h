#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/Effects/Filters/ParallelFormants.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <array>
#include <cstdint>

namespace vyr
{
/*  A point on a two-dimensional vowel plane: "MorphY" sets the first formant (800 Hz down to 200 Hz),
    "MorphX" the second (2500 Hz down to 640 Hz); from three formants on, the higher formants and the first
    two's widths are weighted by inverse distance over a table of 27 vowels. Two to five sections per channel
    run in parallel and are averaged; "Formant" shifts every centre by up to an octave, "Mode" picks low-pass,
    band-pass or high-pass sections. Threads: as BasicProcessingElement. */
class Vowels : public BasicProcessingElement
{
  public:
    static constexpr std::size_t kFormants = 5;
    static constexpr std::size_t kRows = 27;
    /** F1 to F5 in Hz per vowel. */
    static const double kFormantTable[kRows][kFormants];

    /** One designed formant: its centre before the shift, and its Q. */
    struct Formant
    {
        double centre = 0.0;
        double q = 0.0;
    };

    /** A fixed record: five formants for each of twelve channels. */
    class State : public ProcessingElementState
    {
      public:
        explicit State(Element* owner) noexcept : ProcessingElementState(owner) {}
        ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
        /** Memories cleared; the bank is redesigned at the next block, for the new rate. */
        void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
        void Reset() override;
        void UpdateCoefficients() noexcept;
        /** "NumFormants" held within 2..5. */
        std::size_t FormantCount() const noexcept;
        /** The unshifted centres and Q values of the point (MorphX, MorphY) for `count` formants. */
        static std::array<Formant, kFormants> Design(float morphX, float morphY, std::size_t count) noexcept;

        float morphX = 0.5f;
        float morphY = 0.5f;
        float formant = 0.0f;
        bool coefficientsDirty = true;
        std::int32_t mode = 1;
        std::int32_t numFormants = 5;
        std::array<BiquadState, kFormants * kFormantChannels> formantFilters{};
    };

    /** Registers "MorphX", "MorphY", "Formant", "Mode", "NumFormants", once per process. Threads: start-up.
     */
    static void RegisterParameters();
    static ParameterId GetMorphXId() noexcept;
    static ParameterId GetMorphYId() noexcept;
    static ParameterId GetFormantId() noexcept;
    static ParameterId GetModeId() noexcept;
    static ParameterId GetNumFormantsId() noexcept;

    /** Generic ids "Param0" to "Param4" are the five parameters in registration order. */
    explicit Vowels(const String& elementName = String());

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
