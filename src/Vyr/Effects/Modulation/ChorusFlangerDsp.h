#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vyr::ChorusFlangerModel
{
class Resampler;
}

namespace vyr::ChorusFlangerDsp
{
/** The values of a delay line; the model writes the target record, Process glides the current one. */
struct LineParams
{
    /** Seconds. */
    float delay = 0.0f;
    float wetGain = 0.0f;
    /** Delay swing as a fraction of the delay (0..1). */
    float modulationRatio = 0.0f;
    /** Hz. */
    float delayModulationRate = 0.0f;
    float gainModulationDepth = 0.0f;
    float gainModulationRate = 0.0f;
    /** 0 off; the amount of the one-sided saturation. */
    float distortion = 0.0f;
    float spare = 0.0f;
};

struct LineState
{
    /** Frames since the last Prepare (wraps at 2^32). */
    std::uint32_t counter = 0;
    /** Radians; the amplitude factor's phase while pitch shifting is off. */
    double amplitudePhase = 0.0;
    /** Seconds; 0 before the first frame. */
    float previousDelay = 0.0f;
};

/*  The signal engine of the analog chorus and flanger: a delay ring written with the (optionally mono)
    input, ducked and band-limited in place, read at a sinusoidally modulated delay through the polyphase
    interpolator, fed back, gain-modulated, softly saturated on its positive half, sharpened by transient
    enhancers, and mixed with the dry signal, inverted on odd channels. One delay line.

    The buffers live in memory the owner attaches at Prepare (FloatsFor floats: the heap for an insert, the
    voice's arena per voice); Process allocates nothing. Threads: the owner's; Process and the setters never
    overlap. */
class ChorusFlanger
{
  public:
    static constexpr std::uint32_t kMaxChannels = 16;
    /** Frames per inner step: longer calls run in sub-blocks of this size. */
    static constexpr std::uint32_t kSubBlock = 32;
    static constexpr std::int32_t kDelayCapacity = 32768;

    ChorusFlanger() = default;
    virtual ~ChorusFlanger() = default;

    /** Keeps the interpolator (not owned), gives it width 8 and makes the one line. */
    void SetResampler(ChorusFlangerModel::Resampler* interpolator);
    /** The one-sided saturation of a wet sample at an amount (not 0): positive samples bend towards
        (sqrt(q w + 1/4) - 1/2) / q with q the amount squared (slope 1 at 0), the others pass. */
    static float Saturate(float w, float amount) noexcept
    {
        const float q = amount * amount;
        return w > 0.0f ? (std::sqrt(q * w + 0.25f) - 0.5f) / q : w;
    }
    /** Floats of memory Prepare attaches for the channels and block size. */
    static std::size_t FloatsFor(std::uint32_t channels, std::int32_t maxBlockSize) noexcept;
    /** Ring length per channel: block + capacity + half the first phase's taps + 1. */
    std::int32_t RingLength(std::int32_t maxBlockSize) const noexcept;
    /** Attaches and zeroes the buffers, clears the envelopes, filters and line states, recomputes the
        coefficients. Line values, dry gain and feedback stay. */
    void Prepare(std::uint32_t channels, std::int32_t maxBlockSize, float sampleRate, float* memory) noexcept;

    void SetLowPassCutoff(float hz) noexcept;
    void SetHighPassCutoff(float hz) noexcept;
    /** Above 99 stored as 10000 (the conditioner follows at once). */
    void SetTransienceSpeed(float value) noexcept { transienceSpeed = value > 99.0f ? 10000.0f : value; }
    void SetDryTransientEnhancement(float value) noexcept { dryEnhancement = value; }
    void SetWetTransientEnhancement(float value) noexcept { wetEnhancement = value; }

    /** The glides' current values at their targets at once (an owner that sets its fixed values right after
        building the core, so that they do not glide in from the defaults). */
    void SettleGlides() noexcept
    {
        dryGain = dryGainTarget;
        feedback = feedbackTarget;
        current = target;
    }

    /** Input and output may be the same channel arrays. Channels beyond the prepared count are untouched. */
    void Process(float* const* input, std::uint32_t frames, float* const* output) noexcept;

    // Written by the model directly.
    bool pitchShift = true;
    bool preMono = true;
    float dryGainTarget = 1.0f;
    float feedbackTarget = 0.5f;
    LineParams target;

    // Read by tests and the model.
    float GetTransienceSpeed() const noexcept { return transienceSpeed; }
    float GetDryTransientEnhancement() const noexcept { return dryEnhancement; }
    float GetWetTransientEnhancement() const noexcept { return wetEnhancement; }
    float GetLowPassCutoff() const noexcept { return lowPassCutoff; }
    float GetHighPassCutoff() const noexcept { return highPassCutoff; }
    float GetDryGain() const noexcept { return dryGain; }
    float GetFeedback() const noexcept { return feedback; }
    const LineParams& GetCurrentLine() const noexcept { return current; }
    const LineState& GetLineState() const noexcept { return lineState; }
    std::uint32_t GetChannelCount() const noexcept { return channelCount; }

  private:
    struct ChannelState
    {
        float conditionEnvelope = 0.0f;
        float conditionSlow = 0.0f;
        float lowPass = 0.0f;
        float highPass = 0.0f;
        float dryEnvelope = 0.0f;
        float drySlow = 0.0f;
        float wetEnvelope = 0.0f;
        float wetSlow = 0.0f;
    };

    void ProcessBlock(float* const* input, std::uint32_t n, float* const* output) noexcept;
    void AdvanceParameters(std::uint32_t n) noexcept;
    void Condition(std::uint32_t p, std::int32_t first, std::uint32_t n) noexcept;
    void ReadLine(std::uint32_t processing, std::int32_t first, std::uint32_t n) noexcept;
    void Enhance(std::uint32_t processing, std::uint32_t n, float* const* output) noexcept;
    void UpdateFilterCoefficients() noexcept;
    std::int32_t Half() const noexcept;

    std::uint32_t channelCount = 0;
    std::int32_t maxBlock = 0;
    float fs = 0.0f;
    float lowPassCutoff = 10000.0f;
    float highPassCutoff = 10000.0f;
    float transienceSpeed = 5.0f;
    float dryEnhancement = 1.0f;
    float wetEnhancement = 1.0f;
    float dryGain = 1.0f;
    float feedback = 0.5f;
    float k5 = 0.0f;
    float kLP = 0.0f;
    float kHP = 0.0f;
    ChorusFlangerModel::Resampler* interpolator = nullptr;
    LineParams current;
    LineState lineState;

    std::int32_t ringLength = 0;
    std::int32_t writePosition = 0;
    std::array<float*, kMaxChannels> ring{};
    std::array<float*, kMaxChannels> dry{};
    std::array<float*, kMaxChannels> conditioned{};
    std::array<float*, kMaxChannels> lineWet{};
    std::array<float*, kMaxChannels> wetSum{};
    std::array<ChannelState, kMaxChannels> channels{};
};
} // namespace vyr::ChorusFlangerDsp
