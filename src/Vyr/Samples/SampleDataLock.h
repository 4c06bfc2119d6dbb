#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vyr
{
/** Guards a sample's data between the sample editor (writer) and its readers (players, convolution,
    scripts). A read attempt is one atomic add that never waits nor allocates, so the audio thread may make
    it and skip its work when an edit is under way; the writer waits for readers to leave.

    Threads: TryEnterRead/ExitRead from any thread, the audio thread included; EnterWrite/ExitWrite from the
    editing thread. */
class SampleDataLock
{
  public:
    bool TryEnterRead() noexcept
    {
        if (state_.fetch_add(1, std::memory_order_acquire) & kWriterBit)
        {
            state_.fetch_sub(1, std::memory_order_release);
            return false;
        }
        return true;
    }
    void ExitRead() noexcept { state_.fetch_sub(1, std::memory_order_release); }
    /** Readers inside now: tests and diagnostics, at a moment no reader comes or goes. */
    std::uint32_t GetReaderCount() const noexcept { return state_.load(std::memory_order_acquire) & ~kWriterBit; }

    void EnterWrite()
    {
        writers_.lock();
        state_.fetch_or(kWriterBit, std::memory_order_acquire);
        while ((state_.load(std::memory_order_acquire) & ~kWriterBit) != 0)
            std::this_thread::yield();
    }
    void ExitWrite() noexcept
    {
        state_.fetch_and(~kWriterBit, std::memory_order_release);
        writers_.unlock();
    }

  private:
    static constexpr uint32_t kWriterBit = 0x80000000u;
    // The word last: the holder of a lock (SampleRef) puts what its readers read next right after it.
    std::mutex writers_;
    std::atomic<uint32_t> state_{0};
};

/** Holds the write side for its scope, released on every path out (an edit that throws included). */
class ScopedSampleDataWrite
{
  public:
    explicit ScopedSampleDataWrite(SampleDataLock& lock) : lock_(lock) { lock_.EnterWrite(); }
    ~ScopedSampleDataWrite() { lock_.ExitWrite(); }
    ScopedSampleDataWrite(const ScopedSampleDataWrite&) = delete;
    ScopedSampleDataWrite& operator=(const ScopedSampleDataWrite&) = delete;

  private:
    SampleDataLock& lock_;
};

/** Holds a read attempt for its scope; IsLocked tells whether it was taken. */
class ScopedSampleDataTryRead
{
  public:
    explicit ScopedSampleDataTryRead(SampleDataLock& lock) noexcept : lock_(lock), locked_(lock.TryEnterRead()) {}
    ~ScopedSampleDataTryRead()
    {
        if (locked_)
            lock_.ExitRead();
    }
    ScopedSampleDataTryRead(const ScopedSampleDataTryRead&) = delete;
    ScopedSampleDataTryRead& operator=(const ScopedSampleDataTryRead&) = delete;
    bool IsLocked() const noexcept { return locked_; }

  private:
    SampleDataLock& lock_;
    bool locked_;
};
} // namespace vyr
