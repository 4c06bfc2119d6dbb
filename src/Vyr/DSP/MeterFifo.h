#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace vyr
{
/*  Carries one float per processed sample from an effect's audio thread to a display that reads on its
    own schedule: a single-producer, single-consumer ring that never holds the producer back. When the
    consumer falls behind, the oldest values are dropped; at most size - 1 values wait.

    The producer moves the read index only when a write overruns values not yet taken; otherwise the read
    index belongs to the consumer. Effects size their FIFOs to one second of values when they are prepared.
    A FIFO that has not been sized yet takes no values. */
class MeterFifo
{
  public:
    MeterFifo() = default;
    MeterFifo(const MeterFifo&) = delete;
    MeterFifo& operator=(const MeterFifo&) = delete;

    /** Resizes the ring to `size` values (kept values stay, new ones are 0) and empties it. Threads: while
        neither the producer nor the consumer runs (the effect's preparation). Allocates. */
    void Resize(std::uint32_t size);

    /** Appends n values. Threads: the producer (audio thread); no allocation, no lock. */
    void Write(const float* values, std::uint32_t n) noexcept;
    /** Appends n copies of `value`. Threads: the producer (audio thread); no allocation, no lock. */
    void WriteConstant(std::uint32_t n, float value) noexcept;

    /** Takes up to `maxCount` of the oldest waiting values, oldest first, and returns how many. Values the
        producer overruns while they are being taken are not returned. Threads: the consumer; no lock. */
    std::uint32_t Read(float* destination, std::uint32_t maxCount) noexcept;

    /** Values waiting. Threads: any. */
    std::uint32_t GetNumWaiting() const noexcept;
    std::uint32_t GetSize() const noexcept { return static_cast<std::uint32_t>(values.size()); }
    std::uint32_t GetWriteIndex() const noexcept { return writeIndex.load(); }
    std::uint32_t GetReadIndex() const noexcept { return readIndex.load(); }

  private:
    template <class CopyRun> void Append(std::uint32_t n, CopyRun copyRun) noexcept;

    std::vector<float> values;
    std::atomic<std::uint32_t> writeIndex{0};
    std::atomic<std::uint32_t> readIndex{0};
};
} // namespace vyr
