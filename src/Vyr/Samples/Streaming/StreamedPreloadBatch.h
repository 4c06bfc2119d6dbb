#pragma once

#include <memory>
#include <vector>

namespace vyr
{
class StreamedSamplePreload;

/** While one is alive on a thread, the sample players that thread loads ask for their heads without waiting
    for each: the streaming thread then reads them back to back, and the batch waits for all of them once, when
    it ends. Only for loads into an engine that does not render yet (a plug-in state restored aside before it is
    installed): a player of a live engine could start a voice before its head is in memory.

    Threads: one thread; batches on one thread nest (the outermost waits). */
class StreamedPreloadBatch
{
  public:
    StreamedPreloadBatch() noexcept;
    ~StreamedPreloadBatch();

    StreamedPreloadBatch(const StreamedPreloadBatch&) = delete;
    StreamedPreloadBatch& operator=(const StreamedPreloadBatch&) = delete;

    /** Keeps the preload for the batch of this thread and returns true, or returns false when there is none
        (the caller waits for its head itself). */
    static bool Defer(std::shared_ptr<const StreamedSamplePreload> preload);

    /** Returns once every deferred head has been served. */
    void WaitUntilLoaded();

  private:
    StreamedPreloadBatch* outer_;
    std::vector<std::shared_ptr<const StreamedSamplePreload>> pending_;
};
} // namespace vyr
