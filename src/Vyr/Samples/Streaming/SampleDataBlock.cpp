/*
 * Lays out a block of sample frames with guard frames on both sides and fills it from a reader.
 * Both constructors go through Layout and LayOut, so owned, pooled and placed memory share the
 * same offsets. A block is built empty; SetOwner gives it a start and the count to read, and Fill
 * replaces that count with the frames it got. Consecutive blocks chain: Fill can take edge frames
 * from the previous block and read on from there.
 */
#include "Vyr/Samples/Streaming/SampleDataBlock.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vyr
{
namespace
{
std::size_t RoundUp16(std::size_t bytes)
{
    return (bytes + 15) & ~static_cast<std::size_t>(15);
}

// Heap memory must go back through std::free, pool memory must not. A failure throws either way,
// so callers need no null check.
void* AllocateArea(std::size_t bytes, MemoryPool* pool)
{
    if (pool != nullptr)
    {
        void* memory = pool->Allocate(bytes);
        if (memory == nullptr)
            throw std::bad_alloc();
        return memory;
    }
    // aligned_alloc wants a size that is a multiple of the alignment, and the floor of 16 keeps a
    // block without channels from asking for zero bytes.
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

/** Where the parts of a block lie: for interleaved blocks one area with the guard frames before and after
    the frames; for planar ones a table of channel pointers and one such run a channel, each on 16 bytes. */
struct SampleDataBlock::Layout
{
    Layout(uint64_t capacity, uint64_t channels, bool is16Bit, bool interleaved) noexcept
    {
        const std::size_t valueBytes = is16Bit ? 2 : 4;
        if (interleaved)
        {
            // The guards are sized for 4-byte values even in 16-bit blocks: 2 x 4 bytes a channel
            // before, 3 x 4 after. Stereo floats with 2048 frames take 16 + 32 + 16384 = 16432
            // bytes.
            before = RoundUp16(8 * channels);
            areaBytes = before + RoundUp16(12 * channels) + valueBytes * channels * capacity;
            return;
        }
        before = RoundUp16(8);
        // Rounding the whole run keeps the next channel on 16 bytes too: 2048 floats take 16 + 16
        // + 8192 = 8224 bytes.
        channelBytes = RoundUp16(before + RoundUp16(12) + valueBytes * capacity);
        tableBytes = RoundUp16(sizeof(void*) * std::max<uint64_t>(channels, 1));
        areaBytes = channelBytes * channels;
    }

    std::size_t before = 0;
    std::size_t channelBytes = 0;
    /** Planar blocks only. */
    std::size_t tableBytes = 0;
    std::size_t areaBytes = 0;
};

std::size_t SampleDataBlock::AreaBytes(uint64_t capacityFrames, uint64_t channelCount, bool sixteenBit,
                                       bool interleavedFrames) noexcept
{
    const Layout layout(capacityFrames, channelCount, sixteenBit, interleavedFrames);
    return layout.tableBytes + layout.areaBytes;
}

SampleDataBlock::SampleDataBlock(uint64_t capacityFrames, uint64_t channelCount, bool sixteenBit,
                                 bool interleavedFrames, MemoryPool* pool)
    : channels(channelCount), capacity(capacityFrames), is16Bit(sixteenBit), ownsMemory(pool == nullptr),
      interleaved(interleavedFrames)
{
    const Layout layout(capacity, channels, is16Bit, interleaved);
    if (interleaved)
    {
        LayOut(layout, static_cast<char*>(AllocateArea(layout.areaBytes, pool)), nullptr);
        return;
    }
    void** pointers = static_cast<void**>(AllocateArea(sizeof(void*) * std::max<uint64_t>(channels, 1), pool));
    char* area = nullptr;
    try
    {
        area = static_cast<char*>(AllocateArea(layout.areaBytes, pool));
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws, so an owned pointer table has to
        // be freed here.
        if (ownsMemory)
            std::free(pointers);
        throw;
    }
    LayOut(layout, area, pointers);
}

SampleDataBlock::SampleDataBlock(uint64_t capacityFrames, uint64_t channelCount, bool sixteenBit,
                                 bool interleavedFrames, Placed placed)
    : channels(channelCount), capacity(capacityFrames), is16Bit(sixteenBit), ownsMemory(false),
      interleaved(interleavedFrames)
{
    const Layout layout(capacity, channels, is16Bit, interleaved);
    // Planar memory starts with the pointer table, padded so that the channels after it stay on 16
    // bytes; AreaBytes counts both parts.
    char* const memory = static_cast<char*>(placed.memory);
    if (interleaved)
        LayOut(layout, memory, nullptr);
    else
        LayOut(layout, memory + layout.tableBytes, reinterpret_cast<void**>(memory));
}

void SampleDataBlock::LayOut(const Layout& layout, char* area, void** pointers) noexcept
{
    allocation_ = area;
    if (interleaved)
        data_ = area + layout.before;
    else
    {
        for (uint64_t c = 0; c < channels; ++c)
            pointers[c] = area + c * layout.channelBytes + layout.before;
        data_ = pointers;
    }
    // frames is still 0 here, so this clears the guards of an empty block; Fill sets them anew
    // around the frames it reads.
    ClearGuards();
}

SampleDataBlock::~SampleDataBlock()
{
    if (!ownsMemory)
        return;
    // For planar blocks data_ is the pointer table, an allocation of its own; for interleaved ones
    // it points inside allocation_ and must not be freed.
    if (!interleaved)
        std::free(data_);
    std::free(allocation_);
}

void SampleDataBlock::SetOwner(const std::shared_ptr<StreamedSample>& sample, uint64_t startFrame)
{
    owner = sample;
    start = startFrame;
    // Fill takes this as the count wanted and overwrites it with the count read, so a block to be
    // filled again needs SetOwner first.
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

void SampleDataBlock::Fill(SampleReader& reader, const SampleDataBlock* previous)
{
    const uint64_t wanted = std::min(frames, capacity);
    const uint64_t length = owner != nullptr ? owner->GetLength() : UINT64_MAX;
    // Set again only after the read, so an exception from the reader leaves the block holding no
    // frames.
    frames = 0;
    // The block just before this one gives the guard frames before the data, and the first frames of the data
    // through its own guard frames after: a block that follows the last one read goes on where the reader
    // stopped, without seeking back (a seek in a FLAC stream searches the file).
    const bool adjoining = previous != nullptr && previous->frames >= kGuardFramesBefore &&
                           previous->start + previous->frames == start && previous->channels == channels &&
                           previous->interleaved == interleaved && previous->is16Bit == is16Bit;
    const uint64_t lead = adjoining ? 0 : std::min(start, kGuardFramesBefore);
    // Frames are carried only when the guards after the previous block hold the right frames;
    // length > start keeps the unsigned subtraction from wrapping.
    const uint64_t carried = adjoining && previous->tailLinked && length > start
                                 ? std::min({kGuardFramesAfter, wanted, length - start})
                                 : 0;
    const uint64_t stride = interleaved ? channels : 1;
    const uint64_t planes = interleaved ? 1 : channels;
    if (adjoining)
        for (uint64_t c = 0; c < planes; ++c)
        {
            void* from = interleaved ? previous->data_ : previous->GetChannelData(c);
            void* to = interleaved ? data_ : GetChannelData(c);
            CopyValues(is16Bit, At(from, (previous->frames - kGuardFramesBefore) * stride, is16Bit),
                       Before(to, kGuardFramesBefore * stride, is16Bit), kGuardFramesBefore * stride);
            CopyValues(is16Bit, At(from, previous->frames * stride, is16Bit), to, carried * stride);
        }

    // The frames the block holds and its guard frames after come from one read; without a block before it,
    // the read starts with the guard frames before.
    const uint64_t bodyWanted = wanted - carried;
    const auto count =
        static_cast<uint32_t>(std::min<uint64_t>(lead + bodyWanted + kGuardFramesAfter, UINT32_MAX));
    // With 2048-frame blocks, the first read ends at 2051; the second block carries 3 frames,
    // seeks to 2051 and asks for 2045 + 3. A block at 4096 read alone seeks to 4094 and asks for 2
    // + 2048 + 3 = 2053.
    reader.Seek(start + carried - lead);
    uint64_t got = 0;
    if (interleaved)
        got =
            reader.ReadFrames(Before(At(data_, carried * stride, is16Bit), lead * stride, is16Bit), count, 0);
    else
    {
        std::vector<void*> targets(channels);
        for (uint64_t c = 0; c < channels; ++c)
            targets[c] = Before(At(GetChannelData(c), carried, is16Bit), lead, is16Bit);
        got = reader.ReadFramesPlanar(targets.data(), count, 0);
    }
    // Keeps after within the three guard frames; a larger value would make the unsigned zeroing
    // count below wrap.
    got = std::min<uint64_t>(got, count);
    const uint64_t body = got > lead ? got - lead : 0;
    // In a sample of 5000 frames, the block at 4096 read alone gets 906 frames: 2 of lead and 904
    // of body, with none left for the guards after.
    frames = carried + std::min(body, bodyWanted);
    const uint64_t after = body > bodyWanted ? body - bodyWanted : 0;

    // Guard frames that nothing gave are silence: before the sample's first frame, after its last, or where
    // the reader gave up.
    const bool headRead = adjoining || got >= lead;
    // A read that ended inside the lead zeroes both guard frames; otherwise only those the lead
    // did not cover: for start 1, the outer one.
    const uint64_t headZeros = !headRead ? kGuardFramesBefore : adjoining ? 0 : kGuardFramesBefore - lead;
    for (uint64_t c = 0; c < planes; ++c)
    {
        void* to = interleaved ? data_ : GetChannelData(c);
        ZeroValues(is16Bit, Before(to, kGuardFramesBefore * stride, is16Bit), headZeros * stride);
        ZeroValues(is16Bit, At(to, (frames + after) * stride, is16Bit), (kGuardFramesAfter - after) * stride);
    }
    headLinked = headRead;
    // Silence after the sample's last frame counts as linked. Without an owner the length is
    // UINT64_MAX, so all three guards must have been read.
    tailLinked = after == kGuardFramesAfter || start + frames + after >= length;
}

uint64_t SampleDataBlock::GetIndex() const noexcept
{
    return owner == nullptr ? 0 : start / owner->GetBlockFrames();
}

float SampleDataBlock::GetMemorySizeMB() const noexcept
{
    return static_cast<float>(BytesPerValue() * channels * frames) / 1048576.0f;
}
} // namespace vyr
