#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace vyr
{
/** Guards a sample's data between the sample editor (writer) and its readers (players, convolution,
    scripts). Nothing a reader does waits or allocates, so the audio thread may read and skip its work when
    an edit is under way; the writer waits for readers to leave, so no data is changed or freed under one.

    Two kinds of reader. A counted read (TryEnterRead) is one atomic add on the lock's word, from any thread.
    A pin (Pin::TryHold) is the reader's own word, which only the thread rendering its owner writes: two plain
    stores and a load, no locked instruction, for the render path. The writer finds the pins it must wait for
    among those added to the lock (AddPin); its raised bit and a pin's raised word are made visible to each
    other by a process-wide barrier the writer alone pays for (the kernel's membarrier: every thread of the
    process passes a full fence), or, where the kernel has none, by a fence on the reader's side.

    Threads: TryEnterRead/ExitRead from any thread; a pin's TryHold/Release from the one thread that renders
    its owner at a time; AddPin/RemovePin, EnterWrite/ExitWrite from threads other than the audio thread. */
class SampleDataLock
{
  public:
    /** A render-path reader's word: held while its count is not 0. Only the thread rendering the owner
        writes it, so taking it again inside a hold (a sub-block inside its block) only counts. */
    class Pin
    {
      public:
        /** Holds the data of `lock`, to which the pin was added, unless an edit is under way or waiting. */
        bool TryHold(const SampleDataLock& lock) noexcept
        {
            return TryRaise(lock, depth_.load(std::memory_order_relaxed));
        }
        /** One hold less; the reads before it happen before a writer's change. */
        void Release() noexcept
        {
            depth_.store(depth_.load(std::memory_order_relaxed) - 1, std::memory_order_release);
        }
        /** TryHold for a pin its thread knows is not held (a block's own hold where nothing else of its owner
            holds it): the word set to 1 rather than counted up, the same stores a writer sees. Let go by
            ReleaseUnheld, which sets it to 0. */
        bool TryHoldUnheld(const SampleDataLock& lock) noexcept { return TryRaise(lock, 0); }
        void ReleaseUnheld() noexcept { depth_.store(0, std::memory_order_release); }
        bool IsHeld() const noexcept { return depth_.load(std::memory_order_acquire) != 0; }

      private:
        friend class SampleDataLock;
        /** The hold from `depth`, the word's value now: raised, then the writer's bit asked. */
        bool TryRaise(const SampleDataLock& lock, std::uint32_t depth) noexcept
        {
            depth_.store(depth + 1, std::memory_order_relaxed);
            // The store above comes before the load below for the writer's barrier (or this fence).
            if (ReadersFence())
                std::atomic_thread_fence(std::memory_order_seq_cst);
            else
                std::atomic_signal_fence(std::memory_order_seq_cst);
            if ((lock.state_.load(std::memory_order_acquire) & kWriterBit) == 0)
                return true;
            depth_.store(depth, std::memory_order_release);
            return false;
        }
        std::atomic<std::uint32_t> depth_{0};
    };

    /** The writer waits for `pin` from now on; its owner may hold it once this returns. Not on the audio
        thread (it may allocate); adding a pin twice keeps one. */
    void AddPin(const Pin& pin);
    /** The writer forgets `pin`, which is not held (its owner renders nothing from this lock any more). */
    void RemovePin(const Pin& pin);

    SampleDataLock();
    ~SampleDataLock();
    SampleDataLock(const SampleDataLock&) = delete;
    SampleDataLock& operator=(const SampleDataLock&) = delete;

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
    /** Readers inside now, counted and pinned: tests and diagnostics, at a moment no reader comes or goes. */
    std::uint32_t GetReaderCount() const;

    /** Raised by every write once its readers have left, before it changes anything. A reader inside that reads the same serial as when it last read
        the data may keep what it found (the data's address): no write came between. */
    std::uint32_t GetWriteSerial() const noexcept { return writeSerial_.load(std::memory_order_acquire); }

    void EnterWrite();
    void ExitWrite() noexcept;

  private:
    static constexpr uint32_t kWriterBit = 0x80000000u;
    /** Whether pins fence for themselves: the kernel gave no process-wide barrier. Decided once, before any
        pin is added. */
    static bool ReadersFence() noexcept { return readersFence_.load(std::memory_order_relaxed); }
    /** The writer's side of the pins' barrier. */
    static void SetUpBarrier();
    static void Barrier() noexcept;

    static std::atomic<bool> readersFence_;

    /** The writers' side (their mutex, the pins), apart: a reader's line holds only the words below. */
    struct Writers;
    std::unique_ptr<Writers> writers_;
    std::atomic<std::uint32_t> writeSerial_{0};
    // The word last: the holder of a lock (SampleRef) puts what its readers read next right after it.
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
