#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace vyr::test
{
ScopedAllocationCheck::ScopedAllocationCheck(std::source_location location)
    : where(location), wasArmed(AllocationCounter::IsArmed()), countBefore(AllocationCounter::Count())
{
    AllocationCounter::Arm();
}

ScopedAllocationCheck::~ScopedAllocationCheck()
{
    const std::size_t counted = AllocationCounter::Count();
    AllocationCounter::Disarm(); // reporting allocates
    if (counted != 0)
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << counted << " heap allocation(s) on this thread where none were expected";
    // An enclosing arming resumes with what it had counted plus what this scope saw.
    AllocationCounter::Restore(wasArmed, wasArmed ? countBefore + counted : counted);
}

std::size_t ScopedAllocationCheck::Count() const
{
    return AllocationCounter::Count();
}
} // namespace vyr::test
