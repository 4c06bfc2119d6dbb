#pragma once

#include "Vyr/Effects/Colour/GranulizerDsp.h"
#include "Vyr/Effects/Colour/VoiceSeeds.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"
#include "Vyr/Utils/RandomSource.h"

#include <array>
#include <atomic>

namespace vyr
{
/*  The grain engine and the three tune values as last set (the engine holds their sum). The live state's
    lines come from the heap, sized for every setting the ranges allow; a per-voice clone copies the values
    only and takes its channels and lines from the voice's arena when it is prepared, within the element's
    per-voice bound. */
class GranulizerState : public ProcessingElementState
{
  public:
    explicit GranulizerState(Element* owner);
    GranulizerState(const GranulizerState& other, MemoryPool* pool) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override { engine.Reset(); }

    GranulizerDsp engine;
    std::int32_t coarseTune = 0;
    float fineTune = 0.0f;
    float detuneSpread = 0.0f;

  private:
    MemoryPool* voicePool = nullptr;
};

/*  "Granulizer": a grain delay. Each channel records its input and plays it back as overlapping windowed
    grains around a delay time, transposed ("CoarseTune", "FineTune", random "DetuneSpread"), scattered
    ("DelaySpread"), started every "Period" (with "Jitter"), "Density" times overlapping, in a "Direction",
    compensated for the overlap ("DensityCompensation"); the output is fed back, inverted ("Feedback"), and
    mixed with the delayed dry signal ("Mix").

    Per voice, the lines are sized for the settings when the element is prepared (at most kVoiceSeconds),
    reserved up front in the voice pool; reads stay within them. Tail: two periods, the delay times the
    feedback's passes to -90 dB, and the DC blocker's settling; endless at a feedback of 1.
    Threads: as BasicProcessingElement. */
class Granulizer : public BasicProcessingElement
{
  public:
    /** The seed the states' generators are drawn from at first. */
    static constexpr std::uint64_t kRandomStart = 0x5EED10ULL;
    static constexpr std::size_t kParameterCount = 12;
    /** The longest line a voice's state holds per channel. */
    static constexpr float kVoiceSeconds = 4.0f;

    /** The twelve descriptions, once per process, in the order of GetIds. Threads: start-up. */
    static void RegisterParameters();
    /** CoarseTune, FineTune, DetuneSpread, Delay, DelaySpread, Period, Jitter, Density, Mix, Feedback,
        Direction, DensityCompensation. */
    static const std::array<ParameterId, kParameterCount>& GetIds() noexcept;
    static ParameterId GetIdByName(const char* name) noexcept;
    /** What the engine is prepared with: the element's maxima and ratio bounds. */
    static GranulizerDsp::Limits EngineLimits(std::uint32_t blockSize) noexcept;

    explicit Granulizer(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;
    /** A voice's grains draw from a seed of its key and how often the key was played, so that one voice's
        grains do not depend on which other voices started before it. */
    void StartVoice(RenderContext& context, const Event& event) override;

    /** A seed for a state's generators at its preparation. Threads: the thread that prepares states. */
    std::uint32_t NextSeed() noexcept { return static_cast<std::uint32_t>(random.NextInt()); }
    void SetRandomSeed(std::uint64_t seed) noexcept { random.SetSeed(seed); }
    /** Samples of line a voice's state holds per channel: the need of the settings at the last preparation
        (0 before), at most kVoiceSeconds. */
    std::uint64_t GetVoiceLineCapacity() const noexcept { return voiceCapacity.load(); }

  private:
    float GetFloat(GranulizerState* s, std::size_t slot) const;
    void SetFloat(GranulizerState* s, std::size_t slot, float value);
    std::int32_t GetCoarseTune(GranulizerState* s) const { return s->coarseTune; }
    void SetCoarseTune(GranulizerState* s, std::int32_t value);
    std::int32_t GetDirection(GranulizerState* s) const { return s->engine.GetDirection(); }
    void SetDirection(GranulizerState* s, std::int32_t value) { s->engine.SetDirection(value); }
    void ReserveVoiceMemory();

    /** A fixed start: the same document renders the same every time. */
    RandomSource random{kRandomStart};
    VoiceSeeds voiceSeeds;
    VoiceArenaRequest voiceMemory;
    std::atomic<std::uint64_t> voiceCapacity{0};
};
} // namespace vyr
