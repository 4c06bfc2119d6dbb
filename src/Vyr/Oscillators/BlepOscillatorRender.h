#pragma once

#include "Vyr/DSP/Blep/BlepOscillatorCore.h"

#include <cstdint>

namespace vyr
{
class MemoryPool;

/** One cycle end of a hard-sync master: the sample it fell in and the part of a sample since the exact end. */
struct BlepSyncEvent
{
    std::uint32_t position = 0;
    float fraction = 0.0f;
};

/*  The cycle ends of a master for one element render, in order. Storage comes from the render context's
    per-block pool only: when full, a larger array is taken from the pool and the old one abandoned to it.
    An event that finds the pool exhausted is dropped (the slave runs free there) rather than allocated.
    Threads: audio. */
class BlepSyncEventList
{
  public:
    explicit BlepSyncEventList(MemoryPool& pool, std::uint32_t reserve = 4) noexcept;

    void Clear() noexcept { size = 0; }
    void Append(BlepSyncEvent event) noexcept;
    std::uint32_t GetSize() const noexcept { return size; }
    const BlepSyncEvent& operator[](std::uint32_t index) const noexcept { return events[index]; }

  private:
    MemoryPool& pool;
    BlepSyncEvent* events = nullptr;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
};

/** Renders count samples of one oscillator into buffer, replacing its content: carried corrections and naive
    samples first, then per sample the hard-sync reset, the cycle end or the pulse-width crossing, and the
    naive value two samples late. A master records its cycle ends in events; a hard-synced slave rendered
    after it in the same element render restarts at each. Threads: audio. */
void RenderBlepOscillator(BlepOscillatorCore& core, float* buffer, std::uint32_t count,
                          BlepSyncEventList& events) noexcept;
} // namespace vyr
