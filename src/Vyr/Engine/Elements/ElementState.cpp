/*
 * Supplies an element state's defaults: the sample rate and block size are asked of the owner at
 * every call, with zero when there is none, and storage is drawn from a MemoryPool.
 */
#include "Vyr/Engine/Elements/ElementState.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Utils/MemoryPool.h"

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

// Being noexcept, a null result makes the new-expression skip the constructor and yield null.
void* ElementState::operator new(std::size_t size, MemoryPool& pool) noexcept
{
    return pool.Allocate(size);
}

// Runs only if a constructor throws inside the matching pool new; nothing is handed back to the
// pool.
void ElementState::operator delete(void*, MemoryPool&) noexcept {}

void* ElementState::operator new(std::size_t size, std::align_val_t alignment, MemoryPool& pool) noexcept
{
    return pool.AllocateAligned(size, static_cast<std::size_t>(alignment));
}

void ElementState::operator delete(void*, std::align_val_t, MemoryPool&) noexcept {}
} // namespace vyr
