#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/BiquadSectionList.h"
#include "Vyr/Effects/Colour/VoiceSeeds.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Utils/RandomSource.h"

#include <array>

namespace vyr
{
/*  Everything the older reducer keeps, with room for 12 channels: values, hold phase, levels, the correction
    ring, the anti-aliasing cascade's histories (its coefficients are designed per call), the resonant filter
    and the two generators. A plain record: a clone copies it whole, with generator seeds of its own. */
class ReduxState : public ProcessingElementState
{
  public:
    static constexpr std::int32_t kMaxChannels = 12;
    static constexpr std::size_t kRing = 32;
    static constexpr std::size_t kCascade = 8;

    /** One cascade section's history (transposed direct form II, single precision). */
    struct SectionHistory
    {
        float s1 = 0.0f;
        float s2 = 0.0f;
    };

    ReduxState(Element* owner, std::uint64_t jitterSeed, std::uint64_t ditherSeed) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Filter histories, previous inputs, levels and the rings cleared; the hold phase and ring position
        stay. */
    void Reset() override;

    float frequency = 44100.0f;
    float jitter = 0.0f;
    /** Samples since the last new sample, with its fraction. */
    float holdPhase = 0.0f;
    std::array<float, kMaxChannels> previous{};
    std::array<float, kMaxChannels> level{};
    std::array<std::array<float, kRing>, kMaxChannels> ring{};
    std::int32_t ringPosition = 0;
    std::int32_t type = 1;
    float dither = 0.0f;
    std::int32_t bits = 32;
    std::int32_t quantizeLaw = 0;
    bool antialiasing = true;
    std::int32_t filterPosition = 0;
    std::int32_t filterMode = 0;
    float filterFreq = 10000.0f;
    float filterRes = 0.0f;
    std::array<std::array<SectionHistory, kCascade>, kMaxChannels> cascade{};
    std::array<BiquadState, kMaxChannels> resonant{};
    std::uint64_t jitterState = 0;
    std::uint64_t ditherState = 0;
    float mix = 1.0f;
};

/*  "Redux", the older sample-rate and bit reducer (a legacy type): works in the host's sample domain, takes
    its held samples by linear interpolation between host samples, and band-limits each transition by adding
    a band-limited step ("Blocker") or impulse ("Decimate") from two oversampled tables into a short
    per-channel ring; a 16th-order Butterworth cascade in front guards against aliasing. Linear or mu-law
    quantisation with uniform dither, a resonant filter before or after, a dry/wet mix.
    The tail covers the longest hold period, the ring and the cascade's decay. Threads: as
    BasicProcessingElement. */
class Redux : public BasicProcessingElement
{
  public:
    /** The seed the states' generators are drawn from at first. */
    static constexpr std::uint64_t kRandomStart = 0x5EED5ULL;
    static constexpr std::size_t kParameterCount = 12;
    static constexpr float kMinFrequency = 200.0f;
    /** The twelve descriptions, once per process, and the transition tables. Threads: start-up. */
    static void RegisterParameters();
    /** Frequency, Bits, Jitter, Type, QuantizeLaw, Dither, FilterFreq, FilterRes, FilterMode,
        FilterPosition, Antialiasing, Mix. */
    static const std::array<ParameterId, kParameterCount>& GetIds() noexcept;
    static ParameterId GetIdByName(const char* name) noexcept;
    /** The tail at a rate, in samples. */
    static std::int32_t TailSamples(float sampleRate) noexcept;

    /** Generic ids "Param0" to "Param11": Frequency, Type, Bits, Jitter, Dither, QuantizeLaw, Antialiasing,
        FilterMode, FilterPosition, FilterFreq, FilterRes, Mix. */
    explicit Redux(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** A voice's generators draw from seeds of its key and how often the key was played, so that one voice's
        draws do not depend on which other voices started before it. */
    void StartVoice(RenderContext& context, const Event& event) override;

    std::uint64_t NextSeed() noexcept { return random.NextSeed(); }
    void SetRandomSeed(std::uint64_t seed) noexcept { random.SetSeed(seed); }

  private:
    float GetFloat(ReduxState* s, std::size_t slot) const;
    void SetFloat(ReduxState* s, std::size_t slot, float value);
    std::int32_t GetInt(ReduxState* s, std::size_t slot) const;
    void SetInt(ReduxState* s, std::size_t slot, std::int32_t value);
    bool GetAntialiasing(ReduxState* s) const { return s->antialiasing; }
    void SetAntialiasing(ReduxState* s, bool value) { s->antialiasing = value; }

    /** A fixed start: the same document renders the same every time. */
    RandomSource random{kRandomStart};
    VoiceSeeds voiceSeeds;
};
} // namespace vyr
