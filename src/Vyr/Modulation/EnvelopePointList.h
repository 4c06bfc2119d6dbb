#pragma once

#include "Vyr/Modulation/EnvelopePoint.h"

#include <cstdint>

namespace vyr
{
class MemoryPool;

/** The points of one envelope state, in one of two kinds of memory:
    - heap storage of kMaxPoints points, for an element's prototype and live states, so that editing and
      taking over another list never allocate again;
    - pool storage of exactly the copied points, for state clones, drawn from the clone's memory pool (the
      voice's arena for a per-voice state). Such a list frees nothing: its memory goes with the pool.

    Threads: the owning state's user. */
class EnvelopePointList
{
  public:
    /** Editors never make more; every operation keeps to it. */
    static constexpr std::uint32_t kMaxPoints = 128;

    /** Empty, with heap storage for kMaxPoints points. Threads: not the audio thread. */
    EnvelopePointList();
    /** A copy of other's points in storage from the pool; empty when the pool refuses the memory. */
    EnvelopePointList(const EnvelopePointList& other, MemoryPool& pool) noexcept;
    ~EnvelopePointList();

    EnvelopePointList(const EnvelopePointList&) = delete;
    EnvelopePointList& operator=(const EnvelopePointList&) = delete;

    std::uint32_t Size() const noexcept { return size; }
    bool Empty() const noexcept { return size == 0; }
    EnvelopePoint& operator[](std::uint32_t index) noexcept { return points[index]; }
    const EnvelopePoint& operator[](std::uint32_t index) const noexcept { return points[index]; }
    bool Contains(std::int64_t index) const noexcept
    {
        return index >= 0 && index < static_cast<std::int64_t>(size);
    }

    /** False (nothing changes) when the list is full. */
    bool Append(const EnvelopePoint& point) noexcept;
    /** Before index (at the end when index is past it); false when the list is full. */
    bool Insert(std::uint32_t index, const EnvelopePoint& point) noexcept;
    /** Nothing for an index outside the list. */
    void Erase(std::uint32_t index) noexcept;
    void Clear() noexcept { size = 0; }

    /** Takes over other's points. A pool list that is too small takes new storage from its pool; when the
        pool refuses, it keeps what fits. Allocates nothing from the heap. */
    void Assign(const EnvelopePointList& other) noexcept;

  private:
    EnvelopePoint* points = nullptr;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
    /** The pool of a clone's list; null for heap storage. */
    MemoryPool* pool = nullptr;
};
} // namespace vyr
