#pragma once

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

namespace vyr
{
class SampleDataBlock;
class StreamingEngine;

/** One block asked for and handed over: the owner posts it with a position and a deadline, the streaming
    thread publishes the block in it. Intrusively counted; the engine's pooled requests go back to its pool
    when the last reference goes, a preload's own requests are deleted.

    Threads: the delivered block is written by the streaming thread (release) and read by the owner
    (acquire); the parked block is written by the owner before posting and emptied by the streaming thread. */
class BlockRequest
{
  public:
    BlockRequest(StreamingEngine* engine, bool pooled, uint64_t deadlineTicks) noexcept
        : deadline(deadlineTicks), engine_(engine), pooled_(pooled)
    {
    }

    BlockRequest(const BlockRequest&) = delete;
    BlockRequest& operator=(const BlockRequest&) = delete;

    /** The delivered block, or null while the read is pending or when nothing was delivered. */
    SampleDataBlock* GetDelivered() const noexcept { return delivered_.load(std::memory_order_acquire); }
    /** A handle to the delivered block; only after GetDelivered gave it (the streaming thread writes the
        handle before publishing the pointer and never again until the request is posted anew). */
    const std::shared_ptr<SampleDataBlock>& GetDeliveredHandle() const noexcept { return deliveredHandle_; }
    /** Called by the owner before posting the request again: the delivered block moves to the parked slot,
        from which the streaming thread lets go of it. */
    void ParkDelivered() noexcept;
    /** Owner side: the handle is taken out, the request delivers nothing any more. */
    std::shared_ptr<SampleDataBlock> TakeDelivered() noexcept;
    /** Owner side: the request holds this block as if it had been delivered (a cursor copying a preload's
        head). */
    void SetDelivered(std::shared_ptr<SampleDataBlock> block) noexcept;
    /** True once nobody but the caller's one reference holds the request: its read, if any, was served. */
    bool IsOnlyReference() const noexcept { return count_.load(std::memory_order_acquire) == 1; }
    bool IsPooled() const noexcept { return pooled_; }

    uint64_t position = 0;
    uint64_t deadline;

  private:
    friend class StreamingEngine;
    friend class ReturnedRequests;
    friend void intrusive_ptr_add_ref(BlockRequest* request) noexcept;
    friend void intrusive_ptr_release(BlockRequest* request) noexcept;

    StreamingEngine* engine_;
    std::shared_ptr<SampleDataBlock> deliveredHandle_;
    std::atomic<SampleDataBlock*> delivered_{nullptr};
    std::shared_ptr<SampleDataBlock> parked_;
    std::atomic<uint64_t> count_{0};
    /** The next request of the chain this one was returned in. */
    BlockRequest* nextReturned_ = nullptr;
    bool pooled_;
};

using BlockRequestRef = boost::intrusive_ptr<BlockRequest>;

void intrusive_ptr_add_ref(BlockRequest* request) noexcept;
void intrusive_ptr_release(BlockRequest* request) noexcept;

/** Requests a voice lets go of together, each holding the voice's one reference, linked through the
    requests: one command takes them all to the streaming thread, where the blocks they hold are let go of,
    instead of a command each. Move-only; whoever holds the chain last lets the references go (on the
    streaming thread as a served command ends).

    Threads: built by the owner of the requests; handed over with a command. */
class ReturnedRequests
{
  public:
    ReturnedRequests() noexcept = default;
    ReturnedRequests(ReturnedRequests&& other) noexcept : head_(other.head_) { other.head_ = nullptr; }
    ReturnedRequests& operator=(ReturnedRequests&& other) noexcept;
    ReturnedRequests(const ReturnedRequests&) = delete;
    ReturnedRequests& operator=(const ReturnedRequests&) = delete;
    ~ReturnedRequests() { Release(); }

    /** Takes the reference over when it is the only one (no read of the request is pending); false, the
        reference left as it was, otherwise. */
    bool TryAdd(BlockRequestRef& request) noexcept;
    /** Lets every reference go, the last one to each request returning it as usual. */
    void Release() noexcept;
    bool IsEmpty() const noexcept { return head_ == nullptr; }

  private:
    BlockRequest* head_ = nullptr;
};
} // namespace vyr
