#pragma once

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/PhantomDelay.h"

#include <cstdint>

namespace vyr
{
/*  The stereo widener: a short delay (up to 15 ms) on one channel, gliding over 100 ms when it changes, then
    a mid/side stage that scales the side signal by 1 + width and shapes it with a first-order high shelf.
    Works in place on the first two channels; a bus with fewer passes unchanged.

    Its two lines sit in memory its owner gives (a voice's arena) or on the heap. Stored values are held
    within their ranges where they are used: the delay within the lines, the shelf below half the rate.
    Threads: the thread that renders its owner; a heap Prepare off the audio thread. */
class WidenerDsp
{
  public:
    static constexpr float kMaxDelayMs = 15.0f;

    explicit WidenerDsp(std::int32_t channelCount = 2) noexcept : channels(channelCount) {}
    /** The values of another kernel, without lines (they come with the next Prepare). */
    static WidenerDsp ValuesOf(const WidenerDsp& other) noexcept;

    /** Floats both lines take for blocks of `blockSize` at `sampleRate`. */
    static std::uint64_t FloatsFor(std::uint32_t blockSize, float sampleRate) noexcept;
    /** Sizes both lines (in `memory`, FloatsFor floats, or on the heap when null), sets the delays to their
        targets without a glide and designs the shelf. */
    void PrepareChannels(std::uint32_t blockSize, std::int32_t channelCount, float sampleRate,
                         float* memory = nullptr);
    /** Both lines and the shelf's history cleared; the delays in force stay. */
    void Reset() noexcept;
    void Process(float* const* buffers, std::uint32_t frames) noexcept;

    void SetWidth(float value) noexcept { width = value; }
    float GetWidth() const noexcept { return width; }
    /** Milliseconds: below 0 the left channel is delayed, above 0 the right one. */
    void SetDelay(float ms) noexcept { delayMs = ms; }
    float GetDelay() const noexcept { return delayMs; }
    /** The shelf is redesigned at once when the rate is known. */
    void SetShelfFrequency(float hz) noexcept;
    float GetShelfFrequency() const noexcept { return shelfFrequency; }
    void SetShelfGain(float db) noexcept;
    float GetShelfGain() const noexcept { return shelfGainDb; }

    /** ceil(0.015 rate): the longest delay. */
    std::int32_t GetTailLength() const noexcept;
    /** The delays in force, in samples (tests). */
    float GetLeftDelay() const noexcept { return left.current; }
    float GetRightDelay() const noexcept { return right.current; }
    bool HasLines() const noexcept { return prepared; }

  private:
    struct Line
    {
        dsp::PhantomDelay delay;
        float current = 0.0f;
        float target = 0.0f;
        float step = 0.0f;
        std::uint64_t remaining = 0;
    };
    /** The targets, whole samples: the left line for a negative delay, the right one for a positive. */
    float TargetSamples(bool leftLine) const noexcept;
    void Glide(Line& line, float target, std::uint32_t frames, float* buffer) noexcept;
    void DesignShelf() noexcept;

    std::int32_t channels;
    float sampleRate = 0.0f;
    float width = 0.0f;
    float delayMs = 0.0f;
    float shelfFrequency = 10000.0f;
    float shelfGainDb = 0.0f;
    bool prepared = false;
    Line left;
    Line right;
    FirstOrderSection shelf;
};
} // namespace vyr
