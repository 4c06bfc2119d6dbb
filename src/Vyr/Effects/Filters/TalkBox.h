#pragma once

#include "Vyr/Effects/Phasers/ChannelRecords.h"

#include <array>
#include <cstdint>

namespace vyr
{
/** One channel's memory: the resonant stage's previous input and four pole outputs, and the vowel filter's
    last ten outputs, newest first. */
struct TalkBoxChannel
{
    std::array<double, 5> ladder{};
    std::array<double, 10> formant{};
};

/** The values, the resonant stage's coefficients and one channel record per output channel (a voice's from
    its arena). */
class TalkBoxState : public ProcessingElementState
{
  public:
    explicit TalkBoxState(Element* owner) noexcept : ProcessingElementState(owner) {}
    TalkBoxState(const TalkBoxState& other) noexcept = default;

    /** The values and coefficients; the channel memories come from the pool when the clone is prepared. */
    ElementState* Clone(MemoryPool& pool) const override;
    /** Records for the output bus's channels, cleared, and the coefficients for the new rate. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Every channel's memory cleared; values and coefficients stay. */
    void Reset() override;
    /** The three coefficients from "Freq" and "Q" at the state's rate. */
    void UpdateCoefficients() noexcept;

    float freq = 1000.0f;
    float resonance = 0.2f;
    std::int32_t filterMode = 0;
    std::int32_t vowelMode = 0;
    double poleFeedback = 0.0;
    double poleGain = 0.0;
    double resonanceGain = 0.0;
    bool coefficientsDirty = true;
    ChannelRecords<TalkBoxChannel> channels;
};

/*  A talking vowel colour: every channel through a resonant four-pole stage (low-pass, high-pass or
   band-pass, "Freq" and "Q"), then a fixed tenth-order all-pole filter with the formants of one of five
   vowels. The filtered signal replaces the input. A legacy effect: the menus do not offer it, stored programs
   and the keygroup filter selector make it by name. Threads: as BasicProcessingElement. */
class TalkBox : public PerVoiceRecordsEffect<TalkBoxChannel>
{
  public:
    /** Input gain, then the weights of the previous ten outputs (newest first), per vowel A E I O U. */
    static const double kVowelCoefficients[5][11];

    /** Registers "FilterMode" and "VowelMode" (after the shared filter parameters), once per process.
        Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetFilterModeId() noexcept;
    static ParameterId GetVowelModeId() noexcept;

    /** Generic ids "Param0" to "Param3" are "FilterMode", "VowelMode", "Freq" and "Q". */
    explicit TalkBox(const String& elementName = String());

    /** Also answers the shared "Freq" and "Q". */
    ParameterId GetParameterId(const char* parameterName) const override;
    /** A tenth of a second. */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Legacy documents: the "TalkBox..." attribute names; a resonance is held within 0..1. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  private:
    float GetFreq(TalkBoxState* s) const { return s->freq; }
    void SetFreq(TalkBoxState* s, float v)
    {
        s->freq = v;
        s->coefficientsDirty = true;
    }
    float GetResonance(TalkBoxState* s) const { return s->resonance; }
    void SetResonance(TalkBoxState* s, float v)
    {
        s->resonance = v;
        s->coefficientsDirty = true;
    }
    std::int32_t GetFilterMode(TalkBoxState* s) const { return s->filterMode; }
    void SetFilterMode(TalkBoxState* s, std::int32_t v)
    {
        s->filterMode = v;
        s->coefficientsDirty = true;
    }
    std::int32_t GetVowelMode(TalkBoxState* s) const { return s->vowelMode; }
    void SetVowelMode(TalkBoxState* s, std::int32_t v)
    {
        s->vowelMode = v;
        s->coefficientsDirty = true;
    }
};
} // namespace vyr
