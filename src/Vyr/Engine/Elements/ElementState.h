#pragma once

#include "Vyr/Utils/HugePageHeapObject.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace vyr
{
class Element;
class MemoryPool;

/*  The processing data of one element, kept apart from the element so that the element can run many times at
    once: outside voices (its live state) and in every voice that plays it. The element's prototype state
   holds its current parameter values and is cloned per voice and per block into a MemoryPool.

    Two ways to live:
    - prototype and live states come from the heap (the class's operator new, over the elements' huge-page
      heap, or malloc when it has no room) and are deleted with their element;
    - clones are constructed in pool memory (`new (pool) State(*this)`). A clone made for one block is never
      destroyed, so a state class must own nothing that needs destroying in what a block clone copies (pool
      memory and plain values only). A per-voice clone is destroyed with MemoryPool::Destroy when its voice is
      reset, before the voice's pool is rewound; its memory goes with the rewind.

    Every subclass overrides Clone to copy its whole record (CloneIn does it in one line). */
class ElementState : public OnElementHeap
{
  public:
    /** Flag bit 0: every modulation value of the last refresh was constant over the block. */
    static constexpr std::uint8_t kAllConstant = 0x01;
    /** Flag bit 1: the next refresh goes over all of the owner's modulation holders. */
    static constexpr std::uint8_t kRefreshAll = 0x02;
    /** Flag bit 2, on a voice's own state only: the voice's start left the element's holders without
        connections without states of their own, each made as that start would have made it where it is first
        read (ElementParamEnvelope::VoiceState); cleared once a pass over every holder has made them all. */
    static constexpr std::uint8_t kHoldersStartLate = 0x04;

    /** Revision 0; all-constant set, refresh-all clear. */
    explicit ElementState(Element* owner) noexcept;
    virtual ~ElementState();

    ElementState& operator=(const ElementState&) = delete;

    /** Sets up what the state needs for that block size and rate (buffers, coefficients). Threads: not the
        audio thread unless the state's class says so. */
    virtual void Prepare(std::uint32_t maxBlockSize, float sampleRate);
    /** Back to the initial processing condition (delay lines, envelopes, phases). Threads: audio. */
    virtual void Reset();
    /** A copy of the whole record in memory from the pool; null when the pool refuses the memory.
        Threads: the pool's user (the audio thread for render pools). */
    virtual ElementState* Clone(MemoryPool& pool) const;

    Element* GetOwner() const noexcept { return owner; }
    /** The owner's sample rate and maximum block size as its Prepare stored them; 0 without an owner. DSP
        states work out their coefficients from them. Threads: any. */
    float GetSampleRate() const noexcept;
    std::uint16_t GetMaxBlockSize() const noexcept;
    std::uint16_t GetRevision() const noexcept { return revision; }
    void SetRevision(std::uint16_t value) noexcept { revision = value; }
    std::uint8_t GetFlags() const noexcept { return flags; }
    void SetFlags(std::uint8_t value) noexcept { flags = value; }
    bool HasFlag(std::uint8_t flag) const noexcept { return (flags & flag) != 0; }
    void SetFlag(std::uint8_t flag, bool on) noexcept { flags = on ? flags | flag : flags & ~flag; }
    /** A voice's state whose modulation pass found every active holder's value held at rest: the hold stamp
        (ModulationHoldStamp) the pass was made at; 0 for none. While the stamp stands, and the revision and
        the refresh flag do, the pass would find the same. */
    std::uint32_t GetHoldStamp() const noexcept { return holdStamp; }
    void SetHoldStamp(std::uint32_t stamp) noexcept { holdStamp = stamp; }

    /** Heap states (prototype and live): on the elements' huge-page heap, which the render reads them on for
        every voice, or the normal heap when it has no room; a state with wider-aligned fields (a mode bank
        read in cache-line-aligned vectors) on its boundary. Freed where they came from, from any thread
        without waiting. */
    using OnElementHeap::operator new;
    using OnElementHeap::operator delete;
    /** Clones: memory from the pool, null when refused (the new-expression then gives null and constructs
        nothing). */
    static void* operator new(std::size_t size, MemoryPool& pool) noexcept;
    /** Runs only when a clone's constructor throws: pool memory is reclaimed by rewinding, not here. */
    static void operator delete(void* memory, MemoryPool& pool) noexcept;
    /** The same for a state with wider-aligned fields: the clone on that alignment within the pool. */
    static void* operator new(std::size_t size, std::align_val_t alignment, MemoryPool& pool) noexcept;
    static void operator delete(void* memory, std::align_val_t alignment, MemoryPool& pool) noexcept;

  protected:
    /** For Clone: copies owner, revision and flags; a clone's pass finds its holds anew. */
    ElementState(const ElementState& other) noexcept
        : owner(other.owner), revision(other.revision), flags(other.flags)
    {
    }

    /** The usual body of a subclass's Clone: `return CloneIn(*this, pool);`. */
    template <class State> static State* CloneIn(const State& state, MemoryPool& pool)
    {
        return new (pool) State(state);
    }

  private:
    Element* owner;
    std::uint16_t revision = 0;
    std::uint8_t flags = kAllConstant;
    // In the padding after the flags: the record stays 24 bytes (a subclass's own fields start after it).
    std::uint32_t holdStamp = 0;
};

/** The state's Clone into the pool. */
inline ElementState* CloneInto(const ElementState& state, MemoryPool& pool)
{
    return state.Clone(pool);
}
} // namespace vyr
