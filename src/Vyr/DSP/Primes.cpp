/*
 * Finds the smallest odd prime not below a number by binary search in a table that is sieved once
 * and shared by later calls; beyond the table the answer is its largest entry.
 */
#include "Vyr/DSP/Primes.h"

#include <algorithm>
#include <vector>

namespace vyr
{
namespace
{
const std::vector<std::uint64_t>& PrimeTable()
{
    // A sieve at first use (thread-safe static initialisation); the table is read-only afterwards.
    static const std::vector<std::uint64_t> table = []
    {
        std::vector<bool> composite(kLargestTablePrime + 1, false);
        std::vector<std::uint64_t> primes;
        primes.reserve(17'400);
        for (std::uint64_t i = 3; i <= kLargestTablePrime; i += 2)
        {
            if (composite[i])
                continue;
            primes.push_back(i);
            // Smaller odd multiples of i have a smaller factor and are already marked; steps of 2i
            // skip the even ones.
            for (std::uint64_t j = i * i; j <= kLargestTablePrime; j += 2 * i)
                composite[j] = true;
        }
        return primes;
    }();
    return table;
}
} // namespace

// The table starts at 3, so 0 to 3 give 3; 8 gives 11.
std::uint64_t NextPrime(std::uint64_t n)
{
    const std::vector<std::uint64_t>& table = PrimeTable();
    const auto found = std::lower_bound(table.begin(), table.end(), n);
    return found == table.end() ? table.back() : *found;
}

std::uint64_t GetPrimeTableSize()
{
    return PrimeTable().size();
}
} // namespace vyr
