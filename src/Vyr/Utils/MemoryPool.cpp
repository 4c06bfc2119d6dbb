/*
 * Keeps the paths of the pool that the inline ones in the header leave over: building and
 * releasing the block list, going on to a further block, and moving the position across blocks. An
 * allocation the current block can't hold lands in AllocateInNextBlock, which walks forward
 * through the list and calls AddBlock at its end. The cursor, the start and the limit mirror the
 * entry at the current index, so they change together, in SetCurrent. Under AddressSanitizer each
 * move between blocks is marked by MarkMoveTo first.
 */
#include "Vyr/Utils/MemoryPool.h"

#include "Vyr/Utils/HugePageHeap.h"

#include <algorithm>
#include <cstdlib>

namespace vyr
{
namespace
{
void* SystemAcquire(std::size_t bytes)
{
    return std::malloc(bytes);
}

void SystemRelease(void* memory)
{
    std::free(memory);
}

// Room for this many blocks up front, so that growing a pool rarely also grows its block list.
constexpr std::size_t kReservedBlockEntries = 16;

// Constant-initialised: no guard, so any thread may count at any point of its life.
constinit thread_local std::size_t memoryPoolGrowths = 0;
} // namespace

void* MemoryPool::AcquireOnHugePages(std::size_t bytes)
{
    if (void* memory = HugePageHeap::ForElements().TryAllocateWithoutWaiting(bytes))
        return memory;
    return SystemAcquire(bytes);
}

void MemoryPool::ReleaseOnHugePages(void* memory)
{
    // Free's result tells the two sources apart: false means the heap did not take the pointer
    // back, so it came from the malloc fallback.
    if (!HugePageHeap::ForElements().Free(memory))
        SystemRelease(memory);
}

// The count is never reset, so a caller compares two readings taken on the same thread.
std::size_t MemoryPool::GetGrowthsOnThisThread() noexcept
{
    return memoryPoolGrowths;
}

MemoryPool::MemoryPool(std::size_t firstBlockSize)
    : MemoryPool(firstBlockSize, &SystemAcquire, &SystemRelease)
{
}

// A first size of 0 is raised to a growth unit of 16, which AddBlock accepts. Each null function
// is replaced on its own, so pass both or neither.
MemoryPool::MemoryPool(std::size_t firstBlockSize, AcquireFunction acquireFunction,
                       ReleaseFunction releaseFunction)
    : growthUnit(std::clamp(firstBlockSize, kAlignment, kMaxAllocation)),
      acquire(acquireFunction != nullptr ? acquireFunction : &SystemAcquire),
      release(releaseFunction != nullptr ? releaseFunction : &SystemRelease)
{
    blocks.reserve(kReservedBlockEntries);
    // A refused first block is not fatal: the first Allocate tries again.
    AddBlock(growthUnit);
}

MemoryPool::MemoryPool(std::byte* firstBlock, std::size_t size) : MemoryPool(firstBlock, size, size) {}

MemoryPool::MemoryPool(std::byte* firstBlock, std::size_t size, std::size_t growthUnitSize)
    : growthUnit(std::clamp(growthUnitSize, kAlignment, kMaxAllocation)), acquire(&SystemAcquire),
      release(&SystemRelease)
{
    blocks.reserve(kReservedBlockEntries);
    blocks.push_back({firstBlock, size, false});
    SetCurrent(0, firstBlock);
    Poison(firstBlock, size);
}

MemoryPool::~MemoryPool()
{
    // Whole again for whoever has the memory next: the system, or the lender of the first block.
    for (const Block& block : blocks)
    {
        Unpoison(block.start, block.size);
        if (block.owned)
            release(block.start);
    }
}

bool MemoryPool::AddBlock(std::size_t size)
{
    if (size == 0 || size > kMaxAllocation)
        return false;
    auto* start = static_cast<std::byte*>(acquire(size));
    if (start == nullptr)
        return false;
    // Until the list holds the block nothing else would release it. The exception must also stop
    // here, because AllocateInNextBlock is noexcept and would terminate.
    try
    {
        blocks.push_back({start, size});
    }
    catch (const std::bad_alloc&)
    {
        release(start);
        return false;
    }
    Poison(start, size);
    // Comes after the push, as SetCurrent reads the list entry. Blocks between the old current one
    // and this are passed over until the pool moves back.
    SetCurrent(static_cast<std::uint32_t>(blocks.size() - 1), start);
    return true;
}

bool MemoryPool::LendBlock(std::byte* start, std::size_t size)
{
    if (size == 0 || size > kMaxAllocation)
        return false;
    try
    {
        blocks.push_back({start, size, false});
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    Poison(start, size);
    // Only a pool without a block needs a current one now; otherwise the room left in the current
    // block would be abandoned.
    if (blocks.size() == 1)
        SetCurrent(0, start);
    return true;
}

std::size_t MemoryPool::GetAvailableInCurrentBlock() const noexcept
{
    return cursor < limit ? static_cast<std::size_t>(limit - cursor) : 0;
}

// The pointers cached here point into block memory, not into the list, so they survive the list's
// reallocation.
void MemoryPool::SetCurrent(std::uint32_t block, std::byte* pointer) noexcept
{
    currentBlock = block;
    cursor = pointer;
    currentStart = blocks[block].start;
    limit = blocks[block].start + blocks[block].size;
}

void* MemoryPool::AllocateInNextBlock(std::size_t size) noexcept
{
    // Refused before rounding, so the rounding below cannot wrap.
    if (size > kMaxAllocation)
        return nullptr;
    // 20 becomes 32, and 0 stays 0, which any current block satisfies without moving the cursor.
    const std::size_t rounded = (size + (kAlignment - 1)) & ~(kAlignment - 1);
    for (;;)
    {
        if (!blocks.empty())
        {
            if (GetAvailableInCurrentBlock() >= rounded)
            {
                std::byte* result = cursor;
                cursor += rounded;
                Unpoison(result, rounded);
                return result;
            }
            if (currentBlock + std::size_t{1} < blocks.size())
            {
                SetCurrent(currentBlock + 1, blocks[currentBlock + 1].start);
                continue;
            }
        }
        // With a unit of 1024, a request of 5000 (rounded to 5008) gets a block of 5008, so the
        // next turn of the loop succeeds.
        if (!AddBlock(std::max(growthUnit, rounded)))
            return nullptr;
        ++memoryPoolGrowths;
    }
}

void MemoryPool::RewindToFirstBlock() noexcept
{
    if (blocks.empty())
    {
        currentBlock = 0;
        cursor = nullptr;
        currentStart = nullptr;
        limit = nullptr;
        return;
    }
    // Must precede SetCurrent, since the marking starts from the position the pool still holds.
    MarkMoveTo({0, blocks.front().start});
    SetCurrent(0, blocks.front().start);
}

void MemoryPool::SetPositionInOtherBlock(Position position) noexcept
{
    if (position.block >= blocks.size())
        return;
    const Block& block = blocks[position.block];
    // A pointer equal to the block's end is valid: it is where a completely filled block stands.
    if (position.pointer < block.start || position.pointer > block.start + block.size)
        return;
    MarkMoveTo(position);
    SetCurrent(position.block, position.pointer);
}

void MemoryPool::MarkMoveTo([[maybe_unused]] Position to) noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    // Back, what lies between is given back; on, it is taken again (as it was before an earlier give-back).
    const Position here = GetPosition();
    // Block indices decide first, because addresses in separate blocks say nothing about order.
    const bool back = to.block < here.block || (to.block == here.block && to.pointer < here.pointer);
    const Position from = back ? to : here;
    const Position until = back ? here : to;
    // Going back from block 2 to block 0 marks the tail of block 0, all of block 1 and the used
    // head of block 2.
    for (std::uint32_t index = from.block; index <= until.block && index < blocks.size(); ++index)
    {
        const Block& block = blocks[index];
        std::byte* start = index == from.block ? from.pointer : block.start;
        std::byte* end = index == until.block ? until.pointer : block.start + block.size;
        if (end <= start)
            continue;
        if (back)
            Poison(start, static_cast<std::size_t>(end - start));
        else
            Unpoison(start, static_cast<std::size_t>(end - start));
    }
#endif
}

std::size_t MemoryPool::GetBlockSize(std::size_t index) const noexcept
{
    return index < blocks.size() ? blocks[index].size : 0;
}
} // namespace vyr
