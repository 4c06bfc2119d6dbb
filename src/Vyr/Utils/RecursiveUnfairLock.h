#pragma once

#include <mutex>

namespace vyr
{
/** A lock the holding thread may take again: loading a loop slice acquires its source through the pool
    while the pool lock is held, and a version-1 container's file objects re-enter their locks as one
    operation calls another. Threads: any but the audio thread. */
class RecursiveUnfairLock
{
  public:
    void lock() { mutex_.lock(); }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

  private:
    std::recursive_mutex mutex_;
};
} // namespace vyr
