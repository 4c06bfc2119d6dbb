#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
/** The audio thread's temporary memory: a bump allocator over zero-filled blocks. Render code takes
    buffers for the length of one processing call and gives them back by rewinding to a mark (see
    ScratchScope); blocks are never freed while rendering, only with the arena. The plug-in owns the
    arena and installs it in the audio thread's pointer (GetThreadArena) at every block.
    Audio thread only (or whichever single thread installed it): there is no lock. */
class ScratchArena
{
  public:
    /** A position in the arena; rewinding to it gives back everything allocated since. */
    struct Mark
    {
        std::uint64_t current = 0;
        std::byte* cursor = nullptr;
    };

    /** Room for twenty float buffers of a full host block, so that rendering needs no heap. */
    static constexpr std::size_t kBytesPerBlockSample = 80;
    /** Block starts are aligned for any SIMD load; requests are aligned within a block. */
    static constexpr std::size_t kBlockAlignment = 64;

    /** An arena with no block yet; the first allocation appends one. */
    ScratchArena() = default;
    /** An arena with one zero-filled block of defaultBlockSize bytes, the cursor at its start. */
    explicit ScratchArena(std::size_t defaultBlockSize);
    ~ScratchArena();

    ScratchArena(const ScratchArena&) = delete;
    ScratchArena& operator=(const ScratchArena&) = delete;

    /** The block size for a host's maximum block size in samples. Throws std::length_error when
        the size does not fit in memory's address range. */
    static std::size_t DefaultBlockSizeFor(std::size_t maximumBlockSamples);

    /** The address of the calling thread's arena pointer (null unless installed), so that callers
        can read and set it. Any thread. */
    static ScratchArena** GetThreadArena();

    /** size bytes aligned to alignment (a power of two). The memory is zero only the first time a new
        block's bytes are handed out. Appends a block from the heap (std::bad_alloc on failure, the
        block list unchanged) only when neither the current nor the next block has room. */
    static void* Allocate(ScratchArena& arena, std::size_t size, std::size_t alignment);

    Mark GetMark() const { return {current, cursor}; }
    /** Gives back everything allocated since the mark was taken. Marks nest. */
    void Rewind(Mark mark);

    std::size_t GetDefaultBlockSize() const { return defaultBlockSize; }
    std::size_t GetBlockCount() const { return blocks.size(); }
    /** Size in bytes of the block at index (< GetBlockCount()). */
    std::size_t GetBlockSize(std::size_t index) const;
    std::uint64_t GetCurrentBlock() const { return current; }
    const std::byte* GetCursor() const { return cursor; }

  private:
    struct AlignedDelete
    {
        void operator()(std::byte* p) const;
    };

    struct Block
    {
        std::unique_ptr<std::byte[], AlignedDelete> memory;
        std::byte* begin = nullptr;
        std::byte* end = nullptr;
    };

    static Block MakeBlock(std::size_t size);
    void* TakeFromCurrent(std::size_t need, std::size_t alignment);

    std::vector<Block> blocks;
    std::uint64_t current = 0;
    std::byte* cursor = nullptr;
    std::size_t defaultBlockSize = 0;
};
} // namespace vyr
