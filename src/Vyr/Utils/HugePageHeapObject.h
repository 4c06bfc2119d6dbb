#pragma once

#include <cstddef>
#include <new>

namespace vyr
{
/*  A base that puts a class's new-expressions on the elements' huge-page heap (HugePageHeap::ForElements),
    for what a render reads every voice and block: the elements and their heap states. On the normal heap
    each such object may lie on a 4 KiB page of its own. The normal heap takes over when the heap has no
    room; each block goes back where it came from, from any thread without waiting.

    Small objects made in turn for many keygroups may be better off on the normal heap, which packs equal
    sizes side by side: the oscillator contracts stay there (see KeygroupOscillator), and so do the buses,
    which gained nothing measurable here.

    An over-aligned class (an alignas(64) field) gets its boundary from the aligned forms, from the heap or
    the normal heap alike. std::make_shared skips a class's operator new and puts the object beside its
    count on the normal heap: objects meant for the heap are made by a new-expression. Threads: new not on
    the audio thread; delete any. */
struct OnElementHeap
{
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, std::align_val_t alignment);
    static void operator delete(void* memory) noexcept;
    static void operator delete(void* memory, std::align_val_t alignment) noexcept;
};
} // namespace vyr
