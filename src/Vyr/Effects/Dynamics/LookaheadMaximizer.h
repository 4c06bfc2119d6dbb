#pragma once

#include "Vyr/DSP/MovingAverages.h"
#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/DSP/WindowMaximum.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <array>
#include <memory>
#include <vector>

namespace vyr
{
class MeterFifo;

/** The eight settings of a lookahead maximizer, in their registration order. */
struct MaximizerSettings
{
    float threshold = -6.0f;
    float attack = 0.0f;
    float lookahead = 2.0f;
    float release = 10.0f;
    float ceiling = -0.1f;
    float knee = 0.0f;
    float releaseBlend = 0.1f;
    float slewRate = 20.0f;
};

/** The registry ids of one maximizer type's eight parameters, in registration order. */
using MaximizerIds = std::array<ParameterId, 8>;

/** Registers the eight descriptions with `ownerType` as their owner. Threads: start-up. */
MaximizerIds RegisterMaximizerParameters(const char* ownerType);

/*  The settings and the level path (threshold curve, slew limiter, attack and two-speed release, window
    maximum, two moving averages of the gain) with a delay line per channel. The live state's memory comes
   from the heap when it is prepared (off the audio thread); a per-voice clone's from the voice's arena, which
   the element has the voice pool reserve up front. A clone takes the settings only and is prepared before
   use. There is no reset: after a pause the smoothers go on from their last values. */
class LookaheadMaximizerState : public ProcessingElementState
{
  public:
    static constexpr std::size_t kMaxLines = 16;
    /** The lines take blocks of at most this many samples. */
    static constexpr std::uint32_t kLineChunk = 2048;
    static constexpr float kMaxLookaheadMs = 20.0f;

    explicit LookaheadMaximizerState(Element* owner) noexcept : ProcessingElementState(owner) {}
    LookaheadMaximizerState(const LookaheadMaximizerState& other) noexcept
        : ProcessingElementState(other), settings(other.settings)
    {
    }

    ElementState* Clone(MemoryPool& pool) const override;
    /** The level path for the rate and a delay line for each channel of output bus 0 (the prototype gets
        none); W from the lookahead, the averages resized to W / 2. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    /** The lookahead window in samples for a lookahead (held within 1 to 20 ms): always even. */
    static std::int32_t WindowFor(float lookaheadMs, float sampleRate) noexcept;
    /** Bytes of memory a state needs for `channels` channels, blocks of `maxBlockSize` and the rate. */
    static std::size_t MemoryBytes(std::int32_t channels, std::uint32_t maxBlockSize,
                                   float sampleRate) noexcept;

    /** `n` samples of `count` channels in place; `level` and `work` are n floats of scratch. The feeds get
       the level (dB) and the processed level when attached. */
    void Process(float* const* channels, std::uint32_t count, std::uint32_t n, float* level, float* work,
                 const std::weak_ptr<MeterFifo>& levelFeed,
                 const std::weak_ptr<MeterFifo>& gainFeed) noexcept;

    std::int32_t GetWindow() const noexcept { return window; }
    std::size_t GetLineCount() const noexcept { return lineCount; }
    const MovingAverage& GetAverage(std::size_t at) const noexcept { return averages[at]; }
    /** The slew limiter's value (dB) after the last sample. */
    float GetSlewValue() const noexcept { return slewValue; }

    MaximizerSettings settings{};

  private:
    void SetWindow(std::int32_t samples) noexcept;
    void ComputeGains(float* level, std::uint32_t n) noexcept;

    float sampleRate = 0.0f;
    std::int32_t window = 0;
    WindowMaximum maximum;
    std::array<MovingAverage, 2> averages;
    // Level smoother.
    float fastRelease = 0.0f;
    float slowRelease = 0.0f;
    float attackCoefficient = 0.0f;
    float state1 = 0.0f;
    float state2 = 0.0f;
    float smoothed = 0.0f;
    float blend = 0.1f;
    /** The attack and release the coefficients were computed for (-1: none yet). */
    float coefficientAttack = -1.0f;
    float coefficientRelease = -1.0f;
    // Slew limiter (dB per sample); only falls are limited.
    float fallLimit = 3.4028235e38f;
    float slewValue = 0.0f;

    std::array<dsp::PhantomDelay, kMaxLines> lines{};
    std::size_t lineCount = 0;
    std::uint32_t lineBlock = 0;

    MemoryPool* voicePool = nullptr;
    std::vector<WindowMaximum::Entry> heapEntries;
    std::vector<float> heapFloats;
};

/*  The lookahead loudness maximizers ("Maximizer", "Velmar"): per sample the loudest channel's level in dB
    through a threshold curve with an optional soft knee, a limit on how fast it may fall, an attack and a
    two-speed release, and its maximum over the lookahead window set a gain that brings peaks to the ceiling
    and lifts what lies below the threshold by ceiling - threshold; the gain is smoothed by two moving
    averages and applied to the signal delayed by the window. No latency is reported. Two meter feeds take
    the input level and the processed level. Tail one second. Threads: as BasicProcessingElement; the feeds
    are attached while the element does not render. */
class LookaheadMaximizer : public BasicProcessingElement
{
  public:
    /** The meters the states write into, held weakly: a feed its owner drops is skipped. */
    void AttachMeters(const std::shared_ptr<MeterFifo>& levelFeed,
                      const std::shared_ptr<MeterFifo>& gainFeed);

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** The live state prepared, then each attached feed sized to one second; inside a keygroup the voice pool
        is asked for each voice's memory. */
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

  protected:
    /** Both states and the eight bindings in registration order. */
    LookaheadMaximizer(const String& typeName, const String& elementName, const MaximizerIds& ids);

    std::weak_ptr<MeterFifo> levelFeed;
    std::weak_ptr<MeterFifo> gainFeed;

  private:
    void ReserveVoiceMemory();
    float GetValue(LookaheadMaximizerState* s, std::uint16_t which) const;
    void SetValue(LookaheadMaximizerState* s, std::uint16_t which, float value);

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
