#pragma once

// A stereo feedback delay whose delay is a chain of up to 16 damped allpass stages per channel, their lengths a
// geometric series adding up to the delay, so that a repeat returns as a cloud. The feedback crosses between the
// channels by a rotation and passes a short line whose delay wanders on a smoothed random walk.

#include "Vyr/DSP/FirstOrderSections.h"

#include <cstddef>
#include <cstdint>
#include <random>

namespace vyr
{
/** The values the owner writes between blocks (a voice's copy takes them all). */
struct DiffuseDelaySettings
{
    float feedback = 0.0f;
    float diffusion = 0.5f;
    float delayTime = 0.125f;
    float timeSpread = 1.0f;
    float damp = 0.0f;
    float mix = 0.5f;
    float crossTalk = 0.0f;
    float randomness = 0.0f;
    float modRate = 1.0f;
    float modDepth = 0.0f;
    bool tempoSync = false;
    float tempo = 120.0f;
    /** The network is laid out anew (and emptied) at the start of the next block. */
    bool rebuildPending = true;
};

/*  Prepare lays the network (for a 1 s delay) and the modulated lines over memory the owner gives (FloatsFor
    floats; a voice's arena); a rebuild lays the stages out within it, so nothing allocates. Audio thread only.
    Values are held to their ranges where used. */
class DiffuseDelayDsp : public DiffuseDelaySettings
{
  public:
    static constexpr std::size_t kMaxStages = 16;
    static constexpr float kMinSeconds = 0.01f;
    static constexpr float kMaxSeconds = 1.0f;

    static std::size_t FloatsFor(float sampleRate) noexcept;
    /** Stages for a total of `total` samples at a spread: the most (up to 16) whose shortest is above 64. */
    static std::size_t StageCount(double total, float spread) noexcept;
    /** The n stage lengths of a channel, adding up to total. */
    static void StageLengths(double* lengths, std::size_t n, std::size_t channel, double total, float spread,
                             float randomness) noexcept;

    /** Null memory: the kernel stays inactive. */
    void Prepare(float sampleRate, float* memory) noexcept;
    bool IsPrepared() const noexcept { return memory != nullptr; }
    void Reset() noexcept;
    /** Channels 0 and 1 in place. */
    void Process(float* left, float* right, std::uint32_t frames) noexcept;
    std::int32_t GetTailLength() const noexcept;
    /** The delay in seconds: synced beats at the tempo; held to 0.01..1 s. */
    float DelaySeconds() const noexcept;

    std::size_t GetStageCount() const noexcept { return stageCount; }
    std::size_t GetStageLength(std::size_t channel, std::size_t stage) const noexcept
    {
        return chains[channel][stage].length;
    }

  private:
    struct Stage
    {
        OnePoleFilter filter;
        std::uint64_t index = 0;
        std::uint64_t length = 1;
        float* buffer = nullptr;
    };
    struct RandomWalkLine
    {
        float* buffer = nullptr;
        std::uint64_t mask = 0;
        std::uint64_t writeIndex = 0;
        std::mt19937 generator;
        float previousTarget = 0.0f;
        float nextTarget = 0.0f;
        std::uint64_t segmentPosition = 0;
        std::uint64_t segmentLength = 0;
        OnePoleFilter smoother;

        float Process(float x, float sampleRate, float rate, float depth) noexcept;
        void Clear() noexcept;
    };

    void Rebuild() noexcept;
    std::uint64_t NetworkFloats() const noexcept;
    std::uint64_t ModLineFloats() const noexcept;

    Stage chains[2][kMaxStages];
    RandomWalkLine modLines[2];
    float lastOutput[2] = {0.0f, 0.0f};
    std::size_t stageCount = 1;
    float sampleRate = 44100.0f;
    float* memory = nullptr;
};
} // namespace vyr
