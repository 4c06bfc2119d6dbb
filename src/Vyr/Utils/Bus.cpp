/*
 * Takes channel buffers from a pool, fades them, and adds or copies one bus into another. Allocate
 * in the header is the short route; it falls back on AllocateFromScratch, which records the sizes
 * that let a later call with the same frame count stay inline. The silent flag steers the rest:
 * fades and transfers return early on a silent source, and a transfer into a silent bus copies
 * instead of adding, because fresh pool memory holds no meaningful samples.
 */
#include "Vyr/Utils/Bus.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cstddef>

namespace vyr
{
namespace
{
// Shared by every named bus, so naming one copies a reference rather than building a text.
const String& MainOutName()
{
    // Built on the first call, so a bus constructed during static initialisation elsewhere still
    // finds a finished name.
    static const String mainOut("Main Out");
    return mainOut;
}

// Fade factors are computed this many frames at a time, on the stack.
constexpr int kFadeChunk = 64;
} // namespace

Bus::Bus(ChannelLayout channelLayout, int frames, float* const* channelPointers, Naming naming)
    : layout(channelLayout), channelCount(vyr::GetNumChannels(channelLayout)), channels(channelPointers),
      numFrames(std::max(frames, 0)),
      name(naming == Naming::MainOut ? MainOutName() : String()), flags(kSilent)
{
}

// The frame count is set while channels is still null; NumBufferedChannels then reports 0, which
// keeps Clear, the fades and the transfers out of their channel loops.
Bus::Bus(ChannelLayout channelLayout, int frames)
    : layout(channelLayout), channelCount(vyr::GetNumChannels(channelLayout)), numFrames(std::max(frames, 0)),
      name(MainOutName()),
      flags(kOwnsMemory | kClearOnFirstWrite | kSilent)
{
}

bool Bus::AllocateFromScratch(MemoryPool* pool, int frames)
{
    SetSilent(true);
    SetNumFrames(frames);
    if (!OwnsMemory())
        return true;

    // Pointers and channels in one request where the pool's current block holds them all, laid out as the
    // requests one by one would be.
    const auto count = static_cast<std::size_t>(GetNumChannels());
    const auto frameCount = static_cast<std::size_t>(numFrames);
    constexpr std::size_t kRound = MemoryPool::kAlignment - 1;
    // Rounds up to a multiple of kAlignment, which must be a power of two for the mask to work:
    // with an alignment of 16, three 8-byte pointers (24 bytes) would take 32.
    const std::size_t pointerBytes = (count * sizeof(float*) + kRound) & ~kRound;
    const std::size_t channelBytes = (frameCount * sizeof(float) + kRound) & ~kRound;
    if (pool != nullptr && frameCount <= MemoryPool::kMaxAllocation / sizeof(float) &&
        channelBytes * count <= MemoryPool::kMaxAllocation - pointerBytes)
    {
        // Kept for the next allocation of this count (Allocate's inline route).
        sizedFrames = numFrames;
        // Recorded before the request, so they stay valid even when the current block is full and
        // the code below takes over. They depend only on the frame count and on channelCount,
        // which is fixed at construction.
        sizedPointerBytes = pointerBytes;
        sizedChannelBytes = channelBytes;
        sizedBytes = pointerBytes + channelBytes * count;
        if (auto* memory = static_cast<std::byte*>(pool->AllocateInCurrentBlock(sizedBytes)))
        {
            PlaceChannels(memory);
            return true;
        }
    }

    float** pointers = nullptr;
    if (pool != nullptr)
        pointers = pool->AllocateArray<float*>(count);
    // A null pool leaves pointers null, so the loop never runs and the pool is not dereferenced.
    bool complete = pointers != nullptr;
    for (int k = 0; complete && k < GetNumChannels(); ++k)
    {
        pointers[k] = pool->AllocateArray<float>(static_cast<std::size_t>(numFrames));
        complete = pointers[k] != nullptr;
    }
    if (!complete)
    {
        // One refused channel drops the whole set, so no caller sees a partly filled pointer
        // array.
        channels = nullptr;
        numFrames = 0;
        return false;
    }
    channels = pointers;
    return true;
}

// Leaves the silent mark alone, so on a silent bus the returned buffer may hold samples nobody has
// written yet.
float* Bus::GetChannel(int channel) const noexcept
{
    if (channels == nullptr || channel < 0 || channel >= GetNumChannels())
        return nullptr;
    return channels[channel];
}

void Bus::SetChannels(float* const* channelPointers) noexcept
{
    // Only the pointer to the array is kept: the array must outlive its use here, and each buffer
    // must hold numFrames frames, which this call does not change.
    channels = channelPointers;
    SetSilent(false);
}

void Bus::Clear() noexcept
{
    for (int k = 0; k < NumBufferedChannels(); ++k)
        VecZero(static_cast<std::size_t>(numFrames), channels[k]);
}

void Bus::FadeIn(int n) noexcept
{
    Fade(n, true);
}

void Bus::FadeOut(int n) noexcept
{
    Fade(n, false);
}

void Bus::Fade(int n, bool fadeIn) noexcept
{
    if (n <= 0 || IsSilent())
        return;
    // A fade longer than the bus is cut off but keeps its slope: FadeIn(256) on 128 frames ends at
    // 127/256, about 0.5.
    const int frames = std::min(n, numFrames);
    const float length = static_cast<float>(n);
    float factors[kFadeChunk];
    for (int start = 0; start < frames; start += kFadeChunk)
    {
        const int count = std::min(kFadeChunk, frames - start);
        for (int j = 0; j < count; ++j)
        {
            // Taken from the absolute frame index, so chunk borders leave no step. FadeIn(4) gives
            // 0, 0.25, 0.5, 0.75 and FadeOut(4) gives 1, 0.75, 0.5, 0.25.
            const float rising = static_cast<float>(start + j) / length;
            factors[j] = fadeIn ? rising : 1.0f - rising;
        }
        for (int k = 0; k < NumBufferedChannels(); ++k)
            VecMulInPlace(static_cast<std::size_t>(count), factors, channels[k] + start);
    }
}

void Bus::Mix(Bus& destination, int n, int destinationOffset, int sourceOffset) noexcept
{
    TransferInto(destination, n, destinationOffset, sourceOffset, Transfer::Add);
}

void Bus::CopyChannels(Bus& destination, int n, int destinationOffset, int sourceOffset) noexcept
{
    TransferInto(destination, n, destinationOffset, sourceOffset, Transfer::Copy);
}

void Bus::TransferInto(Bus& destination, int n, int destinationOffset, int sourceOffset,
                       Transfer transfer) noexcept
{
    if (IsSilent())
        return;
    // Must be read before GetWritePointers, which drops the silent mark. On a clear-on-first-write
    // destination that call also zeroes the full length, so frames and channels the copy does not
    // reach are silence.
    const bool copy = transfer == Transfer::Copy || destination.IsSilent();
    if (copy)
        destination.GetWritePointers();
    destination.SetSilent(false);

    if (destinationOffset < 0 || sourceOffset < 0)
        return;
    // With n = 128, a 64-frame source read from 16 and a 256-frame destination written from 200,
    // the limits are 128, 48 and 56, so 48 frames move. An offset beyond the end gives a negative
    // limit and ends the call below.
    const int frames = std::min({n, numFrames - sourceOffset, destination.numFrames - destinationOffset});
    if (frames <= 0)
        return;
    // A destination with fewer channels takes only the channels it has.
    const int channelCount = std::min(NumBufferedChannels(), destination.NumBufferedChannels());
    const auto count = static_cast<std::size_t>(frames);
    for (int k = 0; k < channelCount; ++k)
    {
        const float* from = channels[k] + sourceOffset;
        float* to = destination.channels[k] + destinationOffset;
        if (copy)
            VecCopy(count, from, to);
        else
            VecAddInPlace(count, from, to);
    }
}
} // namespace vyr
