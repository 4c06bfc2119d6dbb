/*
 * Moves block handles in and out of a request and ends the request's life when its last reference
 * goes. The atomic pointer announces a block whose ownership lies in deliveredHandle_, so the two
 * change together. ReturnedRequests chains requests through their own link field, which lets a
 * batch change hands without allocating.
 */
#include "Vyr/Samples/Streaming/BlockRequest.h"

#include "Vyr/Samples/Streaming/SampleDataBlock.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"

namespace vyr
{
void BlockRequest::ParkDelivered() noexcept
{
    // Returning early keeps an empty handle from replacing a block that is still parked.
    if (deliveredHandle_ == nullptr)
        return;
    delivered_.store(nullptr, std::memory_order_relaxed);
    parked_ = std::move(deliveredHandle_);
    deliveredHandle_.reset();
}

std::shared_ptr<SampleDataBlock> BlockRequest::TakeDelivered() noexcept
{
    delivered_.store(nullptr, std::memory_order_relaxed);
    std::shared_ptr<SampleDataBlock> block = std::move(deliveredHandle_);
    deliveredHandle_.reset();
    return block;
}

void BlockRequest::SetDelivered(std::shared_ptr<SampleDataBlock> block) noexcept
{
    // The handle has to be in place before the release store: a reader that sees the pointer may
    // then use the handle.
    deliveredHandle_ = std::move(block);
    delivered_.store(deliveredHandle_.get(), std::memory_order_release);
}

void intrusive_ptr_add_ref(BlockRequest* request) noexcept
{
    request->count_.fetch_add(1, std::memory_order_relaxed);
}

void intrusive_ptr_release(BlockRequest* request) noexcept
{
    // fetch_sub gives the count before the decrement, so 1 means this was the last reference;
    // acquire-release ordering makes the other holders' writes visible before the request is
    // recycled or deleted.
    if (request->count_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (request->pooled_)
    {
        request->engine_->ReturnRequest(request);
        return;
    }
    // A preload's own request: its block goes back with discard set, so a head nobody else holds is freed
    // rather than cached.
    std::shared_ptr<SampleDataBlock> block = request->TakeDelivered();
    if (block != nullptr)
    {
        if (StreamingEngine* engine = StreamingEngine::Get())
            engine->ReleaseBlock(block, true);
    }
    request->parked_.reset();
    delete request;
}

ReturnedRequests& ReturnedRequests::operator=(ReturnedRequests&& other) noexcept
{
    if (this != &other)
    {
        // The chain held so far is let go before its head is overwritten; on self-assignment this
        // would drop the very chain being kept.
        Release();
        head_ = other.head_;
        other.head_ = nullptr;
    }
    return *this;
}

bool ReturnedRequests::TryAdd(BlockRequestRef& request) noexcept
{
    if (request == nullptr || !request->IsOnlyReference())
        return false;
    // detach leaves the count at 1, so the chain now owns that reference and the caller's is null.
    BlockRequest* const taken = request.detach();
    taken->nextReturned_ = head_;
    head_ = taken;
    return true;
}

void ReturnedRequests::Release() noexcept
{
    while (head_ != nullptr)
    {
        BlockRequest* const request = head_;
        // The link is read and cleared first, because the release may delete the request or hand
        // it back for reuse.
        head_ = request->nextReturned_;
        request->nextReturned_ = nullptr;
        intrusive_ptr_release(request);
    }
}
} // namespace vyr
