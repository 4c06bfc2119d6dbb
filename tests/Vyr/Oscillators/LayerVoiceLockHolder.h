#pragma once

// Another thread holding a layer's voice lock (an editor killing a keygroup's voices), for the tests of a
// busy layer.

#include "Vyr/Engine/Elements/RecursiveLock.h"

#include <atomic>
#include <thread>

namespace vyr::test::instrument
{
/** Holds the layer's voice lock on a thread of its own until released. */
class LayerVoiceLockHolder
{
  public:
    explicit LayerVoiceLockHolder(vyr::RecursiveLock& lock)
        : holder(
              [this, &lock]
              {
                  lock.Lock();
                  held = true;
                  while (!release.load())
                      std::this_thread::yield();
                  lock.Unlock();
              })
    {
        while (!held.load())
            std::this_thread::yield();
    }
    ~LayerVoiceLockHolder()
    {
        release = true;
        holder.join();
    }

  private:
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder;
};
} // namespace vyr::test::instrument
