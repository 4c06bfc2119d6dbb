#pragma once

// Hands the kernel that voices' convolutions run with from the thread that builds it to the audio thread,
// where each new voice (or one that hands over to this slot) takes the current one. A voice keeps its kernel
// until it ends or hands over, so a kernel replaced while voices still use it is retired, and freed by a later
// builder (or the slot's end) once no voice holds it: the audio thread never frees one.

#include "Vyr/DSP/Convolution/VoiceConvolution.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
/*  Threads: Publish and Collect on builders (any thread but the audio thread); Take and Give on the audio
    thread, without a lock or an allocation. The slot must outlive every voice that took a kernel from it. */
class VoiceKernelSlot
{
  public:
    VoiceKernelSlot() = default;
    ~VoiceKernelSlot();
    VoiceKernelSlot(const VoiceKernelSlot&) = delete;
    VoiceKernelSlot& operator=(const VoiceKernelSlot&) = delete;

    /** Makes `kernel` (null: none) the one new voices take, and frees retired kernels no voice holds. */
    void Publish(std::unique_ptr<VoiceConvolutionKernel> kernel);
    /** Frees retired kernels no voice holds any longer. */
    void Collect();
    /** The current kernel with one use taken for the caller, or null. */
    const VoiceConvolutionKernel* Take() noexcept;
    /** Gives back a use taken with Take. */
    static void Give(const VoiceConvolutionKernel* kernel) noexcept;
    /** The voice memory the kernels' convolutions need, filed under the keygroup of the slot's element. */
    VoiceArenaRequest& GetArenaRequest() noexcept { return arenaRequest; }

  private:
    void CollectHeld();

    std::atomic<VoiceConvolutionKernel*> current{nullptr};
    /** Audio-thread Take calls between reading `current` and counting their use: a builder waits them out
        before it decides whether a retired kernel is still used. */
    std::atomic<std::int32_t> taking{0};
    std::mutex retiredLock;
    std::vector<std::unique_ptr<VoiceConvolutionKernel>> retired;
    VoiceArenaRequest arenaRequest;
};
} // namespace vyr
