#pragma once

#include "Vyr/Samples/Streaming/BlockRequest.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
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
    /** A voice's requests let go of with the command (its unregistration, or a release): returned to the
        pool once the command is served. */
    ReturnedRequests returned;
};

/** Orders commands for service: the smaller key first; equal keys in the order they entered the queue. */
struct StreamingCommandLessFunctor
{
    /** Where a queued command waits, with its key (GetKey) worked out once as it enters: the heap compares
        keys at every step of a push and a pop, and moves only these few bytes, never the command. */
    struct Entry
    {
        int64_t key;
        uint64_t sequence;
        uint32_t slot;
    };

    /** True when a is served after b (the priority queue's "less"). */
    bool operator()(const Entry& a, const Entry& b) const noexcept
    {
        if (a.key != b.key)
            return a.key > b.key;
        return a.sequence > b.sequence;
    }
};

/** The streaming thread's stable priority queue: a heap ordered as std::priority_queue orders it. The
    commands stay in slots while they wait and the heap orders small entries naming them: a command moved at
    every level of a push and a pop would touch its references each time (a move writes the source's and the
    target's pointers). A copy of a command counts each of its references up and down again, an atomic
    operation on a count the audio thread's voices share (the sample's, a block's): a move touches none.
    Commands of the last key (releases, settings, quit) wait in arrival order beside the heap: every other
    command goes before them anyway, and the heap stays as small as the reads waiting.
    Threads: the streaming thread alone. */
class StreamingCommandQueue
{
  public:
    /** Takes the command's references, leaving it empty of them. */
    void Push(StreamingCommand&& command)
    {
        // Room first, so that nothing below throws: a command is either queued or left with the caller.
        if (heap_.size() == heap_.capacity())
            heap_.reserve(std::max<std::size_t>(64, 2 * heap_.size()));
        if (freeSlots_.empty())
        {
            const std::size_t wanted = slots_.size() + 1;
            if (slots_.capacity() < wanted || freeSlots_.capacity() < wanted)
            {
                const std::size_t grown = std::max<std::size_t>(64, 2 * slots_.size());
                slots_.reserve(grown);
                freeSlots_.reserve(grown); // every slot can be free at once: TakeTop and Pop never allocate
            }
            slots_.emplace_back();
            freeSlots_.push_back(static_cast<uint32_t>(slots_.size() - 1));
        }
        const uint32_t slot = freeSlots_.back();
        const int64_t key = command.GetKey();
        if (key == kLastKey)
            lastSlots_.push_back(slot); // may throw: the slot is still free and the command the caller's
        freeSlots_.pop_back();
        slots_[slot] = std::move(command);
        if (key == kLastKey)
            return;
        heap_.push_back({key, nextSequence_++, slot});
        std::push_heap(heap_.begin(), heap_.end(), StreamingCommandLessFunctor());
    }
    bool IsEmpty() const noexcept { return heap_.empty() && lastSlots_.empty(); }
    const StreamingCommand& Top() const
    {
        return slots_[heap_.empty() ? lastSlots_.front() : heap_.front().slot];
    }
    /** The top command, taken out of the queue. */
    StreamingCommand TakeTop()
    {
        const uint32_t slot = PopSlot();
        StreamingCommand top = std::move(slots_[slot]);
        freeSlots_.push_back(slot);
        return top;
    }
    /** Drops the top command and its references. */
    void Pop()
    {
        const uint32_t slot = PopSlot();
        slots_[slot].Reset();
        freeSlots_.push_back(slot);
    }
    std::size_t GetSize() const noexcept { return heap_.size() + lastSlots_.size(); }

  private:
    using Entry = StreamingCommandLessFunctor::Entry;

    static constexpr int64_t kLastKey = std::numeric_limits<int64_t>::max();

    uint32_t PopSlot()
    {
        if (heap_.empty())
        {
            const uint32_t slot = lastSlots_.front();
            lastSlots_.pop_front();
            return slot;
        }
        std::pop_heap(heap_.begin(), heap_.end(), StreamingCommandLessFunctor());
        const uint32_t slot = heap_.back().slot;
        heap_.pop_back();
        return slot;
    }

    std::vector<Entry> heap_;
    std::deque<uint32_t> lastSlots_;
    /** Every command queued or served through this queue; a served one is empty of references. */
    std::vector<StreamingCommand> slots_;
    std::vector<uint32_t> freeSlots_;
    uint64_t nextSequence_ = 0;
};
} // namespace vyr
