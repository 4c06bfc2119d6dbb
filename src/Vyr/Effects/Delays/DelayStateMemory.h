#pragma once

#include <cstddef>
#include <memory>

namespace vyr
{
class MemoryPool;

/*  Where a delay state's line memory comes from: the heap for the element's own states (prepared off the
    audio thread), the voice's arena for a per-voice clone (prepared at note-on, from memory the element had
    the voice pool reserve). A copy starts empty: a clone never owns memory.
    Threads: the thread that prepares the state. */
class DelayStateMemory
{
  public:
    DelayStateMemory() = default;
    DelayStateMemory(const DelayStateMemory&) noexcept {}
    DelayStateMemory& operator=(const DelayStateMemory&) = delete;

    /** The usual end of a delay state's Clone: the copy (null when the pool refused) takes its memory from
        the pool it was cloned into. */
    template <class State> static State* ForVoice(State* clone, MemoryPool& pool) noexcept
    {
        if (clone != nullptr)
            clone->memory.UseVoicePool(&pool);
        return clone;
    }
    /** A clone's memory comes from this pool from now on. */
    void UseVoicePool(MemoryPool* pool) noexcept { voicePool = pool; }
    bool IsVoice() const noexcept { return voicePool != nullptr; }
    MemoryPool* GetVoicePool() const noexcept { return voicePool; }
    /** `floats` floats, not cleared (the lines clear what they attach): a voice's from its pool, the
       element's from the heap, kept and reused while large enough. Null when refused. */
    float* Take(std::size_t floats);

  private:
    MemoryPool* voicePool = nullptr;
    std::unique_ptr<float[]> heap;
    std::size_t heapFloats = 0;
};
} // namespace vyr
