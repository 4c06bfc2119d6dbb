#pragma once

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace vyr
{
class MemoryPool;

/*  The Granulizer's grain engine: per channel a delay line recording the input, played back as overlapping
    Hann-windowed grains that read it through a delay moving linearly during the grain (transposed forward, or
    reversed), with random per-grain delay and detune, started at a jittered period. The grains are mixed with
    the input delayed by the delay setting, and part of the output is fed back, inverted, into the line.

    Every value is held within the element's ranges where it is used; every read stays inside the line; the
    grains live in a fixed pool per channel (a start beyond it is skipped). The lines and channel records come
    from the pool given to Prepare (a voice's arena), else the heap.
    Threads: the thread that renders its owner; a heap Prepare off the audio thread. */
class GranulizerDsp
{
  public:
    /** Grains one channel can sound at once: about 2 x density + 1 with jitter to spare. */
    static constexpr std::size_t kMaxGrains = 32;
    /** Grains read no closer than this behind the write position, the dry path one sample further. */
    static constexpr float kNearestGrainRead = 32.0f;
    static constexpr float kNearestDryRead = 33.0f;
    /** The line is written in chunks of at most this many samples. */
    static constexpr std::uint32_t kChunk = 32;

    struct Grain
    {
        float startDelay = 0.0f;
        float endDelay = 0.0f;
        std::uint32_t length = 0;
        std::uint32_t position = 0;
        float gain = 0.0f;
    };

    struct Channel
    {
        dsp::PhantomDelay line;
        OnePoleFilter dcBlocker;
        LinearRamp delayRamp;
        float delaySpread = 0.0f;
        float period = 0.0f;
        float density = 1.0f;
        float jitter = 0.0f;
        float ratio = 1.0f;
        float detuneSpread = 0.0f;
        float mix = 1.0f;
        float feedback = 0.0f;
        std::int32_t direction = 0;
        float densityCompensation = 1.0f;
        std::array<Grain, kMaxGrains> grains{};
        std::uint32_t grainCount = 0;
        std::mt19937 random{5489u};
        double countdown = 0.0;
        bool alternate = false;
        /** The farthest a read may reach behind the write position. */
        float farthestRead = 0.0f;

        /** Adds one grain (skipped beyond the pool) and sets the countdown to the next. */
        void SpawnGrain() noexcept;
        void Process(float* buffer, std::uint32_t frames, float* input, float* grain) noexcept;
        /** A triangular draw of half-width h, as the engine specifies it. */
        double Triangular(double h) noexcept;
    };

    /** What Prepare needs beyond the rate: the largest block, the pitch-ratio bounds, the maxima the line
        is sized for, and a cap on the line (0: none). */
    struct Limits
    {
        std::uint32_t blockSize = 512;
        float lowestRatio = 0.47193715f;
        float highestRatio = 2.1189263f;
        float maxDelay = 2.0f;
        float maxDelaySpread = 0.005f;
        float maxPeriod = 2.0f;
        float maxDensity = 10.0f;
        /** Samples a line may hold at most (a voice's bound); 0 sizes it for the maxima. */
        std::uint64_t lineCapacity = 0;
    };

    /** No channels; storage from `pool` (null: the heap). */
    explicit GranulizerDsp(MemoryPool* pool = nullptr) noexcept : channels(PoolAllocator<Channel>(pool)) {}
    /** The values of another engine, no channels (storage from `pool`). */
    GranulizerDsp(const GranulizerDsp& values, MemoryPool* pool) noexcept;

    /** Samples of line the maxima of `limits` need at `sampleRate`, before any cap. */
    static std::uint64_t LineSamplesFor(const Limits& limits, float sampleRate) noexcept;
    /** Floats one channel's line takes for a capacity. */
    static std::uint64_t LineFloats(std::uint64_t capacity) noexcept;

    /** Channels for the bus, each line sized (from `pool`'s memory when given, else the heap) and every
        channel's generator seeded with `seed`. False when memory is refused (the engine then has no
        channels and leaves buffers unchanged). */
    bool Prepare(const Limits& limits, std::int32_t channelCount, std::uint32_t seed, float sampleRate,
                 MemoryPool* pool);
    /** Every channel's generator seeded with `seed`. */
    void Reseed(std::uint32_t seed) noexcept
    {
        for (Channel& channel : channels)
            channel.random.seed(seed);
    }
    /** Countdowns 0, lines silent, no grains. */
    void Reset() noexcept;
    /** The frames of the first `count` channels in place (at most the engine's); two scratch arrays from
        `scratch` (its position is the caller's to restore). */
    void Process(MemoryPool& scratch, float* const* buffers, std::uint32_t count,
                 std::uint32_t frames) noexcept;

    void SetPitch(float cents) noexcept { Store(pitch, cents); }
    void SetDetuneSpread(float cents) noexcept { Store(detuneSpread, cents); }
    void SetDelay(float seconds) noexcept { Store(delay, seconds); }
    void SetDelaySpread(float seconds) noexcept { Store(delaySpread, seconds); }
    void SetFeedback(float value) noexcept { Store(feedback, value); }
    void SetPeriod(float seconds) noexcept { Store(period, seconds); }
    void SetJitter(float value) noexcept { Store(jitter, value); }
    void SetMix(float value) noexcept { Store(mix, value); }
    void SetDensity(float value) noexcept { Store(density, value); }
    void SetDensityCompensation(float value) noexcept { Store(densityCompensation, value); }
    void SetDirection(std::int32_t value) noexcept
    {
        direction = value;
        PushDerivedValues();
    }

    float GetPitch() const noexcept { return pitch; }
    float GetDetuneSpread() const noexcept { return detuneSpread; }
    float GetDelay() const noexcept { return delay; }
    float GetDelaySpread() const noexcept { return delaySpread; }
    float GetFeedback() const noexcept { return feedback; }
    float GetPeriod() const noexcept { return period; }
    float GetJitter() const noexcept { return jitter; }
    float GetMix() const noexcept { return mix; }
    float GetDensity() const noexcept { return density; }
    float GetDensityCompensation() const noexcept { return densityCompensation; }
    std::int32_t GetDirection() const noexcept { return direction; }
    float GetSampleRate() const noexcept { return sampleRate; }
    std::size_t GetNumChannels() const noexcept { return channels.size(); }
    Channel& GetChannel(std::size_t c) noexcept { return channels[c]; }

  private:
    void Store(float& field, float value) noexcept
    {
        field = value;
        PushDerivedValues();
    }
    void PushDerivedValues() noexcept;

    bool prepared = false;
    float sampleRate = 0.0f;
    std::uint32_t blockSize = 0;
    float pitch = 0.0f;
    float detuneSpread = 0.0f;
    float delay = 0.0f;
    float delaySpread = 0.0f;
    float period = 100.0f;
    float mix = 1.0f;
    float jitter = 0.0f;
    float density = 1.0f;
    float densityCompensation = 1.0f;
    float feedback = 0.0f;
    std::int32_t direction = 0;
    std::vector<Channel, PoolAllocator<Channel>> channels;
};
} // namespace vyr
