#pragma once

#include "Vyr/DSP/Biquad.h"

#include <array>
#include <cstdint>

namespace vyr
{
/*  The careful bipolar filter: one biquad section per channel (up to 12), three laws from position to
    cutoff, a resonance, and click-free side changes: crossing between low-pass, pass-through and high-pass
    fades the old filter out to the dry signal over 128 samples, clears the sections and fades the new one in
    over 128 more. A plain value embedded in its user's state; processes whole channel buffers.
    Threads: the thread that renders its owner. */
class VyrFilterHelper2
{
  public:
    static constexpr std::int32_t kMaxChannels = 12;
    static constexpr std::int32_t kFadeLength = 128;

    /** Identity sections, everything 0; fills the shared cutoff table. */
    void Init();
    /** Cutoff law: 0 exponential from 20 Hz, 1 and 2 over the shared table (2 is what most users take). */
    void SetMode(std::int32_t value) noexcept;
    void SetPosition(float value) noexcept;
    void SetResonance(float value) noexcept;
    /** Channel count (clamped to 0..12) and rate; the sections' history cleared; the next change applies
        without a fade. */
    void Prepare(std::int32_t channelCount, float rate) noexcept;
    /** Filters n samples of each channel in place. */
    void Process(float* const* channels, std::int32_t n) noexcept;
    /** Whether Process would leave finite samples as they are: nothing to apply or fade, and every channel's
        section the identity with no history ("Off"). */
    bool PassesThrough() const noexcept;

    float GetPosition() const noexcept { return position; }
    float GetResonance() const noexcept { return resonance; }
    std::int32_t GetMode() const noexcept { return mode; }
    /** The channels of the last Prepare, which Process filters. */
    std::int32_t GetChannelCount() const noexcept { return channels; }
    std::int32_t GetFadePhase() const noexcept { return fadePhase; }
    float GetAppliedPosition() const noexcept { return appliedPosition; }
    /** The cutoff in Hz and Q of the current settings. */
    void ComputeCutoff(float& cutoff, float& q) const noexcept;

  private:
    static std::int32_t SideOf(float p) noexcept { return p > 0.001f ? 1 : (p < -0.001f ? -1 : 0); }
    void UpdateCoefficients() noexcept;
    void ResetSections() noexcept;
    /** Runs every channel's section over n samples from `start`. */
    void ProcessSections(float* const* buffers, std::int32_t start, std::int32_t n) noexcept;
    void Fade(float* const* channels, std::int32_t start, std::int32_t length, bool fadingOut) noexcept;

    std::array<BiquadState, kMaxChannels> sections{};
    std::int32_t fadePhase = 0;
    std::int32_t fadeCount = 0;
    std::int32_t channels = 0;
    std::int32_t mode = 0;
    float sampleRate = 0.0f;
    float position = 0.0f;
    float appliedPosition = 0.0f;
    float resonance = 0.0f;
    bool dirty = false;
    bool fresh = false;
};
} // namespace vyr
