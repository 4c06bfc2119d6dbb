#pragma once

#include "Vyr/Oscillators/Wavetable/MipMap.h"
#include "Vyr/Utils/String.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

namespace vyr
{
/*  Loads each wavetable once and shares it: a cache of weak references keyed by the name exactly as given
    ('\' and '/' spellings are two names). A table lives as long as some handle holds it.

    Releasing is safe on the audio thread: the handle's deleter only pushes the table onto a lock-free list
    (intrusive, so it never fills) and posts one wake-up through the asynchronous signal channel; the message
    thread frees the list under the lock. The channel is used rather than juce::AsyncUpdater because
    triggerAsyncUpdate posts to the system queue, which may block. Without a channel (tools, tests) the list
    is freed by the next load or by FreeReleasedTables.

    Threads: LoadMipMap on any thread but the audio thread (it may block for a whole file load); releases on
    any thread. */
class MipMapFactory
{
  public:
    using Handle = std::shared_ptr<const MipMap>;

    static MipMapFactory& Instance();

    /** The table of that name, loaded now unless a live one is cached; null when it cannot be loaded (a
        later request tries again). */
    Handle LoadMipMap(const String& name);

    /** Frees every released table and drops its expired cache entry. Threads: not the audio thread. */
    void FreeReleasedTables();

    /** Tables released and not yet freed; cache entries. For tests. */
    std::size_t GetReleasedCount() const noexcept { return releasedCount.load(std::memory_order_relaxed); }
    std::size_t GetCacheSize();
    /** Loads that built a table (not served from the cache). For tests. */
    std::size_t GetBuildCount() const noexcept { return buildCount.load(std::memory_order_relaxed); }

  private:
    MipMapFactory();
    ~MipMapFactory();

    /** The deleter: lock-free, allocation-free. */
    void Release(MipMap* table) noexcept;
    void Destroy(MipMap* table);
    static void DeliverWakeUp(void* target, std::uint64_t postedAt);

    std::recursive_mutex lock;
    std::map<String, std::weak_ptr<const MipMap>> cache;
    std::atomic<MipMap*> released{nullptr};
    std::atomic<std::size_t> releasedCount{0};
    std::atomic<std::size_t> buildCount{0};
    std::atomic<bool> wakeUpPosted{false};
    /** Anchors the channel's deliveries to the factory's life. */
    std::shared_ptr<int> anchor;
};
} // namespace vyr
