#include "Vyr/Engine/Elements/ElementState.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Utils/HugePageHeap.h"
#include "Vyr/Utils/MemoryPool.h"

#include <cstdlib>
#include <new>

namespace vyr
{
ElementState::ElementState(Element* ownerElement) noexcept : owner(ownerElement) {}

ElementState::~ElementState() = default;

float ElementState::GetSampleRate() const noexcept
{
    return owner != nullptr ? owner->GetSampleRate() : 0.0f;
}

std::uint16_t ElementState::GetMaxBlockSize() const noexcept
{
    return owner != nullptr ? owner->GetMaxBlockSize() : 0;
}

void ElementState::Prepare(std::uint32_t, float) {}

void ElementState::Reset() {}

ElementState* ElementState::Clone(MemoryPool& pool) const
{
    return CloneIn(*this, pool);
}

void* ElementState::operator new(std::size_t size)
{
    if (void* memory = HugePageHeap::ForElements().TryAllocate(size))
        return memory;
    if (void* memory = std::malloc(size))
        return memory;
    throw std::bad_alloc();
}

void ElementState::operator delete(void* memory) noexcept
{
    if (!HugePageHeap::ForElements().Free(memory))
        std::free(memory);
}

void* ElementState::operator new(std::size_t size, MemoryPool& pool) noexcept
{
    return pool.Allocate(size);
}

void ElementState::operator delete(void*, MemoryPool&) noexcept {}

void* ElementState::operator new(std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc takes whole multiples of the alignment.
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align))
        return memory;
    throw std::bad_alloc();
}

void ElementState::operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}

void* ElementState::operator new(std::size_t size, std::align_val_t alignment, MemoryPool& pool) noexcept
{
    return pool.AllocateAligned(size, static_cast<std::size_t>(alignment));
}

void ElementState::operator delete(void*, std::align_val_t, MemoryPool&) noexcept {}
} // namespace vyr
