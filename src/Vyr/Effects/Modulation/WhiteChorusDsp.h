#pragma once

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/LfoTables.h"
#include "Vyr/DSP/PhantomDelay.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vyr
{
class MemoryPool;

/*  The multi-voice chorus kernel: per channel a crossover splits off a low band that bypasses the chorus; the
    high band enters a delay line through a tone low-pass together with a negative feedback from a fixed
    centre tap (the "Edge"); two to eight voices read the line around the centre under one sine LFO each, with
    the depth given in cents of pitch deviation. Speed glides (0.3 s), depth jumps.

    Two channels at most; Process handles the channels it is given up to two and leaves the others. The lines
    live in memory the owner attaches (FloatsFor floats: the heap for an insert, a voice's arena per voice).
    Process allocates nothing (scratch from the pool it is given). Threads: the owner's. */
class WhiteChorusDsp
{
  public:
    static constexpr std::size_t kChannels = 2;
    static constexpr std::size_t kLfosPerChannel = 8;
    /** Samples per inner step at most. */
    static constexpr std::uint32_t kChunk = 64;

    /** Floats of line memory for both channels at a rate: each holds the longest voice delay. */
    static std::size_t FloatsFor(float sampleRate) noexcept;
    /** The sweep amplitude in samples of a depth (cents) at a speed (Hz), each held within its range. */
    static double Amplitude(float depthCents, float speedHz, float sampleRate) noexcept;
    /** The edge gain of an edge value and voice count. */
    static float EdgeGain(float edge, std::int32_t voices) noexcept;

    /** Rate, glide lengths, fresh zeroed lines over `memory` (null: no lines, Process passes the signal) and
        the start phases; the glides' current values stay. */
    void Prepare(float sampleRate, float* memory) noexcept;
    /** Current speed and depth at their targets; lines and filter states cleared; phases stay. */
    void Reset() noexcept;
    void Process(float* const* channels, std::size_t channelCount, std::uint32_t frames,
                 MemoryPool& scratch) noexcept;
    /** While asleep: the voices' LFOs move on at the speed target. */
    void AdvanceLfo(std::uint32_t frames) noexcept;
    /** -1 (endless) from |Edge| 0.6, else 0.1 s. */
    std::int32_t GetTailLength() const noexcept;

    float SetSpeed(float value) noexcept { return speedTarget = value; }
    float SetDepth(float value) noexcept { return depthTarget = depthCurrent = value; }
    float SetEdge(float value) noexcept { return edge = value; }
    float SetTone(float value) noexcept { return tone = value; }
    float SetCrossover(float value) noexcept { return crossover = value; }
    float SetLowGain(float value) noexcept { return lowGain = value; }
    float SetMix(float value) noexcept { return mix = value; }
    float SetTrim(float value) noexcept { return trim = value; }
    std::int32_t SetNumVoices(std::int32_t value) noexcept;
    std::int32_t SetMode(std::int32_t value) noexcept;
    float GetSpeed() const noexcept { return speedTarget; }
    float GetSpeedCurrent() const noexcept { return speedCurrent; }
    float GetDepth() const noexcept { return depthTarget; }
    float GetEdge() const noexcept { return edge; }
    float GetTone() const noexcept { return tone; }
    float GetCrossover() const noexcept { return crossover; }
    float GetLowGain() const noexcept { return lowGain; }
    float GetMix() const noexcept { return mix; }
    float GetTrim() const noexcept { return trim; }
    std::int32_t GetNumVoices() const noexcept { return voices; }
    std::int32_t GetMode() const noexcept { return mode; }
    const dsp::LFOHelper& GetLfo(std::size_t channel, std::size_t voice) const noexcept
    {
        return lfos[channel][voice];
    }
    bool HasLines() const noexcept { return hasLines; }

  private:
    void SetStartPhases() noexcept;
    /** The glides, sweep ends and voice LFO values of the next chunk. */
    void StartChunk(std::int32_t voiceCount) noexcept;
    std::int32_t Voices() const noexcept;

    float speedTarget = 0.2f;
    float speedCurrent = 0.2f;
    float speedGlide = 1.0f;
    float depthTarget = 5.0f;
    float depthCurrent = 5.0f;
    float depthGlide = 1.0f;
    float edge = 0.0f;
    float tone = 22050.0f;
    float crossover = 20.0f;
    float lowGain = 1.0f;
    float mix = 1.0f;
    float trim = 0.0f;
    std::int32_t voices = 4;
    std::int32_t mode = 0;
    std::array<std::array<dsp::LFOHelper, kLfosPerChannel>, kChannels> lfos{};
    std::array<dsp::PhantomDelay, kChannels> lines{};
    std::array<OnePoleFilter, kChannels> toneLowPass{};
    std::array<OnePoleFilter, kChannels> crossoverLowPass{};
    float sampleRate = 44100.0f;
    bool hasLines = false;
    /** The running chunk: its length, how much of it is done, its sweep ends and the voices' LFO values. */
    std::uint32_t chunkLength = 0;
    std::uint32_t chunkDone = 0;
    double chunkA0 = 0.0;
    double chunkA1 = 0.0;
    double chunkD0 = 0.0;
    double chunkD1 = 0.0;
    std::array<std::array<float, kLfosPerChannel>, kChannels> chunkLfoStart{};
    std::array<std::array<float, kLfosPerChannel>, kChannels> chunkLfoEnd{};
};
} // namespace vyr
