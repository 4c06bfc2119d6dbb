#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/Utils/MemoryPool.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vyr
{
/*  The analog tape delay's core: per channel a line read at a position that wobbles sinusoidally (wow) with
    four-point cubic interpolation, a delay length that glides to a new setting on its reciprocal (like a tape
    changing speed), and a feedback path through one of three saturation curves and a second-order low-pass,
    so each repeat is more distorted and duller. A stereo pair's echoes get a mid/side width; the output is
    dry x input + wet x echoes, in place.
    The lines are the caller's memory (a voice's arena or the heap); a copy keeps the settings and the running
    values but no lines, and is prepared again before it plays. Threads: the thread that renders its owner;
    nothing here allocates. */
class BuzzDsp
{
  public:
    static constexpr std::size_t kMaxChannels = 12;
    static constexpr float kMinSeconds = 0.04f;
    static constexpr float kMaxSeconds = 2.0f;

    explicit BuzzDsp(std::size_t channels = 2) noexcept;
    BuzzDsp(const BuzzDsp& other) noexcept;
    BuzzDsp& operator=(const BuzzDsp&) = delete;

    /** Samples of one channel's line at a rate: four seconds and one. */
    static std::size_t LineLength(float sampleRate) noexcept;
    /** Takes `channels` lines of LineLength floats each from `lines` (null leaves the kernel unprepared: it
        then passes its input unchanged), designs the filters, then Reset. */
    void Prepare(std::uint64_t blockSize, std::size_t channels, float sampleRate, float* lines) noexcept;
    /** Lines, counters and filter memories cleared; every channel one target length behind the writing. */
    void Reset() noexcept;

    void SetTrash(float trash) noexcept;
    void SetDistortionMode(std::int32_t mode) noexcept;
    /** Seconds, or beats while synced; the channels glide to the new length. */
    void SetDelayTime(float time) noexcept;
    /** New lengths when the tempo differs (and the kernel is synced). */
    void SetTempo(float bpm) noexcept;
    /** The flag only: the owner follows it with SetDelayTime. */
    void SetSync(bool on) noexcept { sync = on; }
    void SetInterpolationTime(float seconds) noexcept;

    float GetTrash() const noexcept { return trash; }
    std::int32_t GetDistortionMode() const noexcept { return distortionMode; }
    float GetDelayTime() const noexcept { return delayTime; }
    /** The stored delay value itself, for an owner's conversion of a prototype's value. */
    float& DelayTimeField() noexcept { return delayTime; }
    float GetInterpolationTime() const noexcept { return interpolationTime; }
    bool GetSync() const noexcept { return sync; }
    float GetTempo() const noexcept { return tempo; }
    bool IsPrepared() const noexcept { return prepared; }

    /** The effective delay in seconds, held within 0.04..2. */
    float ClampedSeconds() const noexcept;
    /** The delay in samples the channels glide to. */
    float TargetSamples() const noexcept;
    float GetCurrentDelay(std::size_t channel) const noexcept { return lanes[channel].current; }
    float GetWowDepthSamples() const noexcept { return wowDepthSamples; }
    double GetWowIncrement() const noexcept { return wowIncrement; }
    float GetGlideCoefficient() const noexcept { return glide; }
    /** Samples until the echoes have fallen by 90 dB (loop gain feedback + trash); -1 endless, 0 unprepared.
     */
    std::int32_t GetTailLength() const noexcept;

    /** In place on the first `count` channels (at most those prepared); the echoes' scratch from `pool`. */
    void Process(float* const* channels, std::size_t count, std::uint32_t frames, MemoryPool& pool) noexcept;

    float dry = 0.5f;
    float wet = 0.5f;
    float feedback = 0.2f;
    float spread = 1.0f;

  private:
    struct Lane
    {
        std::uint64_t counter = 0;
        BiquadStateDouble filter;
        float* line = nullptr;
        std::uint64_t write = 0;
        float current = 0.0f;
        float target = 0.0f;
    };

    void UpdateWow() noexcept;
    void UpdateGlide() noexcept;
    void DesignFilters() noexcept;
    void UpdateDrive() noexcept;
    void SetTargets() noexcept;
    float Saturate(float x) const noexcept;

    float sampleRate = 44100.0f;
    std::uint64_t blockSize = 0;
    std::size_t channelCount = 2;
    std::size_t lineLength = 0;
    float delayTime = 0.2f;
    float trash = 0.25f;
    float interpolationTime = 0.1f;
    std::int32_t distortionMode = 0;
    bool sync = false;
    float tempo = 120.0f;
    bool prepared = false;

    float drive = 1.0f;
    float compensation = 1.0f;
    float k1 = 0.0f;
    float s1 = 1.0f;
    float k2 = 0.0f;
    float g = 1.0f;
    float p = 1.0f;
    float wowPeriodMs = 500.0f;
    float wowDepthMs = 0.1f;
    double wowIncrement = 0.0;
    float wowDepthSamples = 0.0f;
    float glide = 0.0f;
    std::array<Lane, kMaxChannels> lanes{};
};
} // namespace vyr
