#include "Vyr/Utils/TlsfAllocator.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vyr
{
namespace
{
constexpr int kRowCount = 24;
constexpr int kColumnCount = 32;
constexpr std::uint32_t kFreeBit = 1;     // this block is free
constexpr std::uint32_t kPrevFreeBit = 2; // the physically preceding block is free
constexpr std::uint32_t kSizeMask = ~std::uint32_t{7};
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kMinPayload = 16;
// A remainder is split off only when it can hold a header and a minimum payload.
constexpr std::size_t kMinSplit = kHeaderSize + kMinPayload;
// Below this payload size row 0 maps sizes linearly in steps of 4.
constexpr std::size_t kSmallLimit = 128;

struct BlockHeader
{
    // Header of the physically preceding block; null only in the first block of a region.
    BlockHeader* previous;
    std::uint32_t sizeWord;
    std::uint32_t unused;
};
static_assert(sizeof(BlockHeader) == kHeaderSize);

// Kept in the first 16 payload bytes while a block is free.
struct FreeLinks
{
    BlockHeader* previous;
    BlockHeader* next;
};

std::size_t PayloadSize(const BlockHeader* block)
{
    return block->sizeWord & kSizeMask;
}

std::byte* Payload(BlockHeader* block)
{
    return reinterpret_cast<std::byte*>(block) + kHeaderSize;
}

BlockHeader* HeaderOf(void* payload)
{
    return reinterpret_cast<BlockHeader*>(static_cast<std::byte*>(payload) - kHeaderSize);
}

BlockHeader* NextPhysical(BlockHeader* block)
{
    return reinterpret_cast<BlockHeader*>(Payload(block) + PayloadSize(block));
}

FreeLinks& LinksOf(BlockHeader* block)
{
    return *reinterpret_cast<FreeLinks*>(Payload(block));
}

bool IsEndMarker(const BlockHeader* block)
{
    return block->sizeWord < 8;
}

// Payload of the one block that a fresh region of `regionSize` bytes holds.
std::size_t RegionPayload(std::size_t regionSize)
{
    return (regionSize - 2 * kHeaderSize) & ~std::size_t{15};
}

int HighestBit(std::size_t value)
{
    return std::bit_width(static_cast<std::uint32_t>(value)) - 1;
}

struct ListIndex
{
    int row;
    int column;
};

// The list a free block of this payload size belongs to (no rounding). Sizes stay below 1 GiB.
ListIndex MapSize(std::size_t size)
{
    if (size < kSmallLimit)
        return {0, static_cast<int>(size / 4)};
    const int bit = HighestBit(size);
    return {bit - 6, static_cast<int>((size >> (bit - 5)) - kColumnCount)};
}

// Rounds a working size up to the start of the smallest class all of whose blocks are large enough.
std::size_t RoundToClassStart(std::size_t size)
{
    if (size < kSmallLimit)
        return size;
    const std::size_t step = std::size_t{1} << (HighestBit(size) - 5);
    return (size + step - 1) & ~(step - 1);
}

void PrintLine(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PrintImpossibleRequest(std::size_t size)
{
    std::printf("tlsf: Impossible allocation request: size=%zu\n", size);
    std::fflush(stdout);
}
} // namespace

struct TlsfPool
{
    std::uint32_t firstLevel = 0;
    std::uint32_t secondLevel[kRowCount] = {};
    BlockHeader* heads[kRowCount][kColumnCount] = {};
    std::uint64_t initialSize = 0;
    std::uint64_t secondSize = 0;
    std::uint64_t growthSize = 0;
    TlsfAcquireFunction acquire = nullptr;
    TlsfReleaseFunction release = nullptr;
    std::size_t regionCount = 0;
    bool quiet = false;

    void Insert(BlockHeader* block)
    {
        const auto [row, column] = MapSize(PayloadSize(block));
        BlockHeader* head = heads[row][column];
        FreeLinks& links = LinksOf(block);
        links.previous = nullptr;
        links.next = head;
        if (head != nullptr)
            LinksOf(head).previous = block;
        heads[row][column] = block;
        secondLevel[row] |= std::uint32_t{1} << column;
        firstLevel |= std::uint32_t{1} << row;
    }

    void Unlink(BlockHeader* block)
    {
        const auto [row, column] = MapSize(PayloadSize(block));
        FreeLinks& links = LinksOf(block);
        if (links.next != nullptr)
            LinksOf(links.next).previous = links.previous;
        if (links.previous != nullptr)
            LinksOf(links.previous).next = links.next;
        if (heads[row][column] == block)
        {
            heads[row][column] = links.next;
            if (links.next == nullptr)
            {
                secondLevel[row] &= ~(std::uint32_t{1} << column);
                if (secondLevel[row] == 0)
                    firstLevel &= ~(std::uint32_t{1} << row);
            }
        }
        links = {};
    }

    // The head of the first non-empty list at or after (row, column); null when there is none.
    /** The first block of the size's own list that holds at least `size` bytes: what the good-fit search
        skips, so that the largest requests a region can hold are served. */
    BlockHeader* FindInOwnList(std::size_t size) const
    {
        const ListIndex index = MapSize(size);
        for (BlockHeader* block = heads[index.row][index.column]; block != nullptr; block = LinksOf(block).next)
            if (PayloadSize(block) >= size)
                return block;
        return nullptr;
    }

    BlockHeader* Find(ListIndex index) const
    {
        std::uint32_t columns = secondLevel[index.row] & (~std::uint32_t{0} << index.column);
        int row = index.row;
        if (columns == 0)
        {
            const std::uint32_t rows = firstLevel & (~std::uint32_t{0} << (index.row + 1)); // row < 24
            if (rows == 0)
                return nullptr;
            row = std::countr_zero(rows);
            columns = secondLevel[row];
        }
        return heads[row][std::countr_zero(columns)];
    }

    void LayOutRegion(void* memory, std::size_t regionSize)
    {
        auto* block = new (memory) BlockHeader{nullptr, 0, 0};
        block->sizeWord = static_cast<std::uint32_t>(RegionPayload(regionSize)) | kFreeBit;
        Insert(block);
        new (NextPhysical(block)) BlockHeader{block, kPrevFreeBit, 0};
        ++regionCount;
    }

    bool SpansWholeGrowthRegion(BlockHeader* block)
    {
        return block->previous == nullptr && IsEndMarker(NextPhysical(block)) &&
               PayloadSize(block) == RegionPayload(growthSize);
    }
};

TlsfPool* TlsfCreatePool(TlsfAcquireFunction acquire, TlsfReleaseFunction release, std::size_t initialSize,
                         std::size_t secondSize, std::size_t growthSize)
{
    if (acquire == nullptr || release == nullptr)
        return nullptr;
    // Out-of-range regions would overflow the 32-bit size word or the size-class rows.
    const auto fits = [](std::size_t size)
    { return size >= kTlsfMinRegionSize && size <= kTlsfMaxRegionSize; };
    if (!fits(initialSize) || !fits(growthSize))
    {
        std::printf("tlsf: Unsupported region size: initial=%zu growth=%zu\n", initialSize, growthSize);
        std::fflush(stdout);
        return nullptr;
    }
    void* record = acquire(sizeof(TlsfPool));
    if (record == nullptr)
    {
        PrintLine("Error allocating pool structure.");
        return nullptr;
    }
    auto* pool = new (record) TlsfPool{};
    pool->initialSize = initialSize;
    pool->secondSize = secondSize;
    pool->growthSize = growthSize;
    pool->acquire = acquire;
    pool->release = release;

    void* region = acquire(initialSize);
    if (region == nullptr)
    {
        std::printf("Error allocating first region: size=%zu\n", initialSize);
        std::fflush(stdout);
        release(record);
        return nullptr;
    }
    pool->LayOutRegion(region, initialSize);
    return pool;
}

void TlsfDestroyPool(TlsfPool* pool)
{
    if (pool == nullptr)
        return;
    // A wholly free region (the first one of a pool never used, or one whose size differs from the growth
    // size) is never handed back by a release; hand those back here so that they do not leak.
    for (auto& row : pool->heads)
        for (BlockHeader* head : row)
            for (BlockHeader* block = head; block != nullptr;)
            {
                BlockHeader* following = LinksOf(block).next; // lies in another region
                if (block->previous == nullptr && IsEndMarker(NextPhysical(block)))
                {
                    pool->Unlink(block);
                    pool->release(block);
                }
                block = following;
            }
    TlsfReleaseFunction release = pool->release;
    pool->~TlsfPool();
    release(pool);
}

void* TlsfMalloc(std::size_t size, TlsfPool* pool)
{
    if (pool == nullptr)
        return nullptr;
    if (size > kTlsfMaxRequest)
    {
        if (!pool->quiet)
            PrintImpossibleRequest(size);
        return nullptr;
    }
    const std::size_t working = size < kMinPayload ? kMinPayload : (size + 15) & ~std::size_t{15};
    const std::size_t rounded = RoundToClassStart(working);
    const ListIndex index = MapSize(rounded);

    BlockHeader* block = pool->Find(index);
    if (block == nullptr)
        block = pool->FindInOwnList(working);
    if (block == nullptr)
    {
        if (working > RegionPayload(pool->growthSize))
        {
            if (!pool->quiet)
                PrintImpossibleRequest(working);
            return nullptr;
        }
        void* region = pool->acquire(pool->growthSize);
        if (region == nullptr)
        {
            if (!pool->quiet)
                PrintLine("tlsf: Error allocating new region");
            return nullptr;
        }
        pool->LayOutRegion(region, pool->growthSize);
        block = pool->Find(index);
        if (block == nullptr)
            block = pool->FindInOwnList(working);
    }

    pool->Unlink(block);
    // A block found in the request's own list may be smaller than the class-rounded size: it is taken whole
    // or split after the unrounded size.
    const std::size_t taken = PayloadSize(block) >= rounded ? rounded : working;
    const std::size_t remainder = PayloadSize(block) - taken;
    if (remainder >= kMinSplit)
    {
        auto* rest = new (Payload(block) + taken) BlockHeader{block, 0, 0};
        rest->sizeWord = static_cast<std::uint32_t>(remainder - kHeaderSize) | kFreeBit;
        NextPhysical(rest)->previous = rest;
        pool->Insert(rest);
        block->sizeWord = static_cast<std::uint32_t>(taken) | (block->sizeWord & kPrevFreeBit);
    }
    else
    {
        block->sizeWord &= ~kFreeBit;
        NextPhysical(block)->sizeWord &= ~kPrevFreeBit;
    }
    return Payload(block);
}

void TlsfFree(void* address, TlsfPool* pool)
{
    if (address == nullptr || pool == nullptr)
        return;
    BlockHeader* block = HeaderOf(address);
    block->sizeWord |= kFreeBit;
    LinksOf(block) = {};

    BlockHeader* next = NextPhysical(block);
    if ((next->sizeWord & kFreeBit) != 0)
    {
        pool->Unlink(next);
        block->sizeWord += static_cast<std::uint32_t>(PayloadSize(next) + kHeaderSize);
    }
    if ((block->sizeWord & kPrevFreeBit) != 0)
    {
        BlockHeader* previous = block->previous;
        pool->Unlink(previous);
        previous->sizeWord += static_cast<std::uint32_t>(PayloadSize(block) + kHeaderSize);
        block = previous;
    }

    if (pool->SpansWholeGrowthRegion(block))
    {
        --pool->regionCount;
        pool->release(block);
        return;
    }
    pool->Insert(block);
    next = NextPhysical(block);
    next->sizeWord |= kPrevFreeBit;
    next->previous = block;
}

void TlsfSetQuiet(TlsfPool* pool, bool quiet) noexcept
{
    if (pool != nullptr)
        pool->quiet = quiet;
}

TlsfPoolStats TlsfGetStats(const TlsfPool* pool)
{
    TlsfPoolStats stats;
    if (pool == nullptr)
        return stats;
    stats.regionCount = pool->regionCount;
    for (const auto& row : pool->heads)
        for (BlockHeader* block : row)
            for (; block != nullptr; block = LinksOf(block).next)
            {
                ++stats.freeBlockCount;
                stats.freeBytes += PayloadSize(block);
                stats.largestFreeBlock = std::max(stats.largestFreeBlock, PayloadSize(block));
            }
    return stats;
}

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
} // namespace

TlsfAllocator::TlsfAllocator(std::size_t size) : TlsfAllocator(size, &SystemAcquire, &SystemRelease) {}

TlsfAllocator::TlsfAllocator(std::size_t size, TlsfAcquireFunction acquire, TlsfReleaseFunction release)
    : regionSize(size)
{
    constexpr std::size_t kSecondSizeFactor = 10;
    const std::size_t secondSize = size > SIZE_MAX / kSecondSizeFactor ? SIZE_MAX : size * kSecondSizeFactor;
    pool = TlsfCreatePool(acquire, release, size, secondSize, size);
}

TlsfAllocator::~TlsfAllocator()
{
    TlsfDestroyPool(pool);
}

void* TlsfAllocator::Reallocate(void* block, std::size_t oldSize, std::size_t newSize)
{
    if (block != nullptr && newSize == 0)
    {
        // Whatever old size the caller passes, a release must not leak the block.
        TlsfFree(block, pool);
        return nullptr;
    }
    if (block == nullptr || oldSize == 0)
        return newSize == 0 ? nullptr : TlsfMalloc(newSize, pool);
    if (newSize == oldSize)
        return block;
    void* moved = TlsfMalloc(newSize, pool);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, std::min(oldSize, newSize));
    TlsfFree(block, pool);
    return moved;
}
} // namespace vyr
