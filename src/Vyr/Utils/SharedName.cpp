/*
 * Reports a momentary count of interned names from one relaxed atomic load.
 */
#include "Vyr/Utils/SharedName.h"

namespace vyr
{
std::size_t SharedName::GetRegistrySize() noexcept
{
    return detail::sharedNameCount.load(std::memory_order_relaxed);
}
} // namespace vyr
