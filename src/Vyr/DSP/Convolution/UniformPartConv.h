#pragma once

// Uniformly partitioned overlap-add convolution of a stream with one segment of an impulse response. Each call
// takes exactly B samples per channel and returns B in the same buffers: the convolution output for that block's
// time span as if the segment began at offset 0. Partitions and input blocks are transformed with a real FFT
// of 2B points; the input spectra wait in a frequency-domain delay line of P slots.

#include "Vyr/DSP/Fft/RealFft.h"

#include <cstdint>
#include <memory>

namespace vyr
{
/*  Construction transforms every partition (allocates, plans): never on the audio thread. Process and Reset
    belong to one thread at a time (the audio thread inline, or the worker of a UniformPartConvWrapper) and
    allocate nothing. */
class UniformPartConv
{
  public:
    /** irs: C whole impulse responses, or C x C in matrix mode, where set c + C x k carries input channel k to
        output channel c (true stereo). The segment is samples segmentStart to segmentStart + segmentLength - 1 of
        each; samples beyond an impulse response's length are not read (irLength bounds them). blockSize: a power
        of two. */
    UniformPartConv(std::uint32_t numChannels, std::uint32_t segmentStart, std::uint32_t segmentLength,
                    std::uint32_t irLength, const float* const* irs, std::uint32_t blockSize, bool matrixMode);

    /** io: C pointers to B samples each; input replaced by output. */
    void Process(float* const* io) noexcept;
    /** Forgets past input; the partition spectra stay. */
    void Reset() noexcept;

    std::uint32_t GetBlockSize() const noexcept { return blockSize; }
    std::uint32_t GetNumPartitions() const noexcept { return numPartitions; }
    std::uint32_t GetNumChannels() const noexcept { return numChannels; }

  private:
    /** Split-complex spectrum k of a set: real parts at [0, stride), imaginary at [stride, 2 stride). */
    float* InputSpectrum(std::uint32_t channel, std::uint32_t slot) noexcept;
    const float* IrSpectrum(std::uint32_t set, std::uint32_t partition) const noexcept;
    void ToSplit(const float* ccs, float* split) const noexcept;

    std::uint32_t numChannels;
    std::uint32_t numPartitions;
    std::uint32_t blockSize;
    bool matrixMode;
    /** Bins B + 1, rounded up to a multiple of 4 so the multiply-accumulate runs four bins at a time. */
    std::uint32_t stride;
    std::unique_ptr<FftWorkBuffers> fft;
    AlignedFloats timeBuffer;
    AlignedFloats ccsBuffer;
    AlignedFloats accumulator;
    AlignedFloats overlap;
    AlignedFloats inputSpectra;
    AlignedFloats irSpectra;
    std::uint32_t current = 0;
};
} // namespace vyr
