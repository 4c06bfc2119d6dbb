/*
 * Gives each voice its own convolution over a shared, use-counted kernel. The builder reserves
 * voice memory and publishes a kernel into a slot; a starting voice takes it, lays out its buffers
 * in the pool, and Mix then runs dry and wet together. A hand-over only notes the next slot and
 * starts a fade, and the swap happens inside Mix when the fade ends. Every kernel taken must be
 * given back exactly once, since the slot frees a replaced kernel only when its use count is zero.
 */
#include "Vyr/Effects/Reverbs/VoiceConvolver.h"

#include "Vyr/DSP/Vector/Vector.h"
#include "Vyr/Effects/Reverbs/VoiceKernelSlot.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <memory>

namespace vyr
{
namespace
{
/** Wet buffers hold at least this much, so that small host blocks still convolve in one go. */
constexpr std::uint32_t kVoiceConvolverMinCapacity = 256;
} // namespace

void PublishVoiceKernel(VoiceKernelSlot& slot, bool forVoices, std::uint32_t channels, std::uint32_t length,
                        const float* const* filters, bool matrixMode, std::uint32_t maxBlockSize)
{
    if (!forVoices || channels == 0 || length == 0)
    {
        // Voices already sounding keep the kernel they took; the slot retires it and deletes it
        // after they give it back.
        slot.GetArenaRequest().Withdraw();
        slot.Publish(nullptr);
        return;
    }
    auto kernel = std::make_unique<VoiceConvolutionKernel>(channels, length, filters, matrixMode);
    // The memory first: a voice that starts once the kernel is out finds its arena large enough.
    slot.GetArenaRequest().Reserve(VoiceConvolver::VoiceBytes(*kernel, maxBlockSize));
    slot.Publish(std::move(kernel));
}

// Has to mirror what Start allocates: convolution memory, the pointer array and one wet buffer per
// channel, with allowances for alignment. For a stereo kernel and 64-sample blocks the buffers
// still count 256 samples, so 2 x 1024 bytes before alignment.
std::size_t VoiceConvolver::VoiceBytes(const VoiceConvolutionKernel& k, std::uint32_t maxBlockSize) noexcept
{
    const std::size_t channels = k.GetNumChannels();
    const std::size_t samples = std::max(maxBlockSize, kVoiceConvolverMinCapacity);
    return k.GetVoiceBytes() + channels * (samples * sizeof(float) + MemoryPool::kAlignment) +
           channels * sizeof(float*) + MemoryPool::kAlignment;
}

void VoiceConvolver::Start(VoiceKernelSlot& slot, MemoryPool& pool, std::uint32_t maxBlockSize,
                           std::size_t convolutionBytes) noexcept
{
    Stop();
    const VoiceConvolutionKernel* taken = slot.Take();
    if (taken == nullptr)
        return;
    const std::uint32_t channels = taken->GetNumChannels();
    const std::uint32_t samples = std::max(maxBlockSize, kVoiceConvolverMinCapacity);
    // Takes the larger size now, because a hand-over reuses this region and cannot grow it.
    const std::size_t bytes = std::max(convolutionBytes, taken->GetVoiceBytes());
    float** pointers = pool.AllocateArray<float*>(channels);
    void* memory = pool.Allocate(bytes);
    bool ready = pointers != nullptr && memory != nullptr && convolution.PrepareIn(*taken, memory, bytes);
    for (std::uint32_t c = 0; ready && c < channels; ++c)
    {
        pointers[c] = pool.AllocateArray<float>(samples);
        ready = pointers[c] != nullptr;
    }
    if (!ready)
    {
        // The members are still as Stop left them, so returning the use is enough: kernel stays
        // null and Mix leaves the audio untouched.
        VoiceKernelSlot::Give(taken);
        convolution = VoiceConvolution();
        return;
    }
    kernel = taken;
    wet = pointers;
    capacity = samples;
    region = memory;
    regionBytes = bytes;
}

void VoiceConvolver::HandOver(VoiceKernelSlot& slot, float sampleRate) noexcept
{
    if (kernel == nullptr)
        return;
    // Only the slot is remembered, and its kernel is taken when the fade ends. The slot must
    // therefore outlive the fade, and a kernel published meanwhile is the one that gets used.
    next = &slot;
    if (!fade.IsRunning())
        fade.Start(sampleRate);
}

void VoiceConvolver::TakeNext() noexcept
{
    const VoiceConvolutionKernel* taken = next != nullptr ? next->Take() : nullptr;
    next = nullptr;
    // The channel count must match because wet holds one buffer per channel of the old kernel. Mix
    // also relies on this, as it keeps its count across the swap.
    if (taken == nullptr || taken->GetNumChannels() != kernel->GetNumChannels() ||
        !convolution.PrepareIn(*taken, region, regionBytes))
    {
        VoiceKernelSlot::Give(taken);
        // PrepareIn may have failed half-way: lay the old kernel out again, silent.
        convolution.PrepareIn(*kernel, region, regionBytes);
        return;
    }
    // The old kernel is released only once the convolution has been laid out for the new one;
    // until then it is needed as the fallback.
    VoiceKernelSlot::Give(kernel);
    kernel = taken;
}

// Can be called repeatedly, as Give ignores null; Start and the destructor both rely on that. The
// buffers are just forgotten, since they belong to the pool.
void VoiceConvolver::Stop() noexcept
{
    VoiceKernelSlot::Give(kernel);
    kernel = nullptr;
    wet = nullptr;
    capacity = 0;
    region = nullptr;
    regionBytes = 0;
    fade.Stop();
    next = nullptr;
}

std::int32_t VoiceConvolver::GetTailLength() const noexcept
{
    return kernel != nullptr ? static_cast<std::int32_t>(kernel->GetIrLength()) : 0;
}

void VoiceConvolver::Mix(std::uint32_t frames, float* const* channels, std::uint32_t channelCount,
                         float dryGain, float wetGain, float crossFeed) noexcept
{
    if (kernel == nullptr || channelCount < kernel->GetNumChannels())
        return;
    const std::uint32_t count = kernel->GetNumChannels();
    const bool crossFed = count == 2 && crossFeed != 0.0f && !kernel->IsMatrix();
    // Blocks longer than the wet buffers are split: 600 frames at capacity 256 run as 256, 256 and
    // 88. Capacity is at least 256 whenever a kernel is held, so the loop advances.
    for (std::uint32_t off = 0; off < frames; off += capacity)
    {
        const std::uint32_t n = std::min(capacity, frames - off);
        if (crossFed)
        {
            const float* left = channels[0] + off;
            const float* right = channels[1] + off;
            for (std::uint32_t i = 0; i < n; ++i)
            {
                // Input goes into wet rather than being changed in place, since the dry signal is
                // needed below. With crossFeed 0.5, a left sample of 1 and a right of 0 feed 1 and
                // 0.5.
                wet[0][i] = left[i] + crossFeed * right[i];
                wet[1][i] = right[i] + crossFeed * left[i];
            }
        }
        else
            for (std::uint32_t c = 0; c < count; ++c)
                VecCopy(n, channels[c] + off, wet[c]);
        convolution.Process(wet, n);
        // The fade shapes the old kernel's output first, so this piece is still mixed from it, and
        // the new kernel is heard from the next piece on.
        if (fade.IsRunning() && fade.Apply(wet, count, n))
            TakeNext();
        for (std::uint32_t c = 0; c < count; ++c)
        {
            VecScaleInPlace(n, channels[c] + off, dryGain);
            VecScaleInPlace(n, wet[c], wetGain);
            VecAddInPlace(n, wet[c], channels[c] + off);
        }
    }
}
} // namespace vyr
