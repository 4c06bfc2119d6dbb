/*
 * Sends a class's new-expressions to the elements' heap first and to the global operator new when
 * that gives null. No record is kept of which one served: delete offers the address to the heap,
 * whose false answer means the global one owns it.
 */
#include "Vyr/Utils/HugePageHeapObject.h"

#include "Vyr/Utils/HugePageHeap.h"

namespace vyr
{
void* OnElementHeap::operator new(std::size_t size)
{
    if (void* memory = HugePageHeap::ForElements().TryAllocate(size))
        return memory;
    return ::operator new(size);
}

void* OnElementHeap::operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* memory = HugePageHeap::ForElements().TryAllocateAligned(size, static_cast<std::size_t>(alignment)))
        return memory;
    return ::operator new(size, alignment);
}

void OnElementHeap::operator delete(void* memory) noexcept
{
    if (!HugePageHeap::ForElements().Free(memory))
        ::operator delete(memory);
}

void OnElementHeap::operator delete(void* memory, std::align_val_t alignment) noexcept
{
    if (!HugePageHeap::ForElements().FreeAligned(memory, static_cast<std::size_t>(alignment)))
        ::operator delete(memory, alignment);
}
} // namespace vyr
