#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr
{
/*  The linked lookahead brickwall limiter: each sample the gain that brings the peak envelope (of the loudest
    channel, 63 samples back) down to the threshold is held as the smallest target over the next 200 samples,
    and applied to the signal delayed by 262 samples, so that every peak meets its own reduction. The gain
    falls at once and glides back with the release; the output gain lifts the limited signal so that its
    peaks sit at the margin. With mix 1 no output sample exceeds DecibelsToGain(margin).

    The core owns no memory: Attach hands it FloatsFor(channels) floats (the heap for a live state, a voice's
    arena for its copy), so the element and the multiband effects that run one per band carry it alike.
    Threads: Attach and Configure where the owner prepares; the rest on the audio thread, allocation-free. */
class BrickwallLimiterCore
{
  public:
    static constexpr std::uint32_t kRingLength = 64;
    static constexpr std::uint32_t kWindowLength = 200;
    /** The fixed delay of the signal path: 63 + 199 samples at every rate. */
    static constexpr std::uint32_t kDelay = kRingLength - 1 + kWindowLength - 1;

    struct Settings
    {
        float thresholdDb = 0.0f;
        float marginDb = 0.0f;
        float releaseMs = 100.0f;
        float mix = 1.0f;
    };

    static std::size_t FloatsFor(std::uint32_t channels) noexcept
    {
        return kWindowLength + static_cast<std::size_t>(channels) * (kRingLength + kWindowLength);
    }

    /** Rings and lines for `channels` channels in `memory` (FloatsFor floats); null or 0 channels leaves the
        core unattached, and Process then passes the signal unchanged. Reset follows. */
    void Attach(float* memory, std::uint32_t channels) noexcept;
    /** Envelope decay for the rate (2^(-101.17787 / trunc(fs)), a fall of about 609 dB per second). */
    void SetSampleRate(float sampleRate) noexcept;
    /** Envelope 0, gain 1, every ring and line zeroed, every pending gain 1. */
    void Reset() noexcept;

    /** `frames` samples of the first `count` channels in place (held at the attached channels). The settings
        are held within their ranges here: modulation can carry them anywhere. */
    void Process(float* const* channels, std::uint32_t count, std::uint32_t frames,
                 const Settings& settings) noexcept;

    std::uint32_t GetChannelCount() const noexcept { return channelCount; }
    float GetCurrentGain() const noexcept { return currentGain; }
    float GetSampleRate() const noexcept { return sampleRate; }

  private:
    /** The derived gains and the release glide for the settings, recomputed only when they change. */
    void Configure(const Settings& settings) noexcept;

    float* window = nullptr;
    float* rings = nullptr;
    float* lines = nullptr;
    std::uint32_t channelCount = 0;
    std::uint32_t inputIndex = 0;
    std::uint32_t outputIndex = 0;
    float sampleRate = 0.0f;
    float envelopeDecay = 0.0f;
    float envelope = 0.0f;
    float currentGain = 1.0f;

    Settings configured{};
    bool configuredValid = false;
    float thresholdGain = 1.0f;
    float outputGain = 1.0f;
    float releaseCoefficient = 0.0f;
    float releaseComplement = 1.0f;
};
} // namespace vyr
