#pragma once

#include <cstddef>

namespace vyr
{
/*  Memory mapped on its own, on a 2 MiB boundary and a whole number of 2 MiB long, that may ask the system
    to back it with huge pages (transparent huge pages, in the system's "madvise" or "always" mode). What a
    render walks every block for hundreds of voices (their contexts and state arenas) spreads over more 4 KiB
    pages than the TLB holds, and a page walk precedes many of its cache misses; on 2 MiB pages a few TLB
    entries cover it. The system may decline (huge pages off, the advice refused, none free): the region then
    simply stays on normal pages, and works the same.

    Huge pages fill whole on first touch: a region advised for them costs its touched 2 MiB pages in full, so
    small or sparsely used memory is better left on normal pages (Pages::Normal also asks the system not to
    gather it into huge pages in its "always" mode).

    Mapping, advising and unmapping call the system: never on the audio thread. Threads: one owner at a
    time. */
class HugePageRegion
{
  public:
    static constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

    enum class Pages
    {
        Huge,
        Normal,
    };

    /** The system's advice call (madvise): swapped by tests for one that refuses. */
    using AdviseFunction = int (*)(void* start, std::size_t bytes, int advice);

    HugePageRegion() noexcept = default;
    /** Maps at least `bytes` (rounded up to whole huge pages), zero-filled, and advises it as `pages`; empty
        when the system refuses the mapping or `bytes` is 0. */
    HugePageRegion(std::size_t bytes, Pages pages) noexcept;
    ~HugePageRegion();

    HugePageRegion(HugePageRegion&& other) noexcept;
    HugePageRegion& operator=(HugePageRegion&& other) noexcept;
    HugePageRegion(const HugePageRegion&) = delete;
    HugePageRegion& operator=(const HugePageRegion&) = delete;

    std::byte* GetData() const noexcept { return data; }
    std::size_t GetSize() const noexcept { return size; }
    bool IsEmpty() const noexcept { return data == nullptr; }
    bool Contains(const void* address) const noexcept;

    /** Advises [offset, offset + bytes) of the region (clipped to it; the ends rounded inwards to huge
        pages): pages already touched keep their size until the system gathers them. False when the system
        declines; the memory stays usable either way. */
    bool Advise(std::size_t offset, std::size_t bytes, Pages pages) noexcept;

    /** Leaves the memory mapped for good and the region empty: for memory in use when its owner goes. */
    void Forget() noexcept;

    /** Replaces the advice call for the calling process (null restores madvise). Threads: tests only, before
        any region is made. */
    static void SetAdviseFunctionForTesting(AdviseFunction function) noexcept;

  private:
    void Unmap() noexcept;

    std::byte* data = nullptr;
    std::size_t size = 0;
};
} // namespace vyr
