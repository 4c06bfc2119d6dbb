#pragma once

#include "Vyr/DSP/VyrFilterHelper.h"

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
} // namespace vyr
