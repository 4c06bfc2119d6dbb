#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Constant-initialised thread-locals need no guard, so operator new may touch them at any point of
// a thread's life, including while the thread is being set up or torn down.
constinit thread_local bool armed = false;
constinit thread_local std::size_t allocationCount = 0;
constinit thread_local std::size_t largestAllocation = 0;
constinit thread_local bool refusing = false;

void Record(std::size_t size)
{
    if (!armed)
        return;
    ++allocationCount;
    if (size > largestAllocation)
        largestAllocation = size;
}

// Sanitizer runtimes intercept malloc and free, so forwarding to them keeps their checks working.
void* AllocateOrNull(std::size_t size, std::size_t alignment)
{
    if (size == 0)
        size = 1; // every allocation gets a distinct address
    if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        return std::malloc(size);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* Allocate(std::size_t size, std::size_t alignment)
{
    if (refusing)
        throw std::bad_alloc();
    Record(size);
    for (;;)
    {
        if (void* p = AllocateOrNull(size, alignment))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* AllocateNoThrow(std::size_t size, std::size_t alignment) noexcept
{
    try
    {
        return Allocate(size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

constexpr std::size_t kDefault = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

std::size_t ToSize(std::align_val_t alignment)
{
    return static_cast<std::size_t>(alignment);
}
} // namespace

// The elements' huge-page heap calls this, when it is linked, for each block it hands out: a render that
// makes an element, a state or a bus there allocates as surely as one that calls new.
namespace vyr
{
void CountElementHeapAllocation(std::size_t bytes) noexcept;
void CountElementHeapAllocation(std::size_t bytes) noexcept
{
    Record(bytes);
}
} // namespace vyr

void* operator new(std::size_t size)
{
    return Allocate(size, kDefault);
}
void* operator new[](std::size_t size)
{
    return Allocate(size, kDefault);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size, kDefault);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size, kDefault);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return Allocate(size, ToSize(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return Allocate(size, ToSize(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size, ToSize(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size, ToSize(alignment));
}

void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace vyr::test
{
void AllocationCounter::Arm()
{
    allocationCount = 0;
    largestAllocation = 0;
    armed = true;
}

void AllocationCounter::Disarm()
{
    armed = false;
}

bool AllocationCounter::IsArmed()
{
    return armed;
}

std::size_t AllocationCounter::Count()
{
    return allocationCount;
}

std::size_t AllocationCounter::LargestSize()
{
    return largestAllocation;
}

ScopedAllocationRefusal::ScopedAllocationRefusal()
{
    refusing = true;
}

ScopedAllocationRefusal::~ScopedAllocationRefusal()
{
    refusing = false;
}

void AllocationCounter::Restore(bool wasArmed, std::size_t count)
{
    allocationCount = count;
    armed = wasArmed;
}

} // namespace vyr::test
