#include "Vyr/Effects/Reverbs/VoiceKernelSlot.h"

#include <thread>

namespace vyr
{
VoiceKernelSlot::~VoiceKernelSlot()
{
    delete current.exchange(nullptr);
}

void VoiceKernelSlot::Publish(std::unique_ptr<VoiceConvolutionKernel> kernel)
{
    VoiceConvolutionKernel* old = current.exchange(kernel.release());
    std::lock_guard<std::mutex> hold(retiredLock);
    if (old != nullptr)
        retired.emplace_back(old);
    CollectHeld();
}

void VoiceKernelSlot::Collect()
{
    std::lock_guard<std::mutex> hold(retiredLock);
    CollectHeld();
}

void VoiceKernelSlot::CollectHeld()
{
    // A Take that read an old pointer has counted its use once `taking` is back to 0; one that starts later
    // reads the current pointer.
    while (taking.load() != 0)
        std::this_thread::yield();
    std::erase_if(retired, [](const std::unique_ptr<VoiceConvolutionKernel>& kernel)
                  { return kernel->voiceUses.load() == 0; });
}

const VoiceConvolutionKernel* VoiceKernelSlot::Take() noexcept
{
    taking.fetch_add(1);
    VoiceConvolutionKernel* kernel = current.load();
    if (kernel != nullptr)
        kernel->voiceUses.fetch_add(1);
    taking.fetch_sub(1);
    return kernel;
}

void VoiceKernelSlot::Give(const VoiceConvolutionKernel* kernel) noexcept
{
    if (kernel != nullptr)
        kernel->voiceUses.fetch_sub(1);
}
} // namespace vyr
