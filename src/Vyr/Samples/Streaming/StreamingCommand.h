#pragma once

#include "Vyr/Samples/Streaming/BlockRequest.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vyr
{
class SampleDataBlock;
class StreamedSample;

/** One order to the streaming thread; kept in the engine's pool while not in use (kind None). */
struct StreamingCommand
{
    enum Kind : int32_t
    {
        RegisterStream = 0,
        UnregisterStream = 1,
        ReadBlock = 2,
        ReleaseBlock = 3,
        Quit = 4,
        SettingsChanged = 5,
        None = 6,
    };

    /** Back to kind None, every reference let go. */
    void Reset() noexcept;
    /** Registrations, unregistrations and reads wait by their time stamp; every other kind comes last. */
    int64_t GetKey() const noexcept;

    int32_t kind = None;
    BlockRequestRef request;
    std::shared_ptr<SampleDataBlock> block;
    std::shared_ptr<StreamedSample> sample;
    uint64_t position = 0;
    int32_t streamId = 0;
    uint64_t timeStamp = 0;
    bool discard = false;
};

/** Orders commands for service: the smaller key first; equal keys in the order they entered the queue. */
struct StreamingCommandLessFunctor
{
    /** The command with its key (GetKey), worked out once as it enters: the heap compares keys at every step
        of a push and a pop. */
    struct Entry
    {
        StreamingCommand command;
        int64_t key;
        uint64_t sequence;
    };

    /** True when a is served after b (the priority queue's "less"). */
    bool operator()(const Entry& a, const Entry& b) const noexcept
    {
        if (a.key != b.key)
            return a.key > b.key;
        return a.sequence > b.sequence;
    }
};

/** The streaming thread's stable priority queue: a heap ordered as std::priority_queue orders it, whose
    commands move in and out. A copy of a command counts each of its references up and down again, an atomic
    operation on a count the audio thread's voices share (the sample's, a block's): a move touches none.
    Threads: the streaming thread alone. */
class StreamingCommandQueue
{
  public:
    /** Takes the command's references, leaving it empty of them. */
    void Push(StreamingCommand&& command)
    {
        const int64_t key = command.GetKey();
        heap_.push_back({std::move(command), key, nextSequence_++});
        std::push_heap(heap_.begin(), heap_.end(), StreamingCommandLessFunctor());
    }
    bool IsEmpty() const noexcept { return heap_.empty(); }
    const StreamingCommand& Top() const { return heap_.front().command; }
    /** The top command, taken out of the queue. */
    StreamingCommand TakeTop()
    {
        std::pop_heap(heap_.begin(), heap_.end(), StreamingCommandLessFunctor());
        StreamingCommand top = std::move(heap_.back().command);
        heap_.pop_back();
        return top;
    }
    void Pop()
    {
        std::pop_heap(heap_.begin(), heap_.end(), StreamingCommandLessFunctor());
        heap_.pop_back();
    }
    std::size_t GetSize() const noexcept { return heap_.size(); }

  private:
    using Entry = StreamingCommandLessFunctor::Entry;
    std::vector<Entry> heap_;
    uint64_t nextSequence_ = 0;
};
} // namespace vyr
