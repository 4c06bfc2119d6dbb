#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vyr
{
class PreferencesDomainStore;

/** The process's one background thread that merges preferences tables into their files shortly after
    they were written, so that settings reach the disk while the host runs, not only when a store closes.
    Writes within the delay are merged together. A merge that fails (another process holding the lock for
    long, a full disk) is tried again later. At process exit the thread stops and merges what is still
    waiting.

    Threads: Schedule from any thread but the audio thread; the merges run on the flusher's thread. */
class PreferencesFlusher
{
  public:
    /** Asks for a merge of the store soon; nothing when a merge is already waiting. After the flusher
        has shut down at exit, nothing is scheduled (stores then merge when they close). */
    static void Schedule(std::weak_ptr<PreferencesDomainStore> store);

    ~PreferencesFlusher();

    PreferencesFlusher(const PreferencesFlusher&) = delete;
    PreferencesFlusher& operator=(const PreferencesFlusher&) = delete;

  private:
    using Clock = std::chrono::steady_clock;

    struct Entry
    {
        std::weak_ptr<PreferencesDomainStore> store;
        Clock::time_point due;
    };

    PreferencesFlusher();
    static PreferencesFlusher& Instance();
    void Add(std::weak_ptr<PreferencesDomainStore> store, Clock::duration delay);
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> waiting_;
    bool stopping_ = false;
    std::thread thread_;
};
} // namespace vyr
