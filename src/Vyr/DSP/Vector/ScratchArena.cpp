#include "Vyr/DSP/Vector/ScratchArena.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace vyr
{
namespace
{
constinit thread_local ScratchArena* threadArena = nullptr;

constexpr std::size_t kMaxSize = std::numeric_limits<std::size_t>::max();

/** Bytes to skip from p to the next multiple of alignment. */
std::size_t PaddingFor(const std::byte* p, std::size_t alignment)
{
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return (alignment - (address & (alignment - 1))) & (alignment - 1);
}
} // namespace

void ScratchArena::AlignedDelete::operator()(std::byte* p) const
{
    ::operator delete[](p, std::align_val_t{kBlockAlignment});
}

ScratchArena::ScratchArena(std::size_t blockSize) : defaultBlockSize(blockSize)
{
    blocks.push_back(MakeBlock(blockSize));
    cursor = blocks.front().begin;
}

ScratchArena::~ScratchArena() = default;

std::size_t ScratchArena::DefaultBlockSizeFor(std::size_t maximumBlockSamples)
{
    if (maximumBlockSamples > kMaxSize / kBytesPerBlockSample)
        throw std::length_error("Scratch block size out of range");
    return maximumBlockSamples * kBytesPerBlockSample;
}

ScratchArena** ScratchArena::GetThreadArena()
{
    return &threadArena;
}

ScratchArena::Block ScratchArena::MakeBlock(std::size_t size)
{
    auto* memory = static_cast<std::byte*>(::operator new[](size, std::align_val_t{kBlockAlignment}));
    std::memset(memory, 0, size);
    return Block{std::unique_ptr<std::byte[], AlignedDelete>(memory), memory, memory + size};
}

void* ScratchArena::TakeFromCurrent(std::size_t need, std::size_t alignment)
{
    const Block& block = blocks[current];
    const std::size_t padding = PaddingFor(cursor, alignment);
    const auto available = static_cast<std::size_t>(block.end - cursor);
    if (padding > available || need > available - padding)
        return nullptr;
    std::byte* result = cursor + padding;
    cursor = result + need;
    return result;
}

void* ScratchArena::Allocate(ScratchArena& arena, std::size_t size, std::size_t alignment)
{
    assert(alignment != 0 && (alignment & (alignment - 1)) == 0);
    // A size near the top of the range would wrap when rounded and hand out a tiny buffer.
    if (size > kMaxSize - (alignment - 1))
        throw std::bad_alloc();
    const std::size_t need = (size + alignment - 1) & ~(alignment - 1);
    if (need == 0)
        return arena.cursor;

    if (!arena.blocks.empty())
    {
        if (void* result = arena.TakeFromCurrent(need, alignment))
            return result;
    }

    // Only the one next block is tried: after a rewind it is the one that served this request last
    // time, and a search further on would cost time on every overflow.
    if (arena.current + 1 < arena.blocks.size())
    {
        ++arena.current;
        arena.cursor = arena.blocks[arena.current].begin;
        if (void* result = arena.TakeFromCurrent(need, alignment))
            return result;
    }

    // A block starts kBlockAlignment-aligned; a stricter alignment may need that much padding more.
    const std::size_t extra = alignment > kBlockAlignment ? alignment - kBlockAlignment : 0;
    if (need > kMaxSize - extra)
        throw std::bad_alloc();
    Block block = MakeBlock(std::max(arena.defaultBlockSize, need + extra));
    arena.blocks.push_back(std::move(block)); // on failure the list is as it was and the block is freed
    arena.current = arena.blocks.size() - 1;
    arena.cursor = arena.blocks.back().begin;
    return arena.TakeFromCurrent(need, alignment);
}

void ScratchArena::Rewind(Mark mark)
{
    // A mark taken before the first block existed means the very start, now that a block may exist.
    if (mark.cursor == nullptr)
    {
        current = 0;
        cursor = blocks.empty() ? nullptr : blocks.front().begin;
        return;
    }
    current = mark.current;
    cursor = mark.cursor;
}

std::size_t ScratchArena::GetBlockSize(std::size_t index) const
{
    return static_cast<std::size_t>(blocks[index].end - blocks[index].begin);
}
} // namespace vyr
