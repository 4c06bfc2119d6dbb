#pragma once

#include "Vyr/DSP/VyrFilterHelper.h"

#include <cmath>
#include <cstdint>

namespace vyr
{
/*  A ring of floats over memory its owner provides (heap memory for an effect's live state, the voice's
    arena for a per-voice state), so that nothing here allocates or frees. The ring wraps at its length, not
    at its capacity. The slot at the write index holds the oldest sample; a read for a sample always comes
    before that sample's write, so a read at a whole delay D returns the sample written D writes earlier.
    Threads: the thread that renders its owner; Attach where the owner is prepared. */
class SimpleDelayLine
{
  public:
    SimpleDelayLine() = default;
    SimpleDelayLine(const SimpleDelayLine&) = default;
    SimpleDelayLine& operator=(const SimpleDelayLine&) = default;

    /** Takes `capacity` floats of memory (zeroed here), length = capacity, write index 0. */
    void Attach(float* memory, std::uint64_t capacity) noexcept;
    bool HasMemory() const noexcept { return buffer != nullptr; }
    std::uint64_t GetCapacity() const noexcept { return capacity; }
    std::uint64_t GetLength() const noexcept { return length; }
    std::uint64_t GetWriteIndex() const noexcept { return writeIndex; }
    const float* GetBuffer() const noexcept { return buffer; }

    /** A different length (clamped to 1..capacity) restarts the ring from silence; the same keeps it. */
    void SetLength(std::uint64_t n) noexcept;
    /** Write index 0 and the first `length` samples zeroed. */
    void Clear() noexcept;

    /** Four-point (Catmull-Rom) read at a fractional delay in samples. */
    float ReadCubic(double delay) const noexcept;
    /** Two-point read at a fractional delay. */
    float ReadLinear(double delay) const noexcept;
    void Write(float x) noexcept
    {
        buffer[writeIndex] = x;
        if (++writeIndex == length)
            writeIndex = 0;
    }

  protected:
    /** Ring position of the delay: the integer part and the fraction (as a float difference). */
    void Locate(double delay, std::uint64_t& index, float& fraction) const noexcept;

    float* buffer = nullptr;
    std::uint64_t capacity = 0;
    std::uint64_t writeIndex = 0;
    std::uint64_t length = 0;
};

/** A ring with a bipolar filter (one channel) in its feedback path: the simple, stereo and fat delays. */
class FilteredDelayLine : public SimpleDelayLine
{
  public:
    FilteredDelayLine() { filter.Init(1); }

    void SetLength(std::uint64_t n) noexcept
    {
        if (n != length)
            filter.Reset();
        SimpleDelayLine::SetLength(n);
    }
    /** Filter history cleared, write index 0, the first `length` samples zeroed. */
    void Reset() noexcept
    {
        filter.Reset();
        Clear();
    }
    /** One sample: reads at the delay, feeds back the filtered, scaled read plus the input, and returns the
        read (the caller mixes). */
    float Process(float x, float feedback, double delay) noexcept
    {
        const float y = ReadCubic(delay);
        const float g = filter.ProcessSample(0, y * feedback);
        Write(g + x);
        return y;
    }

    VyrFilterHelper& GetFilter() noexcept { return filter; }

  private:
    VyrFilterHelper filter;
};
/** The filtered ring with a saturating drive on its input: the FX delay. The drive k >= 0 shapes the input
    as (1 + k) x / (1 + k |x|) (odd, the identity at k = 0, +-1 kept in place) unless bypassed. */
class DrivenFilteredDelayLine : public FilteredDelayLine
{
  public:
    float Process(float x, float feedback, double delay) noexcept
    {
        if (!bypassDrive)
            x = (drive + 1.0f) * x / (std::fabs(x) * drive + 1.0f);
        return FilteredDelayLine::Process(x, feedback, delay);
    }

    float drive = 0.0f;
    bool bypassDrive = false;
};

/*  One ring per channel over memory its owner provides, with one write index and length for all, and the
    feedback crossed between channels: each channel is fed by another's delayed output, scaled and passed
    through that channel's bipolar filter, so echoes travel from channel to channel. Routings are cycles
    (for 4, 6 and 8 channels the direction follows the sign of `spread`; on 6 and 8 channel 3 feeds itself);
    7 channels route as 6 with channel 6 feeding itself, 12 as 8 with channels 8 to 11 unfed; other counts
    write nothing but advance. Threads: as SimpleDelayLine. */
class PingPongDelayLine
{
  public:
    static constexpr std::int32_t kMaxChannels = 12;

    static std::uint64_t FloatsFor(std::uint64_t capacity, std::int32_t channels) noexcept
    {
        return capacity * static_cast<std::uint64_t>(channels < 0 ? 0 : channels);
    }
    /** Takes FloatsFor(capacity, channels) floats (zeroed here), channels clamped to 0..12, length =
        capacity, write index 0, the filter set for the channels. */
    void Attach(float* memory, std::uint64_t capacity, std::int32_t channels) noexcept;
    bool HasMemory() const noexcept { return buffer != nullptr; }
    std::int32_t GetNumChannels() const noexcept { return channelCount; }
    std::uint64_t GetCapacity() const noexcept { return capacity; }
    std::uint64_t GetLength() const noexcept { return length; }
    std::uint64_t GetWriteIndex() const noexcept { return writeIndex; }
    const float* GetChannel(std::int32_t c) const noexcept { return buffer + static_cast<std::uint64_t>(c) * capacity; }

    /** A different length (clamped to 1..capacity) resets the filter and restarts every ring from silence. */
    void SetLength(std::uint64_t n) noexcept;
    /** Filter history cleared, write index 0, the first `length` samples of every ring zeroed. */
    void Reset() noexcept;

    /** Every channel's oldest sample (a read at a delay of the whole length) into out[c]. */
    void ReadOldest(float* out) const noexcept
    {
        for (std::int32_t c = 0; c < channelCount; ++c)
            out[c] = buffer[static_cast<std::uint64_t>(c) * capacity + writeIndex];
    }
    /** Writes in[c] plus the filtered, scaled delayed value of channel c's source into every fed channel,
        then advances the shared write index once. */
    void Write(const float* in, const float* delayed, float feedback) noexcept;
    /** The channel that feeds channel c for the channel count and spread sign; -1: unfed. */
    static std::int32_t SourceOf(std::int32_t channels, bool spreadNegative, std::int32_t c) noexcept;

    VyrFilterHelper& GetFilter() noexcept { return filter; }
    float spread = 0.0f;

  private:
    float* buffer = nullptr;
    std::uint64_t capacity = 0;
    std::uint64_t writeIndex = 0;
    std::uint64_t length = 0;
    std::int32_t channelCount = 0;
    VyrFilterHelper filter;
};
} // namespace vyr
