/*
 * Maps anonymous memory, trims it to a 2 MiB boundary and passes paging advice for it to the
 * kernel through a swappable function pointer. A null `data` with a zero `size` is the empty
 * state, left by a refused mapping, a move or Forget, and the destructor then unmaps nothing.
 */
#include "Vyr/Utils/HugePageRegion.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

namespace vyr
{
namespace
{
int SystemAdvise(void* start, std::size_t bytes, int advice)
{
    return ::madvise(start, bytes, advice);
}

std::atomic<HugePageRegion::AdviseFunction> adviseFunction{&SystemAdvise};

constexpr std::size_t RoundUpToHugePages(std::size_t bytes) noexcept
{
    return (bytes + (HugePageRegion::kHugePageSize - 1)) & ~(HugePageRegion::kHugePageSize - 1);
}
} // namespace

void HugePageRegion::SetAdviseFunctionForTesting(AdviseFunction function) noexcept
{
    adviseFunction.store(function != nullptr ? function : &SystemAdvise);
}

HugePageRegion::HugePageRegion(std::size_t bytes, Pages pages) noexcept
{
    // The upper bound keeps the rounding and the extra huge page below from wrapping around to a
    // small size.
    if (bytes == 0 || bytes > SIZE_MAX / 2)
        return;
    const std::size_t rounded = RoundUpToHugePages(bytes);
    // mmap answers page-aligned memory only: map a huge page more and give back the ends around the boundary.
    const std::size_t mapped = rounded + kHugePageSize;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    // For 2 MiB asked, 4 MiB are mapped: starting at 3 MiB, the aligned start is 4 MiB, and 1 MiB
    // goes back at each end.
    const std::uintptr_t aligned = (start + (kHugePageSize - 1)) & ~(kHugePageSize - 1);
    if (const std::size_t head = aligned - start; head != 0)
        ::munmap(raw, head);
    if (const std::size_t tail = start + mapped - (aligned + rounded); tail != 0)
        ::munmap(reinterpret_cast<void*>(aligned + rounded), tail);
    data = reinterpret_cast<std::byte*>(aligned);
    size = rounded;
    Advise(0, size, pages);
}

HugePageRegion::~HugePageRegion()
{
    Unmap();
}

HugePageRegion::HugePageRegion(HugePageRegion&& other) noexcept
    : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0))
{
}

HugePageRegion& HugePageRegion::operator=(HugePageRegion&& other) noexcept
{
    if (this != &other)
    {
        Unmap();
        data = std::exchange(other.data, nullptr);
        size = std::exchange(other.size, 0);
    }
    return *this;
}

bool HugePageRegion::Contains(const void* address) const noexcept
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Subtracting the start, rather than adding the size to it, cannot overflow; `at >= start`
    // must come first.
    return data != nullptr && at >= start && at - start < size;
}

bool HugePageRegion::Advise(std::size_t offset, std::size_t bytes, Pages pages) noexcept
{
    if (data == nullptr || offset >= size)
        return false;
    const std::size_t first = RoundUpToHugePages(offset);
    // In an 8 MiB region, offset 1 MiB with 4 MiB of bytes ends at 5 MiB, cut to 4 MiB; `first` is
    // 2 MiB, so one huge page is advised. The inner min keeps a huge `bytes` from overflowing the
    // sum.
    const std::size_t last = std::min(size, offset + std::min(bytes, size - offset)) & ~(kHugePageSize - 1);
    if (last <= first)
        return false;
    const int advice = pages == Pages::Huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE;
    return adviseFunction.load()(data + first, last - first, advice) == 0;
}

void HugePageRegion::Forget() noexcept
{
    data = nullptr;
    size = 0;
}

void HugePageRegion::Unmap() noexcept
{
    if (data != nullptr)
        ::munmap(data, size);
    data = nullptr;
    size = 0;
}
} // namespace vyr
