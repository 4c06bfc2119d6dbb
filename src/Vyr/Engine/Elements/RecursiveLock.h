#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <thread>

namespace vyr
{
/*  The lock of an element subtree (the engine, a part, a program and the effects that load in the background
    own one): an unfair lock word, the owning thread and a depth count, so the thread that holds it may take
    it again.

    Threads that change a rendering tree (message thread, loaders) take it with Lock and may wait. The audio
    thread only ever calls TryLock, which answers at once: it never waits for another thread, so a busy lock
    makes the caller skip its work and park its events instead.

    The word is the lock's own, not a std::mutex: the audio thread takes and gives back several of these
    locks per block (every insert chain). Its try is one compare-exchange, inline; its release a plain store
    unless a Lock sleeps on the word (a futex), when it wakes one. A sleeper that marks the word just as the
    holder stores it free can miss that wake: sleepers therefore wake on their own after a short while and
    look again, so a Lock waits at most that much longer than the holder holds, never for good. */
class RecursiveLock
{
  public:
    RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    /** Takes the lock, waiting while another thread holds it. Threads: any but the audio thread. */
    void Lock();
    /** Takes the lock when it is free or already held by the calling thread; false at once otherwise.
        Never waits. Threads: any, the audio thread included. */
    bool TryLock() noexcept
    {
        const std::thread::id self = std::this_thread::get_id();
        if (owner.load(std::memory_order_relaxed) == self)
        {
            ++depth;
            return true;
        }
        std::uint32_t expected = kFree;
        if (!word.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        owner.store(self, std::memory_order_relaxed);
        depth = 1;
        return true;
    }
    /** Gives back one level; the last level frees the lock. Only the owning thread may call it. */
    void Unlock() noexcept
    {
        assert(IsHeldByCurrentThread() && depth > 0);
        if (--depth != 0)
            return;
        owner.store(std::thread::id{}, std::memory_order_relaxed);
        // No read-modify-write: the audio thread's release costs a store. A sleeper is woken only when one
        // said it sleeps, which is never a wait.
        const bool sleepers = word.load(std::memory_order_relaxed) == kHeldWithSleepers;
        word.store(kFree, std::memory_order_release);
        if (sleepers)
            WakeOne();
    }

    /** True when the calling thread holds the lock. Threads: any. */
    bool IsHeldByCurrentThread() const noexcept;
    /** How many times the owner has taken the lock (0 when free). Meaningful on the owning thread. */
    std::uint32_t GetDepth() const noexcept { return depth; }

    // Standard Lockable names, so std::unique_lock and std::scoped_lock work with it.
    void lock() { Lock(); }
    bool try_lock() noexcept { return TryLock(); }
    void unlock() noexcept { Unlock(); }

  private:
    static constexpr std::uint32_t kFree = 0;
    static constexpr std::uint32_t kHeld = 1;
    static constexpr std::uint32_t kHeldWithSleepers = 2;

    /** How long a Lock sleeps before it looks at the word again, woken or not. */
    static constexpr long kSleepNanoseconds = 1'000'000;

    void WakeOne() noexcept;

    // kFree, kHeld, or kHeldWithSleepers once a Lock is (or may be) asleep on it.
    std::atomic<std::uint32_t> word{kFree};
    // Written only by the thread taking or leaving the lock; compared by others, who can never see their own
    // id there unless they hold it.
    std::atomic<std::thread::id> owner{};
    std::uint32_t depth = 0;
};

/** Holds a lock for its scope, waiting for it. Threads: any but the audio thread. */
class ScopedRecursiveLock
{
  public:
    explicit ScopedRecursiveLock(RecursiveLock& lockToHold) : lock(lockToHold) { lock.Lock(); }
    ~ScopedRecursiveLock() { lock.Unlock(); }
    ScopedRecursiveLock(const ScopedRecursiveLock&) = delete;
    ScopedRecursiveLock& operator=(const ScopedRecursiveLock&) = delete;

  private:
    RecursiveLock& lock;
};

/** Tries a lock for its scope without waiting; IsLocked tells whether it was taken. Threads: any, the audio
    thread included. */
class ScopedRecursiveTryLock
{
  public:
    explicit ScopedRecursiveTryLock(RecursiveLock& lockToTry) noexcept : lock(lockToTry), locked(lock.TryLock())
    {
    }
    ~ScopedRecursiveTryLock()
    {
        if (locked)
            lock.Unlock();
    }
    ScopedRecursiveTryLock(const ScopedRecursiveTryLock&) = delete;
    ScopedRecursiveTryLock& operator=(const ScopedRecursiveTryLock&) = delete;

    bool IsLocked() const noexcept { return locked; }

  private:
    RecursiveLock& lock;
    bool locked;
};
} // namespace vyr
