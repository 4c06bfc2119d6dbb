#pragma once

// Zero-latency convolution for one voice, with all of its memory taken from the voice's pool. The impulse
// response is prepared once per element (a kernel: the direct head's taps and the partition spectra of the
// rest), shared read-only by every voice; a voice keeps only the history of its own input. The head of B taps
// is filtered directly, the rest in uniform partitions of B computed at each B-sample boundary, so the result
// does not depend on how the host cuts its blocks.

#include "Vyr/DSP/Fft/RealFft.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vyr
{
class MemoryPool;

/*  Built off the audio thread (it transforms every partition); immutable afterwards, so any number of voices
    may run with it at once. */
class VoiceConvolutionKernel
{
  public:
    /** irs: C responses, or C x C in matrix mode (set c + C x k carries input k to output c), of irLength
        samples each. */
    VoiceConvolutionKernel(std::uint32_t numChannels, std::uint32_t irLength, const float* const* irs,
                           bool matrixMode);

    std::uint32_t GetNumChannels() const noexcept { return numChannels; }
    std::uint32_t GetIrLength() const noexcept { return irLength; }
    std::uint32_t GetBlockSize() const noexcept { return blockSize; }
    std::uint32_t GetNumPartitions() const noexcept { return numPartitions; }
    bool IsMatrix() const noexcept { return matrixMode; }
    /** Pool bytes a voice's VoiceConvolution takes from its pool. */
    std::size_t GetVoiceBytes() const noexcept;

    /** Voices running with this kernel; its owner frees it only at 0. */
    mutable std::atomic<std::int32_t> voiceUses{0};

  private:
    friend class VoiceConvolution;
    std::uint32_t numChannels;
    std::uint32_t irLength;
    bool matrixMode;
    std::uint32_t blockSize;
    std::uint32_t numPartitions;
    /** Bins B + 1 rounded up to a multiple of 4. */
    std::uint32_t stride;
    RealFftPlan plan;
    /** Per set: B taps, the response's first B samples. */
    AlignedFloats headTaps;
    /** Per set and partition: split-complex spectrum (real parts, then imaginary, stride each). */
    AlignedFloats spectra;
};

/** The partition size for a response of `length` samples: 64 below 2048, 128 below 8192, 256 below 32768,
    else 512 (a longer response trades a longer head for fewer partitions). */
std::uint32_t VoiceConvolutionBlockOrder(std::uint32_t length) noexcept;

/*  A voice's running convolution. Trivially destructible: its memory belongs to the pool it was prepared
   from. Threads: the voice's (the audio thread); nothing here allocates from the heap. */
class VoiceConvolution
{
  public:
    /** Takes the voice's buffers from the pool, silent. False (and unusable) when the pool refuses. */
    bool Prepare(const VoiceConvolutionKernel& kernel, MemoryPool& pool) noexcept;
    /** The same in memory the voice already holds (`bytes` long; GetVoiceBytes fits), so that a voice may
        change kernels in place. False when the kernel needs more. */
    bool PrepareIn(const VoiceConvolutionKernel& kernel, void* memory, std::size_t bytes) noexcept;
    bool IsReady() const noexcept { return kernel != nullptr; }
    /** Convolves n samples of each of the kernel's channels in place. */
    void Process(float* const* io, std::uint32_t n) noexcept;
    void Reset() noexcept;

  private:
    template <class Source> bool Lay(const VoiceConvolutionKernel& kernel, Source& source) noexcept;
    void EndOfBlock() noexcept;
    float* Spectrum(std::uint32_t channel, std::uint32_t slot) noexcept;

    const VoiceConvolutionKernel* kernel = nullptr;
    /** Per channel 2B: the previous block, then the current one. */
    float* input = nullptr;
    /** Per channel B: the partitions' output for the current block. */
    float* pending = nullptr;
    /** Per channel B: the second half of the last inverse transform. */
    float* overlap = nullptr;
    /** Per channel and partition slot: the input's spectra, newest at `slot`. */
    float* inputSpectra = nullptr;
    float* timeWork = nullptr;
    float* spectrumWork = nullptr;
    float* accumulator = nullptr;
    std::uint32_t position = 0;
    std::uint32_t slot = 0;
};
} // namespace vyr
