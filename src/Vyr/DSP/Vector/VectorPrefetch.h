#pragma once

// Asking for a buffer's cache lines ahead of use. A hint only: it never faults, whatever the address, and
// reads or writes nothing. Any thread.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace vyr
{
/** Every cache line that holds a sample of from[0, n), into the first-level cache. */
inline void VecPrefetch(const float* from, std::size_t n) noexcept
{
    constexpr std::uintptr_t kCacheLine = 64;
    const auto first = reinterpret_cast<std::uintptr_t>(from) & ~(kCacheLine - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(from + n);
    for (std::uintptr_t at = first; at < end; at += kCacheLine)
        _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
}
} // namespace vyr
