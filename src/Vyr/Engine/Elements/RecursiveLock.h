#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vyr
{
/*  The lock of an element subtree (the engine, a part, a program and the effects that load in the background
    own one): an unfair lock word, the owning thread and a depth count, so the thread that holds it may take
    it again.

    Threads that change a rendering tree (message thread, loaders) take it with Lock and may wait. The audio
    thread only ever calls TryLock, which answers at once: it never waits for another thread, so a busy lock
    makes the caller skip its work and park its events instead. */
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
    bool TryLock() noexcept;
    /** Gives back one level; the last level frees the lock. Only the owning thread may call it. */
    void Unlock() noexcept;

    /** True when the calling thread holds the lock. Threads: any. */
    bool IsHeldByCurrentThread() const noexcept;
    /** How many times the owner has taken the lock (0 when free). Meaningful on the owning thread. */
    std::uint32_t GetDepth() const noexcept { return depth; }

    // Standard Lockable names, so std::unique_lock and std::scoped_lock work with it.
    void lock() { Lock(); }
    bool try_lock() noexcept { return TryLock(); }
    void unlock() noexcept { Unlock(); }

  private:
    std::mutex mutex;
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
