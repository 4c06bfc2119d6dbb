#pragma once

#include "Vyr/DSP/CarvedFloats.h"
#include "Vyr/DSP/PhantomDelay.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>

namespace vyr::dsp
{
/*  Transposition by the delay-line method: the input is recorded per channel, and two to four Hann grains per
    channel, evenly spread over the window's phase, read it back through delays that sweep by (1 - r) L over a
    window of L samples, so that each reads at speed r. Each grain start moves its read position by a
   triangular random offset within the spread. The grains are blended with the input, delayed to the grains'
   mean delay, at equal power. Every channel follows one grain schedule (all channels would draw the same
   offsets), so the offsets and their generator are kept once. The spread is added to the base delay of grains
   and dry path, so that a grain with a negative offset still reads only samples already written. The lines
   are the owner's memory (a voice's arena), sized at Prepare. A plain value; a copy is re-pointed by its own
   Prepare. Threads: the owner's. */
class PitchShifterGrains
{
  public:
    static constexpr std::size_t kMaxChannels = 12;
    static constexpr std::uint32_t kMaxVoices = 8;
    static constexpr std::size_t kChunk = 64;
    static constexpr float kShortestGrainMs = 20.0f;
    static constexpr float kLongestGrainMs = 200.0f;
    static constexpr float kMaxVariation = 0.1f;

    /** Floats Prepare takes (with alignment slack). */
    static std::size_t FloatsFor(std::size_t channels, std::uint32_t blockSize, float sampleRate,
                                 float maxDelayMs) noexcept;
    /** One line per channel over `memory` (FloatsFor floats; null leaves no channels: Process does nothing),
        cleared; the generator seeded with 0; the values applied. */
    void Prepare(std::uint32_t blockSize, std::uint32_t maxVoices, std::uint32_t channels, float sampleRate,
                 float maxDelayMs, float* memory) noexcept;

    /** Cents, held within an octave either way where used. */
    void SetDetune(float cents) noexcept;
    /** Fraction of the grain length, held within 0 .. kMaxVariation. */
    void SetPositionVariation(float fraction) noexcept;
    /** Milliseconds, held within kShortestGrainMs .. kLongestGrainMs. The lines keep their contents. */
    void SetGrainSize(float milliseconds) noexcept;
    /** Grains per channel, held within 1 .. the prepared maximum; a new count clears the lines. */
    void SetNumVoices(std::int32_t count) noexcept;
    void SetMix(float value) noexcept { mix = value; }
    /** The lines cleared; phase and offsets stay. */
    void Reset() noexcept;
    /** n samples (at most the prepared block) of the first `channels` buffers (at most the prepared count),
       in place. */
    void Process(float* const* buffers, std::size_t channels, std::uint32_t n) noexcept;

    float GetDetune() const noexcept { return detune; }
    float GetPositionVariation() const noexcept { return positionVariation; }
    float GetGrainSize() const noexcept { return grainSize; }
    std::int32_t GetNumVoices() const noexcept { return voiceCount; }
    float GetMix() const noexcept { return mix; }
    std::size_t GetChannelCount() const noexcept { return channelCount; }
    float GetGrainLength() const noexcept { return grainLength; }
    float GetSpread() const noexcept { return spread; }
    float GetRatio() const noexcept { return ratio; }
    /** The delay of the dry path and the grains' mean delay, in samples. */
    float GetBaseDelay() const noexcept;
    float GetOffset(std::size_t grain) const noexcept { return offsets[grain]; }
    /** Grain 0's phase in its window. */
    double GetPhase() const noexcept { return phase; }

  private:
    void InitGrains(bool clearLines) noexcept;
    float DrawOffset(float halfWidth) noexcept;
    void ClearLines() noexcept;

    std::array<PhantomDelay, kMaxChannels> lines;
    std::array<float, kMaxVoices> offsets{};
    /** Grain j's phase in its window, 1 or more when its window ended with the last block. */
    std::array<double, kMaxVoices> grainPhases{};
    std::mt19937 random{0u};
    std::size_t channelCount = 0;
    std::uint32_t blockSize = 0;
    std::uint32_t maxVoiceCount = kMaxVoices;
    std::uint32_t grainCount = 2;
    float sampleRate = 0.0f;
    float detune = 0.0f;
    float positionVariation = 0.0f;
    float grainSize = 100.0f;
    std::int32_t voiceCount = 2;
    float mix = 1.0f;
    float grainLength = 0.0f;
    float spread = 0.0f;
    float ratio = 1.0f;
    double phase = 0.0;
    bool prepared = false;
};
} // namespace vyr::dsp
