#pragma once

// Shared by the editor's tests of views that must never wait for an element's lock (the audio thread only
// tries it, so a view holding it makes the element sit out a block): another thread takes the lock and
// holds it until let go, or two seconds passed. A view that waited for it meanwhile shows as a holder that
// had timed out.

#include "Vyr/Engine/Elements/RecursiveLock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace tzr::test
{
class HeldElementLock
{
  public:
    /** Returns once the other thread holds the lock. */
    explicit HeldElementLock(vyr::RecursiveLock& lock)
        : holder(
              [this, &lock]
              {
                  vyr::ScopedRecursiveLock guard(lock);
                  held = true;
                  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                  while (!done.load() && std::chrono::steady_clock::now() < until)
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  timedOut = !done.load();
              })
    {
        while (!held.load())
            std::this_thread::yield();
    }
    ~HeldElementLock() { Release(); }
    HeldElementLock(const HeldElementLock&) = delete;
    HeldElementLock& operator=(const HeldElementLock&) = delete;

    /** Lets go; false when the hold had timed out before, which a wait for the lock makes it do. */
    bool Release()
    {
        done = true;
        if (holder.joinable())
            holder.join();
        return !timedOut.load();
    }

  private:
    std::atomic<bool> held{false};
    std::atomic<bool> done{false};
    std::atomic<bool> timedOut{false};
    // Last: it starts in the constructor, after the flags are made.
    std::thread holder;
};
} // namespace tzr::test
