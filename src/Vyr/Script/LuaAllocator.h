#pragma once

#include "Vyr/Utils/TlsfAllocator.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace vyr
{
class LuaManager;

/*  The pool of one script's Lua state: a TLSF pool of 1 MiB regions with Lua's reallocation contract, which
    reports exhausted memory to the script's log.

    The audio thread never calls the system allocator: while the state runs there (SetRealtime), a region the
    pool needs comes from a few spare regions prepared beforehand, and a region the pool gives back is parked
    for release. Replenish, off the audio thread, tops the spares up and releases what was parked. Past the
    ceiling (regions taken from the system, in bytes) every further region is refused, so a script fails
    with "out of memory" instead of taking the machine's memory.

    Threads: Reallocate on the thread that runs the state (one at a time); Replenish on any other thread,
    concurrently with it. */
class LuaAllocator : public TlsfAllocator
{
  public:
    /** Regions of `regionSize` bytes; `owner` (may be null) hears of exhausted memory. */
    LuaAllocator(std::size_t regionSize, std::size_t ceilingBytes, LuaManager* owner);
    ~LuaAllocator() override;

    void* Reallocate(void* block, std::size_t oldSize, std::size_t newSize) override;

    /** While set, regions come from the spares only, no region goes back to the system and a refused request
        writes nothing (the script hears "not enough memory"). */
    void SetRealtime(bool realtime) noexcept
    {
        realtimeMode = realtime;
        TlsfSetQuiet(GetPool(), realtime);
    }
    bool IsRealtime() const noexcept { return realtimeMode; }

    /** Fills the spare slots from the system and releases the parked regions. Threads: not the audio thread.
     */
    void Replenish();

    /** Bytes of the regions this pool holds from the system (spares not counted). */
    std::size_t GetRegionBytes() const noexcept { return regionBytes.load(std::memory_order_relaxed); }
    std::size_t GetCeilingBytes() const noexcept { return ceiling; }
    LuaManager* GetOwner() const noexcept { return owner; }

    /** Lua's allocation function over a LuaAllocator given as the user data. */
    static void* LuaAllocFunction(void* allocator, void* block, std::size_t oldSize, std::size_t newSize);

  private:
    static void* AcquireRegion(std::size_t bytes);
    static void ReleaseRegion(void* region);
    void* TakeSpare() noexcept;
    bool Park(void* region) noexcept;

    /** Two regions: a script that grows by more than 2 MiB within one block fails instead of waiting. */
    static constexpr std::size_t kSpareCount = 2;
    static constexpr std::size_t kParkCount = 8;

    std::array<std::atomic<void*>, kSpareCount> spares{};
    std::array<std::atomic<void*>, kParkCount> parked{};
    std::atomic<std::size_t> regionBytes{0};
    std::size_t ceiling;
    LuaManager* owner;
    bool realtimeMode = false;
};
} // namespace vyr
