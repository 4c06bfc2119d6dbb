#pragma once

#include "Vyr/Samples/Streaming/BlockRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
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
    struct Entry
    {
        StreamingCommand command;
        uint64_t sequence;
    };

    /** True when a is served after b (the priority queue's "less"). */
    bool operator()(const Entry& a, const Entry& b) const noexcept
    {
        const int64_t keyA = a.command.GetKey();
        const int64_t keyB = b.command.GetKey();
        if (keyA != keyB)
            return keyA > keyB;
        return a.sequence > b.sequence;
    }
};

/** The streaming thread's stable priority queue. Threads: the streaming thread alone. */
class StreamingCommandQueue
{
  public:
    void Push(const StreamingCommand& command)
    {
        queue_.push({command, nextSequence_++});
    }
    bool IsEmpty() const noexcept { return queue_.empty(); }
    const StreamingCommand& Top() const { return queue_.top().command; }
    void Pop() { queue_.pop(); }
    std::size_t GetSize() const noexcept { return queue_.size(); }

  private:
    using Entry = StreamingCommandLessFunctor::Entry;
    std::priority_queue<Entry, std::vector<Entry>, StreamingCommandLessFunctor> queue_;
    uint64_t nextSequence_ = 0;
};
} // namespace vyr
