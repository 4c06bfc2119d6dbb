#pragma once

// The nested diffuse delay: each channel runs through one line of sixteen nested allpass junctions, their
// positions drawn around an even spacing from a seed and their gains shaped across the delay with random
// signs. No feedback path: the decay comes from the nesting. Every rebuild fades its set in over 0.1 s.

#include "Vyr/DSP/NestedAllpassLine.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vyr
{
/** The values the owner writes between blocks (a voice's copy takes them all). */
struct DiffuseDelayNestedSettings
{
    float delayTime = 0.05f;
    float timeSpread = 1.0f;
    float diffusion = 0.1f;
    float mix = 1.0f;
    std::int32_t seed = 0;
    std::int32_t shape = 0;
    float curve = 0.0f;
    bool tempoSync = false;
    float tempo = 120.0f;
    /** The junctions are computed anew at the start of the next block. */
    bool rebuildPending = true;
};

/*  Prepare lays one line per channel over memory the owner gives (FloatsFor floats; a voice's arena), so that
    nothing allocates. Audio thread only. Values are held to their ranges where used: modulation can carry
    them anywhere. */
class DiffuseDelayNestedDsp : public DiffuseDelayNestedSettings
{
  public:
    static constexpr std::size_t kMaxChannels = 12;
    static constexpr std::size_t kJunctions = NestedAllpassLine::kJunctions;
    static constexpr float kMinSeconds = 0.001f;
    static constexpr float kMaxSeconds = 1.0f;

    enum Shape : std::int32_t
    {
        kRamp,
        kUniform,
        kExp,
        kRampDown,
        kParabolic,
        kInverseParabolic,
        kParametric,
        kShapeCount
    };

    /** Floats of `channels` lines (1 s and ten samples each) at a rate. */
    static std::size_t FloatsFor(std::size_t channels, float sampleRate) noexcept;
    /** The gain envelope of a shape at x (0..1) with a curve (-1..1). */
    static double ShapeValue(std::int32_t shape, double x, float curve) noexcept;
    /** Segment lengths and gains of channel `channel`'s junctions. */
    void ComputeTaps(std::size_t channel, double* lengths, double* gains) const noexcept;

    /** Lines for `channels` channels (at most kMaxChannels) over memory; none when memory is null. */
    void Prepare(std::size_t channels, float sampleRate, float* memory) noexcept;
    std::size_t GetChannelCount() const noexcept { return channelCount; }
    /** Audio cleared and fades abandoned; the junctions stay. */
    void Reset() noexcept;
    /** The first min(channels, prepared) channels in place. */
    void Process(float* const* channels, std::size_t count, std::uint32_t frames) noexcept;
    std::int32_t GetTailLength() const noexcept;
    /** The delay in seconds: synced beats at the tempo; held to 0.001..1 s. */
    float DelaySeconds() const noexcept;
    const NestedAllpassLine& GetLine(std::size_t channel) const noexcept { return lines[channel]; }

  private:
    /** What the junctions are computed from: the same key gives the same junctions. */
    struct TapKey
    {
        float seconds = -1.0f;
        float sampleRate = 0.0f;
        float timeSpread = 0.0f;
        float diffusion = 0.0f;
        std::int32_t seed = 0;
        std::int32_t shape = 0;
        float curve = 0.0f;
        std::size_t channels = 0;

        bool operator==(const TapKey&) const = default;
    };

    void Rebuild() noexcept;
    TapKey CurrentKey() const noexcept;

    std::array<NestedAllpassLine, kMaxChannels> lines;
    /** The junctions of the last rebuild, given again while nothing changed. */
    TapKey computedKey;
    double computedLengths[kMaxChannels][kJunctions] = {};
    double computedGains[kMaxChannels][kJunctions] = {};
    std::size_t channelCount = 0;
    float sampleRate = 44100.0f;
};
} // namespace vyr
