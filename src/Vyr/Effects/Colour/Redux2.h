#pragma once

#include "Vyr/Effects/Colour/Redux2Dsp.h"
#include "Vyr/Effects/Colour/VoiceSeeds.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Utils/RandomSource.h"

#include <array>

namespace vyr
{
/*  One reducer core. The element's own two states keep their channel records on the heap; a per-voice clone
    takes them from the voice's arena when it is prepared, with generator seeds of its own. */
class Redux2State : public ProcessingElementState
{
  public:
    Redux2State(Element* owner, std::uint64_t jitterSeed, std::uint64_t ditherSeed);
    /** The parameter values of another state, channels from `pool` at Prepare. */
    Redux2State(const Redux2State& other, MemoryPool* pool, std::uint64_t jitterSeed,
                std::uint64_t ditherSeed) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** The core for the output bus's channels and the element's rate. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override { core.Reset(); }

    Redux2Dsp core;
};

/*  "Redux": a converter at a lower, optionally jittered rate and bit depth. The input is sampled at the
    reduced rate (behind an optional anti-aliasing filter), quantised linearly or by mu-law with optional
    dither, and rebuilt through a band-limiting output filter; a resonant filter may sit before or after, and
    the result is mixed with the dry input. The tail covers the longest hold period and both filters' decay.
    Threads: as BasicProcessingElement. */
class Redux2 : public BasicProcessingElement
{
  public:
    /** The seed the states' generators are drawn from at first. */
    static constexpr std::uint64_t kRandomStart = 0x5EED6ULL;
    static constexpr std::size_t kParameterCount = 13;
    /** The thirteen descriptions, once per process, in the order of GetIds. Threads: start-up. */
    static void RegisterParameters();
    /** Frequency, Bits, Jitter, Type, QuantizeLaw, Dither, FilterFreq, FilterRes, FilterMode,
        FilterPosition, Antialiasing, Mix, BandLimitFreq. */
    static const std::array<ParameterId, kParameterCount>& GetIds() noexcept;
    static ParameterId GetIdByName(const char* name) noexcept;

    /** Generic ids "Param0" to "Param12": Frequency, Type, Bits, Jitter, Dither, QuantizeLaw, Antialiasing,
        FilterMode, FilterPosition, FilterFreq, FilterRes, Mix, BandLimitFreq. */
    explicit Redux2(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** A voice's generators draw from seeds of its key and how often the key was played, so that one voice's
        draws do not depend on which other voices started before it. */
    void StartVoice(RenderContext& context, const Event& event) override;

    /** Seeds for a new state's generators. Threads: the thread that clones or builds states. */
    std::uint64_t NextSeed() noexcept { return random.NextSeed(); }
    /** Seeds the source the states' generators are drawn from (tests). */
    void SetRandomSeed(std::uint64_t seed) noexcept { random.SetSeed(seed); }

  private:
    float GetFloat(Redux2State* s, std::size_t slot) const;
    void SetFloat(Redux2State* s, std::size_t slot, float value);
    std::int32_t GetInt(Redux2State* s, std::size_t slot) const;
    void SetInt(Redux2State* s, std::size_t slot, std::int32_t value);
    bool GetAntialiasing(Redux2State* s) const { return s->core.antialiasing; }
    void SetAntialiasing(Redux2State* s, bool value) { s->core.antialiasing = value; }

    /** A fixed start: the same document renders the same every time. */
    RandomSource random{kRandomStart};
    VoiceSeeds voiceSeeds;
};
} // namespace vyr
