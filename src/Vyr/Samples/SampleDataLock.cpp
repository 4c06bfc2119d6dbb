#include "Vyr/Samples/SampleDataLock.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vyr
{
struct SampleDataLock::Writers
{
    std::mutex writers;
    /** Guards pins; held by a writer while it waits for them, never by a reader. */
    std::mutex pinsLock;
    std::vector<const Pin*> pins;
};

// Until the barrier is known to work, pins fence for themselves (the safe side).
std::atomic<bool> SampleDataLock::readersFence_{true};

namespace
{
long Membarrier(int command) noexcept
{
    return syscall(__NR_membarrier, command, 0, 0);
}
} // namespace

void SampleDataLock::SetUpBarrier()
{
    static const bool registered = []
    {
        const long commands = Membarrier(MEMBARRIER_CMD_QUERY);
        if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
            return false;
        return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    }();
    // Stored as the first lock is made, so before any pin is added or any writer asks for the barrier: both
    // sides make the same choice (a pin reaches the render through its owner's publication of its sample).
    readersFence_.store(!registered, std::memory_order_relaxed);
}

void SampleDataLock::Barrier() noexcept
{
    // Every thread of the process passes a full fence: a pin raised before its owner read the writer's bit is
    // seen below, and an owner that reads the bit afterwards sees it raised. Once registered, the command
    // does not fail; where the kernel refused it, pins fence for themselves and this fence pairs with theirs.
    if (!ReadersFence())
        Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

SampleDataLock::SampleDataLock() : writers_(std::make_unique<Writers>())
{
    SetUpBarrier();
}

SampleDataLock::~SampleDataLock() = default;

void SampleDataLock::AddPin(const Pin& pin)
{
    std::lock_guard<std::mutex> hold(writers_->pinsLock);
    std::vector<const Pin*>& pins = writers_->pins;
    if (std::find(pins.begin(), pins.end(), &pin) == pins.end())
        pins.push_back(&pin);
}

void SampleDataLock::RemovePin(const Pin& pin)
{
    std::lock_guard<std::mutex> hold(writers_->pinsLock);
    std::vector<const Pin*>& pins = writers_->pins;
    pins.erase(std::remove(pins.begin(), pins.end(), &pin), pins.end());
}

std::uint32_t SampleDataLock::GetReaderCount() const
{
    std::uint32_t count = state_.load(std::memory_order_acquire) & ~kWriterBit;
    std::lock_guard<std::mutex> hold(writers_->pinsLock);
    for (const Pin* pin : writers_->pins)
        count += pin->depth_.load(std::memory_order_acquire);
    return count;
}

void SampleDataLock::EnterWrite()
{
    writers_->writers.lock();
    state_.fetch_or(kWriterBit, std::memory_order_acq_rel);
    Barrier();
    while ((state_.load(std::memory_order_acquire) & ~kWriterBit) != 0)
        std::this_thread::yield();
    {
        std::lock_guard<std::mutex> hold(writers_->pinsLock);
        for (const Pin* pin : writers_->pins)
            while (pin->depth_.load(std::memory_order_acquire) != 0)
                std::this_thread::yield();
    }
    // Only once every reader has left: one still inside from before the write must not file what it found
    // under the new serial, or it would keep an address the write is about to move.
    writeSerial_.fetch_add(1, std::memory_order_release);
}

void SampleDataLock::ExitWrite() noexcept
{
    state_.fetch_and(~kWriterBit, std::memory_order_release);
    writers_->writers.unlock();
}
} // namespace vyr
