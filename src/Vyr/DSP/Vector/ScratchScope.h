#pragma once

#include "Vyr/DSP/Vector/ScratchArena.h"

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>

namespace vyr
{
/** One scoped use of the calling thread's scratch arena: takes a mark on construction and rewinds
    to it on every way out, an exception included, so scopes nest and the arena stays balanced
    across blocks. On a thread without an arena the scope has none and callers take their buffers
    from the stack (sized with StackBytes). Audio thread, or any thread with an arena of its own. */
class ScratchScope
{
  public:
    ScratchScope() : arena(*ScratchArena::GetThreadArena())
    {
        if (arena != nullptr)
            mark = arena->GetMark();
    }

    ~ScratchScope()
    {
        if (arena != nullptr)
            arena->Rewind(mark);
    }

    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;

    ScratchArena* GetArena() const { return arena; }

    /** count uninitialised elements of T, aligned to alignment (at least alignof(T); 16 for arrays
        read with aligned SIMD loads), valid until the scope ends; null when the thread has no arena. */
    template <class T> T* Allocate(std::size_t count, std::size_t alignment = alignof(T))
    {
        static_assert(std::is_trivially_destructible_v<T>, "the arena never runs destructors");
        if (arena == nullptr)
            return nullptr;
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        const std::size_t align = alignment < alignof(T) ? alignof(T) : alignment;
        return static_cast<T*>(ScratchArena::Allocate(*arena, count * sizeof(T), align));
    }

    /** Bytes of a stack buffer standing in for count elements of T: rounded up to 16, so that
        SIMD loops may read whole vectors. */
    template <class T> static constexpr std::size_t StackBytes(std::size_t count)
    {
        return (count * sizeof(T) + 15) & ~std::size_t{15};
    }

  private:
    ScratchArena* arena;
    ScratchArena::Mark mark;
};
} // namespace vyr
