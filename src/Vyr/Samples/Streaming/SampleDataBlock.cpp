#include "Vyr/Samples/Streaming/SampleDataBlock.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vyr
{
namespace
{
std::size_t RoundUp16(std::size_t bytes)
{
    return (bytes + 15) & ~static_cast<std::size_t>(15);
}

void* AllocateArea(std::size_t bytes, MemoryPool* pool)
{
    if (pool != nullptr)
    {
        void* memory = pool->Allocate(bytes);
        if (memory == nullptr)
            throw std::bad_alloc();
        return memory;
    }
    void* memory = std::aligned_alloc(16, RoundUp16(std::max<std::size_t>(bytes, 16)));
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

void ZeroValues(bool is16Bit, void* at, std::size_t count)
{
    if (count == 0)
        return;
    if (is16Bit)
        VecZeroInt16(count, static_cast<int16_t*>(at));
    else
        VecZero(count, static_cast<float*>(at));
}

void CopyValues(bool is16Bit, const void* from, void* to, std::size_t count)
{
    if (count == 0)
        return;
    if (is16Bit)
        VecCopyInt16(count, static_cast<const int16_t*>(from), static_cast<int16_t*>(to));
    else
        VecCopy(count, static_cast<const float*>(from), static_cast<float*>(to));
}

char* At(void* base, uint64_t values, bool is16Bit)
{
    return static_cast<char*>(base) + static_cast<std::ptrdiff_t>(values * (is16Bit ? 2 : 4));
}

char* Before(void* base, uint64_t values, bool is16Bit)
{
    return static_cast<char*>(base) - static_cast<std::ptrdiff_t>(values * (is16Bit ? 2 : 4));
}
} // namespace

SampleDataBlock::SampleDataBlock(uint64_t capacityFrames, uint64_t channelCount, bool sixteenBit,
                                 bool interleavedFrames, MemoryPool* pool)
    : channels(channelCount), capacity(capacityFrames), is16Bit(sixteenBit), ownsMemory(pool == nullptr),
      interleaved(interleavedFrames)
{
    const std::size_t valueBytes = BytesPerValue();
    if (interleaved)
    {
        const std::size_t before = RoundUp16(8 * channels);
        const std::size_t after = RoundUp16(12 * channels);
        char* area = static_cast<char*>(AllocateArea(before + after + valueBytes * channels * capacity, pool));
        allocation_ = area;
        data_ = area + before;
    }
    else
    {
        const std::size_t before = RoundUp16(8);
        const std::size_t after = RoundUp16(12);
        const std::size_t channelBytes = RoundUp16(before + after + valueBytes * capacity);
        void** pointers = static_cast<void**>(AllocateArea(sizeof(void*) * std::max<uint64_t>(channels, 1), pool));
        char* area = nullptr;
        try
        {
            area = static_cast<char*>(AllocateArea(channelBytes * channels, pool));
        }
        catch (...)
        {
            if (ownsMemory)
                std::free(pointers);
            throw;
        }
        for (uint64_t c = 0; c < channels; ++c)
            pointers[c] = area + c * channelBytes + before;
        data_ = pointers;
        allocation_ = area;
    }
    ClearGuards();
}

SampleDataBlock::~SampleDataBlock()
{
    if (!ownsMemory)
        return;
    if (!interleaved)
        std::free(data_);
    std::free(allocation_);
}

void SampleDataBlock::SetOwner(const std::shared_ptr<StreamedSample>& sample, uint64_t startFrame)
{
    owner = sample;
    start = startFrame;
    frames = std::min<uint64_t>(sample->GetBlockFrames(), capacity);
}

void SampleDataBlock::ClearGuards() noexcept
{
    if (interleaved)
    {
        ZeroValues(is16Bit, Before(data_, kGuardFramesBefore * channels, is16Bit), kGuardFramesBefore * channels);
        ZeroValues(is16Bit, At(data_, frames * channels, is16Bit), kGuardFramesAfter * channels);
        return;
    }
    for (uint64_t c = 0; c < channels; ++c)
    {
        void* channel = GetChannelData(c);
        ZeroValues(is16Bit, Before(channel, kGuardFramesBefore, is16Bit), kGuardFramesBefore);
        ZeroValues(is16Bit, At(channel, frames, is16Bit), kGuardFramesAfter);
    }
}

void SampleDataBlock::Fill(SampleReader& reader)
{
    const uint64_t wanted = std::min(frames, capacity);
    frames = 0;
    reader.Seek(start);
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(wanted, UINT32_MAX));
    const uint32_t read = interleaved ? reader.ReadFrames(data_, count, 0)
                                      : reader.ReadFramesPlanar(GetChannelPointers(), count, 0);
    frames = std::min<uint64_t>(read, wanted);
    ClearGuards();
    headLinked = start == 0;
    tailLinked = owner != nullptr && start + frames == owner->GetLength();
}

uint64_t SampleDataBlock::GetIndex() const noexcept
{
    return owner == nullptr ? 0 : start / owner->GetBlockFrames();
}

float SampleDataBlock::GetMemorySizeMB() const noexcept
{
    return static_cast<float>(BytesPerValue() * channels * frames) / 1048576.0f;
}

void LinkBlocks(SampleDataBlock& previous, SampleDataBlock& next)
{
    const bool is16Bit = previous.is16Bit;
    const uint64_t channels = std::min(previous.channels, next.channels);
    const uint64_t ahead = std::min<uint64_t>(SampleDataBlock::kGuardFramesAfter, next.frames);
    const uint64_t behind = std::min<uint64_t>(SampleDataBlock::kGuardFramesBefore, previous.frames);
    if (previous.interleaved && next.interleaved && previous.channels == next.channels)
    {
        CopyValues(is16Bit, next.GetInterleavedData(),
                   At(previous.GetInterleavedData(), previous.frames * channels, is16Bit), ahead * channels);
        CopyValues(is16Bit, At(previous.GetInterleavedData(), (previous.frames - behind) * channels, is16Bit),
                   Before(next.GetInterleavedData(), behind * channels, is16Bit), behind * channels);
    }
    else if (!previous.interleaved && !next.interleaved)
    {
        for (uint64_t c = 0; c < channels; ++c)
        {
            CopyValues(is16Bit, next.GetChannelData(c), At(previous.GetChannelData(c), previous.frames, is16Bit),
                       ahead);
            CopyValues(is16Bit, At(previous.GetChannelData(c), previous.frames - behind, is16Bit),
                       Before(next.GetChannelData(c), behind, is16Bit), behind);
        }
    }
    previous.tailLinked = true;
    next.headLinked = true;
}
} // namespace vyr
