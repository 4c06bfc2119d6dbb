#pragma once

// A single-channel delay line read at a fractional delay that may move linearly across a block, one such line per
// channel, and the interpolation kernels on their own. A mirrored guard region after the ring lets every block
// write and read run in one contiguous pass.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyr::dsp
{
/*  Interpolation kernels over any buffer: output i is src read at start + i (end - start) / n, positions in double
    precision. Linear reads the samples at and after each position's whole part, Lagrange also one before and a
    second after. Any thread. */
void InterpolateLinear(float* dst, const float* src, std::size_t n, double start, double end) noexcept;
void InterpolateLinearStep(const float* src, std::size_t n, float* dst, double start, double step) noexcept;
/** Third-order Lagrange over the four neighbours. */
void InterpolateLagrange(float* dst, const float* src, std::size_t n, double start, double end) noexcept;

/*  Resize and Clear off the audio thread (Resize allocates) or in a prepare step; Write, Read and Advance on the
    audio thread, allocation-free. A block is Write then Read, or Read then Write (feedback), then Advance. */
class PhantomDelay
{
  public:
    /** 0 truncation, 1 linear, 2 third-order Lagrange, 3 four-point cubic Hermite, 4 cubic B-spline; other
        values read as linear. A constant whole delay is a plain copy in every type. */
    std::int32_t interpolation = 1;

    /** Room for delays up to maxDelay with blocks of up to blockSize samples; zeroed, write position 0. */
    void Resize(std::uint64_t blockSize, std::uint64_t maxDelay);
    /** The same sizes over memory the caller owns (FloatsFor floats; a voice's arena): allocates nothing. Without
        clear the memory is taken as it is, and the owner clears it before the line is read. */
    void Attach(float* memory, std::uint64_t blockSize, std::uint64_t maxDelay, bool clear = true) noexcept;
    static std::uint64_t FloatsFor(std::uint64_t blockSize, std::uint64_t maxDelay) noexcept;
    void Clear() noexcept;
    void Write(const float* src, std::size_t n) noexcept;
    /** n samples, the delay (from the write position) moving linearly from delayStart toward delayEnd. */
    void Read(float* dst, std::size_t n, double delayStart, double delayEnd) const noexcept;
    /** Read's linear interpolation (whatever `interpolation` says) with the whole part of each position kept as
        an integer and its fraction in single precision, both worked out from the call's first position: within
        a few float roundings of Read (no error carries from one call to the next), and far cheaper for a delay
        that barely moves, whose four-sample runs are read as whole vectors. A delay that moves by more than
        a few samples across the call reads as Read does. */
    void ReadLinearNear(float* dst, std::size_t n, double delayStart, double delayEnd) const noexcept;
    /** ReadLinearNear at a delay that holds across the read, then each output times gain, bit for bit: each
        output the same two neighbours and fraction, without the per-sample position work a moving delay needs. */
    void ReadLinearHeld(float* dst, std::size_t n, double delay, float gain = 1.0f) const noexcept;
    std::uint64_t Advance(std::size_t n) noexcept;
    /** A loop shorter than a few samples, stepped one sample at a time: the sample at a delay (from 1 to the
        line's longest) read linearly, as Read reads its first; and one sample written and the line advanced,
        as Write and Advance of one sample leave it. */
    float ReadLinearOne(double delay) const noexcept
    {
        // The delay stays below the ring: one wrap at most. The sample after the ring's last is its mirror.
        double x = static_cast<double>(writePos) - delay;
        if (x < 0.0)
            x += static_cast<double>(ringLength);
        // x is not negative: truncation is its floor.
        const auto whole = static_cast<std::int64_t>(x);
        const float* p = data + whole;
        const auto t = static_cast<float>(x - static_cast<double>(whole));
        return p[0] + (p[1] - p[0]) * t;
    }
    void WriteOne(float x) noexcept
    {
        data[writePos] = x;
        if (writePos < guard)
            data[ringLength + writePos] = x;
        writePos = writePos + 1 == ringLength ? 0 : writePos + 1;
    }
    /** A hint, changing nothing: asks the caches for what the next Write of n samples and a Read over
        delayStart .. delayEnd will touch. A kernel with many lines asks for all of them first, so that their
        misses (lines far beyond the caches, as in many voices' reverbs) overlap instead of stalling in turn. */
    void Prefetch(std::size_t n, double delayStart, double delayEnd) const noexcept;
    std::uint64_t GetMaxDelay() const noexcept { return maxDelay; }

  private:
    /** Where a read of n samples over a .. b starts: its outputs before split read from first, the rest from
        second, output i at position start + i step. */
    struct Span
    {
        const float* first;
        const float* second;
        std::size_t split;
        double start;
        double step;
    };
    Span Locate(std::size_t n, double a, double b) const noexcept;
    /** Locate's first and last positions past the ring's start (f and g, each one sample on) and the whole part
        of the lower, where its read begins. */
    double Positions(std::size_t n, double a, double b, double& f, double& g) const noexcept;
    /** A whole delay that holds across the read: a plain copy. */
    bool CopyWhole(float* dst, std::size_t n, double a, double b) const noexcept;

    std::vector<float> storage;
    float* data = nullptr;
    std::uint64_t total = 0;
    std::uint64_t writePos = 0;
    std::uint64_t ringLength = 0;
    std::uint64_t guard = 0;
    std::uint64_t maxDelay = 0;
};
} // namespace vyr::dsp

namespace vyr
{
/*  One delay line per channel, moved together. Resize off the audio thread (it allocates); the rest on the audio
    thread, with the lines' limits. */
class MultiChannelDelayLine
{
  public:
    /** Discards the lines and makes `channels` new ones (linear reads), each sized as PhantomDelay::Resize. */
    void Resize(std::size_t channels, std::uint64_t blockSize, std::uint64_t maxDelay);
    void ClearAll() noexcept;
    void AdvanceAll(std::size_t n) noexcept;
    /** Line c writes n samples from channels[c] + offset. */
    void WriteAll(const float* const* channels, std::size_t n, std::size_t offset) noexcept;
    /** Line c reads n samples into channels[c] + offset. */
    void ReadAll(float* const* channels, std::size_t n, std::size_t offset, double delayStart,
                 double delayEnd) const noexcept;
    std::size_t GetNumChannels() const noexcept { return lines.size(); }
    dsp::PhantomDelay& GetLine(std::size_t channel) noexcept { return lines[channel]; }

  private:
    std::vector<dsp::PhantomDelay> lines;
};
} // namespace vyr
