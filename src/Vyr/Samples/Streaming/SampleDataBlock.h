#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vyr
{
class MemoryPool;
class SampleReader;
class StreamedSample;

/** One block of a streamed sample's frames in memory, with room for two guard frames before the data and
    three after, so interpolating readers can look across block edges without copying.

    Threads: built, filled and destroyed on the streaming thread (the loop bridge of a cursor on the voice's
    thread); read by any thread that holds a handle once it has been delivered. Its frames and guard frames
    are final when it is delivered: a voice may read the guard frames after its last frame while the streaming
    thread reads the next block, so nothing writes them later. */
class SampleDataBlock
{
  public:
    static constexpr uint64_t kGuardFramesBefore = 2;
    static constexpr uint64_t kGuardFramesAfter = 3;

    /** Memory given by the caller, at least AreaBytes long and 16-byte aligned; the block frees none of it. */
    struct Placed
    {
        void* memory;
    };

    /** Memory for capacity frames; from the pool when one is given (then nothing is freed). */
    SampleDataBlock(uint64_t capacity, uint64_t channels, bool is16Bit, bool interleaved, MemoryPool* pool);
    /** The same, laid out in memory the caller owns (a slot of the streaming engine's block slab). */
    SampleDataBlock(uint64_t capacity, uint64_t channels, bool is16Bit, bool interleaved, Placed placed);
    ~SampleDataBlock();

    SampleDataBlock(const SampleDataBlock&) = delete;
    SampleDataBlock& operator=(const SampleDataBlock&) = delete;

    /** Stores the owner and the start; the frame count becomes the owner's block length. */
    void SetOwner(const std::shared_ptr<StreamedSample>& sample, uint64_t start);
    /** Reads up to the block's frames from the start, with the guard frames around them; keeps the count
        read. previous, when it holds the frames just before this block's start (the block read before it),
        gives the guard frames before and, from its guard frames after, the first frames, so that the read
        goes on where the reader stopped. Guard frames before the sample's first frame, after its last or past
        what the reader gave are zero; head and tail linked tell whether the guard frames hold the right
        frames. */
    void Fill(SampleReader& reader, const SampleDataBlock* previous = nullptr);
    /** The bytes a block of this shape lays out in placed memory: its frames, guard frames and, for planar
        blocks, the table of channel pointers. */
    static std::size_t AreaBytes(uint64_t capacity, uint64_t channels, bool is16Bit, bool interleaved) noexcept;

    /** start / the owner's block length. */
    uint64_t GetIndex() const noexcept;
    /** Bytes per value x channels x frames / 2^20. */
    float GetMemorySizeMB() const noexcept;

    /** Interleaved blocks: channels x frames values. */
    void* GetInterleavedData() const noexcept { return data_; }
    /** Planar blocks: the values of one channel. */
    void* GetChannelData(uint64_t channel) const noexcept { return static_cast<void**>(data_)[channel]; }
    /** Planar blocks: one pointer per channel. */
    void* const* GetChannelPointers() const noexcept { return static_cast<void* const*>(data_); }

    /** Zeroes the guard frames around the frames held. */
    void ClearGuards() noexcept;

    std::weak_ptr<SampleDataBlock> self;
    std::shared_ptr<StreamedSample> owner;
    uint64_t start = 0;
    uint64_t frames = 0;
    uint64_t channels;
    uint64_t capacity;
    bool inCache = false;
    bool cacheable = true;
    bool is16Bit;
    bool ownsMemory;
    bool interleaved;
    bool headLinked = false;
    bool tailLinked = false;
    /** False for the blocks past the end of a sample, which no lookup slot holds. */
    bool inLookup = true;
    /** The engine's slab slot the block is placed in, given back when the block is destroyed; null when the
        block owns its memory or lies in a pool. */
    void* slot = nullptr;

  private:
    struct Layout;

    uint64_t BytesPerValue() const noexcept { return is16Bit ? 2 : 4; }
    /** Points the data at the channels laid out in area (and, for planar blocks, the table at pointers). */
    void LayOut(const Layout& layout, char* area, void** pointers) noexcept;

    void* data_ = nullptr;
    // Each allocation owned, for freeing: one for interleaved, one per channel plus the pointer array for planar.
    void* allocation_ = nullptr;
};

} // namespace vyr
