#pragma once

#include "Vyr/DSP/CarvedFloats.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vyr::dsp
{
/*  Short multi-channel grains played into an output block, each from an exact sample offset and at its own
    speed (linear interpolation), added together. The voices are a fixed pool over the owner's memory, so that
    starting and ending grains on the audio thread only moves indices between a free stack (last in, first
   out) and the active list (in starting order). A plain value: a copy is re-pointed by its owner's Prepare.
    Threads: the owner's. */
class GrainOverlapper
{
  public:
    static constexpr std::size_t kMaxChannels = 12;
    static constexpr std::size_t kVoices = 32;

    struct Voice
    {
        float* samples = nullptr;
        std::size_t stride = 0;
        std::uint32_t length = 0;
        /** Output samples still to wait before the grain starts. */
        std::uint32_t delay = 0;
        double step = 1.0;
        /** Read position: produced × step. */
        double position = 0.0;
        /** Output samples played so far. */
        std::uint64_t produced = 0;

        bool IsFinished() const noexcept { return static_cast<double>(length) <= position; }
        /** Adds the voice's next samples into out[0 .. channels - 1] within a block of n samples. */
        void Render(float* const* out, std::size_t channels, std::uint32_t n) noexcept;
    };

    /** Floats the voices of grains up to maxLength samples take, before alignment slack. */
    static std::size_t FloatsFor(std::size_t channels, std::size_t maxLength) noexcept;
    /** Every voice over memory from the carver and free. */
    void Init(std::size_t channels, std::size_t maxLength, FloatCarver& carver) noexcept;

    /** A grain of `length` samples of the channels' rows (copied: the source may be reused at once), heard
        `delay` output samples into the next Process and read `step` samples per output sample. False, and
        the grain dropped, when it is longer than the prepared length or no voice is free. */
    bool AddGrain(const float* const* source, std::uint32_t length, std::uint32_t delay,
                  double step) noexcept;
    /** Clears out[0 .. channels - 1] over n samples, adds every active grain, recycles the finished ones.
        `channels` is held to the prepared count. */
    void Process(float* const* out, std::size_t channels, std::uint32_t n) noexcept;
    /** Every voice back to the free stack. */
    void Reset() noexcept;

    std::size_t GetActiveCount() const noexcept { return activeCount; }
    const Voice& GetActiveVoice(std::size_t k) const noexcept { return voices[active[k]]; }

  private:
    void Recycle() noexcept;

    std::array<Voice, kVoices> voices{};
    std::array<std::uint8_t, kVoices> freeStack{};
    std::array<std::uint8_t, kVoices> active{};
    std::size_t freeCount = 0;
    std::size_t activeCount = 0;
    std::size_t channelCount = 0;
    std::size_t maxGrainLength = 0;
};
} // namespace vyr::dsp
