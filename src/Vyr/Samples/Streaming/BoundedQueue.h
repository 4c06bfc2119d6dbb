#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace vyr
{
/** A bounded multi-producer multi-consumer queue of pointers with a fixed, power-of-two capacity: each cell
    carries a sequence number, so a push or a pop is one compare-and-swap on success and never waits or
    allocates. Built here rather than over a lock-free library queue because its ordering is plain
    std::atomic acquire/release, which ThreadSanitizer follows (a freelist of tagged pointers is not).

    Threads: TryPush and TryPop from any thread, the audio thread included. */
template <typename T, std::size_t Capacity>
class BoundedQueue
{
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

  public:
    BoundedQueue() : cells_(new Cell[Capacity])
    {
        for (std::size_t i = 0; i < Capacity; ++i)
            cells_[i].sequence.store(i, std::memory_order_relaxed);
    }

    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    /** False when the queue is full. */
    bool TryPush(T* value) noexcept
    {
        std::size_t position = tail_.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = cells_[position & (Capacity - 1)];
            const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto difference = static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(position);
            if (difference == 0)
            {
                if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                {
                    cell.value = value;
                    cell.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
                return false;
            else
                position = tail_.load(std::memory_order_relaxed);
        }
    }

    /** Null when the queue is empty. */
    T* TryPop() noexcept
    {
        std::size_t position = head_.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = cells_[position & (Capacity - 1)];
            const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto difference =
                static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(position + 1);
            if (difference == 0)
            {
                if (head_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                {
                    T* value = cell.value;
                    cell.sequence.store(position + Capacity, std::memory_order_release);
                    return value;
                }
            }
            else if (difference < 0)
                return nullptr;
            else
                position = head_.load(std::memory_order_relaxed);
        }
    }

    static constexpr std::size_t GetCapacity() noexcept { return Capacity; }

  private:
    struct Cell
    {
        std::atomic<std::size_t> sequence{0};
        T* value = nullptr;
    };

    std::unique_ptr<Cell[]> cells_;
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::atomic<std::size_t> head_{0};
};
} // namespace vyr
