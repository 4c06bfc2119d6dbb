#pragma once

#include <cstdint>

namespace vyr
{
/** The largest entry of the prime table that sizes delay lines. */
inline constexpr std::uint64_t kLargestTablePrime = 191'999;

/** The smallest odd prime of the table (3 to 191,999) that is not less than n; 191,999 above it, 3 for n of
    2 or less. Lengths from it share no factors, so parallel delay lines do not ring together. The table is
    built on the first call (InitDspTables builds it at start-up). Threads: any. */
std::uint64_t NextPrime(std::uint64_t n);
/** Number of primes in the table (17,325). */
std::uint64_t GetPrimeTableSize();
} // namespace vyr
