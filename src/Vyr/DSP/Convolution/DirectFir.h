#pragma once

// A direct-form FIR filter that keeps its delay line between calls, so a signal can be filtered in pieces of any
// length. The convolution engine runs one per channel over the first samples of an impulse response, which a
// partitioned kernel could only deliver a block late.

#include <cstdint>
#include <vector>

namespace mathOptim
{
/** sum of taps[i] x past[i] over numTaps: one output of a direct-form FIR whose taps are stored reversed and
    whose last inputs lie contiguous, oldest first. Any thread. */
float FirDotProduct(const float* taps, const float* past, std::uint32_t numTaps) noexcept;

/*  Threads: Init on any thread; Process and Reset on one thread at a time (the audio thread for the engine's
    heads). Process allocates nothing. */
class FIRFilter
{
  public:
    /** Copies numTaps taps (0: an empty filter that Process skips); initialState, when given, holds numTaps - 1
        past inputs, oldest first. */
    void Init(const float* taps, std::uint32_t numTaps, const float* initialState = nullptr);
    std::uint32_t GetNumTaps() const noexcept { return numTaps; }

    /** destination[i] = the filter's output for source[i]; the buffers may be the same. */
    void Process(const float* source, float* destination, std::uint32_t n) noexcept;
    /** destination[i] += the filter's output for source[i]; the buffers must not overlap. */
    void ProcessAdd(const float* source, float* destination, std::uint32_t n) noexcept;
    /** Forgets past input. */
    void Reset() noexcept;

  private:
    float Step(float x) noexcept;

    std::uint32_t numTaps = 0;
    /** Taps in reverse order, so that each output is one forward dot product over the history. */
    std::vector<float> reversedTaps;
    /** The last numTaps inputs, stored twice (at i and i + numTaps) so that they are always contiguous. */
    std::vector<float> history;
    std::uint32_t write = 0;
};
} // namespace mathOptim
