#include "Vyr/FileSystem/PreferencesFlusher.h"

#include "Vyr/FileSystem/PreferencesDomainStore.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace vyr
{
namespace
{
// Short enough that a crash soon after a change keeps it, long enough to gather a burst of writes (a
// dragged divider, a typed search) into one file write.
constexpr auto kFlushDelay = std::chrono::milliseconds(1000);
// After a failed merge: another process may hold the lock, or the disk may be full for a while.
constexpr auto kRetryDelay = std::chrono::seconds(5);

// Constant-initialised and trivially destroyed, so it can be read after the flusher itself is gone.
std::atomic<bool> flusherShutDown{false};

bool SameStore(const std::weak_ptr<PreferencesDomainStore>& a, const std::weak_ptr<PreferencesDomainStore>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}
} // namespace

void PreferencesFlusher::Schedule(std::weak_ptr<PreferencesDomainStore> store)
{
    if (flusherShutDown.load() || store.expired())
        return;
    Instance().Add(std::move(store), kFlushDelay);
}

PreferencesFlusher& PreferencesFlusher::Instance()
{
    static PreferencesFlusher flusher;
    return flusher;
}

PreferencesFlusher::PreferencesFlusher() : thread_([this] { Run(); })
{
}

PreferencesFlusher::~PreferencesFlusher()
{
    flusherShutDown.store(true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();

    for (const Entry& entry : waiting_)
        if (auto store = entry.store.lock())
            store->Synchronize();
}

void PreferencesFlusher::Add(std::weak_ptr<PreferencesDomainStore> store, Clock::duration delay)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return;
        const bool waiting = std::any_of(waiting_.begin(), waiting_.end(),
                                         [&](const Entry& entry) { return SameStore(entry.store, store); });
        if (waiting)
            return;
        waiting_.push_back({std::move(store), Clock::now() + delay});
    }
    wake_.notify_all();
}

void PreferencesFlusher::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_)
    {
        if (waiting_.empty())
        {
            wake_.wait(lock);
            continue;
        }
        const auto next = std::min_element(waiting_.begin(), waiting_.end(),
                                           [](const Entry& a, const Entry& b) { return a.due < b.due; });
        // A copy: the wait releases the lock, and an Add may move the entries meanwhile.
        const Clock::time_point due = next->due;
        if (Clock::now() < due)
        {
            wake_.wait_until(lock, due);
            continue;
        }

        std::shared_ptr<PreferencesDomainStore> store = next->store.lock();
        waiting_.erase(next);
        if (store == nullptr)
            continue;

        // The merge does file I/O and may wait for another process: never under our own lock.
        lock.unlock();
        const bool merged = store->Synchronize();
        const bool retry = !merged && store->HasUnsavedChanges();
        lock.lock();
        if (retry && !stopping_)
        {
            const bool waiting = std::any_of(waiting_.begin(), waiting_.end(),
                                             [&](const Entry& entry) { return SameStore(entry.store, store); });
            if (!waiting)
                waiting_.push_back({store, Clock::now() + kRetryDelay});
        }
    }
}
} // namespace vyr
