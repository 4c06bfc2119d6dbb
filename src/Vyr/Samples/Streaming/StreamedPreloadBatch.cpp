#include "Vyr/Samples/Streaming/StreamedPreloadBatch.h"

#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"

namespace vyr
{
namespace
{
thread_local StreamedPreloadBatch* currentBatch = nullptr;
} // namespace

StreamedPreloadBatch::StreamedPreloadBatch() noexcept : outer_(currentBatch)
{
    if (outer_ == nullptr)
        currentBatch = this;
}

StreamedPreloadBatch::~StreamedPreloadBatch()
{
    if (currentBatch == this)
    {
        WaitUntilLoaded();
        currentBatch = nullptr;
    }
}

bool StreamedPreloadBatch::Defer(std::shared_ptr<const StreamedSamplePreload> preload)
{
    if (currentBatch == nullptr || preload == nullptr)
        return false;
    currentBatch->pending_.push_back(std::move(preload));
    return true;
}

void StreamedPreloadBatch::WaitUntilLoaded()
{
    // A preload a player has replaced meanwhile is still waited for: its reads are in the streaming thread's
    // queue either way, and it goes only once they are served.
    for (const std::shared_ptr<const StreamedSamplePreload>& preload : pending_)
        preload->WaitUntilLoaded();
    pending_.clear();
}
} // namespace vyr
