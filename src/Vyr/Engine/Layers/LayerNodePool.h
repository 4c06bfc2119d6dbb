#pragma once

#include "Vyr/Utils/HugePageHeap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace vyr
{
/*  Fixed-size nodes for a layer's voice set, in chunks of 255 that are kept until the pool goes: once the
    pool has seen its largest number of voices, starting and ending voices never touch the heap. The chunks
    lie on the elements' huge-page heap (HugePageHeap::ForElements) when it has room, as the voice loop reads
    every node at every block; otherwise, or while its lock is busy, on the normal heap.

    A chunk chains its free nodes through their first byte (the index of the next free node, kNone at the
    end). Allocation takes from the chunk that served last while it has room, else the first chunk with room,
    else a new chunk; freeing goes to the chunk that freed last when the node lies in it, else to the chunk
    found by address.

    Threads: the owner's (the audio thread while rendering); no lock. */
template <class T> class LayerNodePool
{
  public:
    static constexpr std::size_t kNodesPerChunk = 255;

    /** Makes the first chunk, so that the first 255 nodes come without a heap allocation. Threads: any but
        the audio thread. */
    LayerNodePool()
    {
        chunks.reserve(kReservedChunkSlots);
        AddChunk();
    }
    LayerNodePool(const LayerNodePool&) = delete;
    LayerNodePool& operator=(const LayerNodePool&) = delete;

    /** A node constructed from the arguments; null only when a new chunk is needed and the heap refuses it.
     */
    template <class... Args> T* New(Args&&... args)
    {
        Chunk* chunk = ChunkWithRoom();
        if (chunk == nullptr)
            return nullptr;
        const std::uint8_t index = chunk->firstFree;
        std::byte* slot = chunk->Slot(index);
        chunk->firstFree = static_cast<std::uint8_t>(*slot);
        --chunk->numFree;
        lastServed = chunk;
        return ::new (slot) T(std::forward<Args>(args)...);
    }

    /** Destroys the node and takes its memory back. The node must come from this pool. */
    void Delete(T* node) noexcept
    {
        if (node == nullptr)
            return;
        Chunk* chunk = ChunkOf(node);
        if (chunk == nullptr)
            return;
        std::destroy_at(node);
        const auto index =
            static_cast<std::size_t>(reinterpret_cast<std::byte*>(node) - chunk->Slot(0)) / sizeof(T);
        *chunk->Slot(index) = static_cast<std::byte>(chunk->firstFree);
        chunk->firstFree = static_cast<std::uint8_t>(index);
        ++chunk->numFree;
        lastFreed = chunk;
    }

    std::size_t GetNumChunks() const noexcept { return chunks.size(); }

    /** Chunks for `nodes` nodes at least, made now so that New takes none from the heap below that count.
        False when the heap refuses one. Threads: any but the audio thread, with the owner's lock. */
    bool Reserve(std::size_t nodes)
    {
        while (chunks.size() * kNodesPerChunk < nodes)
            if (AddChunk() == nullptr)
                return false;
        return true;
    }

  private:
    static constexpr std::uint8_t kNone = 255;
    // Pointers to chunks held without regrowing the list (over 4,000 voices).
    static constexpr std::size_t kReservedChunkSlots = 16;

    struct Chunk
    {
        static constexpr std::size_t kNodeSize = sizeof(T);
        static_assert(kNodesPerChunk <= kNone, "node indices must fit below the end mark");

        Chunk() noexcept
        {
            for (std::size_t i = 0; i < kNodesPerChunk; ++i)
                *Slot(i) = static_cast<std::byte>(i + 1 < kNodesPerChunk ? i + 1 : kNone);
        }

        std::byte* Slot(std::size_t index) noexcept { return storage + index * kNodeSize; }
        bool Holds(const void* node) const noexcept
        {
            const auto* p = static_cast<const std::byte*>(node);
            return p >= storage && p < storage + sizeof(storage);
        }

        alignas(T) std::byte storage[kNodesPerChunk * kNodeSize];
        std::uint8_t firstFree = 0;
        std::uint16_t numFree = kNodesPerChunk;
    };

    /** Gives a chunk back where it came from. */
    struct ChunkDeleter
    {
        void operator()(Chunk* chunk) const noexcept
        {
            std::destroy_at(chunk);
            if (!HugePageHeap::ForElements().FreeAligned(chunk, alignof(Chunk)))
                ::operator delete(chunk, std::align_val_t{alignof(Chunk)});
        }
    };

    Chunk* AddChunk()
    {
        // Never waits for the heap's lock: a chunk past the reserve is taken on the audio thread.
        void* memory = HugePageHeap::ForElements().TryAllocateAligned(sizeof(Chunk), alignof(Chunk), false);
        if (memory == nullptr)
            memory = ::operator new(sizeof(Chunk), std::align_val_t{alignof(Chunk)}, std::nothrow);
        if (memory == nullptr)
            return nullptr;
        std::unique_ptr<Chunk, ChunkDeleter> chunk(::new (memory) Chunk());
        try
        {
            chunks.push_back(std::move(chunk));
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
        return chunks.back().get();
    }

    Chunk* ChunkWithRoom()
    {
        if (lastServed != nullptr && lastServed->numFree > 0)
            return lastServed;
        for (const auto& chunk : chunks)
            if (chunk->numFree > 0)
                return chunk.get();
        return AddChunk();
    }

    Chunk* ChunkOf(const T* node) noexcept
    {
        if (lastFreed != nullptr && lastFreed->Holds(node))
            return lastFreed;
        for (const auto& chunk : chunks)
            if (chunk->Holds(node))
                return chunk.get();
        return nullptr;
    }

    std::vector<std::unique_ptr<Chunk, ChunkDeleter>> chunks;
    Chunk* lastServed = nullptr;
    Chunk* lastFreed = nullptr;
};
} // namespace vyr
