#pragma once

// What a voice's copy of a convolution effect runs: the element's voice kernel, taken when the voice starts
// and given back when it ends, with the convolution's and the wet signal's memory from the voice's pool. A
// voice may hand over to another kernel while it sounds: the old one fades out as the processor's engines do,
// and the new one then plays from empty histories in the same memory.

#include "Vyr/DSP/Convolution/ConvolutionFade.h"
#include "Vyr/DSP/Convolution/VoiceConvolution.h"

#include <cstddef>
#include <cstdint>

namespace vyr
{
class MemoryPool;
class VoiceKernelSlot;

/*  Lives in a voice's state. Threads: the audio thread (the voice's). Nothing here allocates from the heap.
 */
class VoiceConvolver
{
  public:
    VoiceConvolver() = default;
    ~VoiceConvolver() { Stop(); }
    VoiceConvolver(const VoiceConvolver&) = delete;
    VoiceConvolver& operator=(const VoiceConvolver&) = delete;

    /** Pool bytes a voice needs for a kernel and wet buffers of `capacity` samples. */
    static std::size_t VoiceBytes(const VoiceConvolutionKernel& kernel, std::uint32_t capacity) noexcept;

    /** Takes the slot's current kernel and the memory for it from the pool: for the convolution at least
       `convolutionBytes` (the largest GetVoiceBytes of the kernels a HandOver may bring). Without a kernel, or
       when the pool refuses, the voice passes its audio through. */
    void Start(VoiceKernelSlot& slot, MemoryPool& pool, std::uint32_t maxBlockSize,
               std::size_t convolutionBytes = 0) noexcept;
    /** While running: fades the current kernel out over 10 ms at the rate, then runs the slot's current one
       from empty histories. A second hand-over during the fade only changes where it goes. A kernel of
       another channel count, or too large for the voice's memory, is not taken: the old one then starts
       again from empty histories. */
    void HandOver(VoiceKernelSlot& slot, float sampleRate) noexcept;
    /** Gives the kernel back. */
    void Stop() noexcept;
    void Reset() noexcept { convolution.Reset(); }
    bool IsRunning() const noexcept { return kernel != nullptr; }
    bool IsHandingOver() const noexcept { return fade.IsRunning(); }
    const VoiceConvolutionKernel* GetKernel() const noexcept { return kernel; }
    /** Samples the voice's response rings; 0 without one. */
    std::int32_t GetTailLength() const noexcept;

    /** channels x dryGain + convolved x wetGain. With two channels and a response that is not true stereo,
       the convolution is fed each side plus crossFeed times the other. Without a kernel, or with fewer
       channels than the kernel's, the block stays as it is. */
    void Mix(std::uint32_t frames, float* const* channels, std::uint32_t channelCount, float dryGain,
             float wetGain, float crossFeed) noexcept;

  private:
    /** At the fade's end: the next slot's kernel in the convolution's memory. */
    void TakeNext() noexcept;

    const VoiceConvolutionKernel* kernel = nullptr;
    VoiceConvolution convolution;
    /** Pointers into the pool, one per kernel channel. */
    float** wet = nullptr;
    std::uint32_t capacity = 0;
    /** The convolution's memory, kept for the voice's life so that a hand-over allocates nothing. */
    void* region = nullptr;
    std::size_t regionBytes = 0;
    ConvolutionFade fade;
    VoiceKernelSlot* next = nullptr;
};

/** For an element whose voices run copies (forVoices), builds the kernel of a prepared response, has the
   voice pool reserve each voice's memory for it, then publishes it; otherwise withdraws any kernel. Threads:
   the element's builders, one at a time. */
void PublishVoiceKernel(VoiceKernelSlot& slot, bool forVoices, std::uint32_t channels, std::uint32_t length,
                        const float* const* filters, bool matrixMode, std::uint32_t maxBlockSize);
} // namespace vyr
