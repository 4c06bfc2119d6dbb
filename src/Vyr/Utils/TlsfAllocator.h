#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr
{
/*  Two-level segregated-fit pool: constant-time allocation and release for code that must not wait on the
    system allocator (script interpreters, the asynchronous command queue).

    Memory comes from the creator's acquire function in whole regions: the first of the initial size, each
    further one of the growth size. Free blocks sit in 24 x 32 size-class lists found through two levels of
    bitmaps; allocation splits, release merges with free neighbours, and a region of the growth size goes
    back through the release function as soon as it is wholly free. Payloads are 16-byte aligned when the
    acquire function returns 16-byte aligned memory.

    The pool takes no lock and uses no atomics: one thread at a time. */
struct TlsfPool;

using TlsfAcquireFunction = void* (*)(std::size_t bytes);
using TlsfReleaseFunction = void (*)(void* memory);

/** Region sizes must lie in [kTlsfMinRegionSize, kTlsfMaxRegionSize]: a region holds at least one block and
    its end marker, and every payload must map to one of the 24 size-class rows (payloads below 1 GiB). */
inline constexpr std::size_t kTlsfMinRegionSize = 64;
inline constexpr std::size_t kTlsfMaxRegionSize = (std::size_t{1} << 30) - 16;

/** The largest request the pool considers: its class-rounded size is the last class below 1 GiB. Larger
    requests are refused before any rounding, so no size computation can wrap. */
inline constexpr std::size_t kTlsfMaxRequest = (std::size_t{1} << 30) - (std::size_t{1} << 24);

/** Creates a pool and its first region. Null (with a message on the standard output) when the control record
    or the first region cannot be obtained, or when a region size is outside the supported range. The second
    size is recorded only. Threads: any. */
TlsfPool* TlsfCreatePool(TlsfAcquireFunction acquire, TlsfReleaseFunction release, std::size_t initialSize,
                         std::size_t secondSize, std::size_t growthSize);

/** Hands the control record back. Regions still holding taken blocks are not released. Null is ignored. */
void TlsfDestroyPool(TlsfPool* pool);

/** A 16-byte aligned payload of at least `size` bytes (16 for a request of 0), or null when the request
    cannot be served; may take one further region from the acquire function. Threads: the pool's one user. */
void* TlsfMalloc(std::size_t size, TlsfPool* pool);

/** Releases a payload this pool handed out. Null is ignored. Threads: the pool's one user. */
void TlsfFree(void* address, TlsfPool* pool);

/** A quiet pool answers a request it cannot serve with null alone, without the message: for pools the audio
    thread allocates from, which writes nothing. Null is ignored. Threads: the pool's one user. */
void TlsfSetQuiet(TlsfPool* pool, bool quiet) noexcept;

/** What a pool holds, for tests and diagnostics; walks the free lists, so not for the audio thread. */
struct TlsfPoolStats
{
    std::size_t regionCount = 0; ///< regions taken and not handed back, the first one included
    std::size_t freeBlockCount = 0;
    std::size_t freeBytes = 0; ///< payload bytes of all free blocks
    std::size_t largestFreeBlock = 0;
};
TlsfPoolStats TlsfGetStats(const TlsfPool* pool);

/** A TLSF pool over the system allocator with Lua's reallocation contract; each script interpreter and the
    asynchronous command manager own one. Region size S: the first region and every further one are S bytes
    (the second size, 10 x S, is recorded but not enforced, so a pool grows while the system gives memory).
    The allocator takes no lock: its owner serialises the calls. */
class TlsfAllocator
{
  public:
    /** Threads: any (allocates the first region from the system). */
    explicit TlsfAllocator(std::size_t regionSize);
    virtual ~TlsfAllocator();

    TlsfAllocator(const TlsfAllocator&) = delete;
    TlsfAllocator& operator=(const TlsfAllocator&) = delete;

    /** Lua's allocation contract: a null block allocates `newSize` bytes (null for 0); a new size of 0
        releases the block and gives null; equal sizes keep the block; otherwise a new block is taken, the
        smaller size copied and the old block released, or null is returned with the old block untouched.
        Threads: the owner's one thread at a time. */
    virtual void* Reallocate(void* block, std::size_t oldSize, std::size_t newSize);

    /** False when the pool could not be created; every allocation then gives null. */
    bool IsValid() const noexcept { return pool != nullptr; }
    std::size_t GetRegionSize() const noexcept { return regionSize; }
    TlsfPool* GetPool() const noexcept { return pool; }

  protected:
    /** Regions from the given functions instead of the system allocator's malloc and free. */
    TlsfAllocator(std::size_t regionSize, TlsfAcquireFunction acquire, TlsfReleaseFunction release);

  private:
    TlsfPool* pool = nullptr;
    std::size_t regionSize = 0;
};
} // namespace vyr
