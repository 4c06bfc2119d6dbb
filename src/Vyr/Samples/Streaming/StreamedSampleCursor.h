#pragma once

#include "Vyr/DSP/SampleReaders.h"
#include "Vyr/Samples/Streaming/BlockRequest.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
class MemoryPool;
class SampleDataBlock;
class SamplePlaybackOptions;
class StreamedSample;

/** One voice's reader of a streamed sample: renders float frames at a fractional position and step, through
    the sample's loop, from the blocks the streaming engine delivers. It starts from a preload's blocks and, in
    streaming mode, keeps a ring of requests moving ahead of play, each stamped with the time its block will be
    needed; in whole-sample mode the ring holds the blocks of a whole-sample preload and nothing is asked for.

    A block that has not arrived when it is needed counts a late block and ends the read early, unless the
    caller asks to wait (offline renders only). A loop plays only when it is enabled, of type forward or
    alternate, and its start lies below its end; anything else plays as no loop.

    Threads: built, used and destroyed on the thread that renders the voice; it takes no lock, allocates only
    from the pool it is given and never waits unless asked to. */
class alignas(64) StreamedSampleCursor
{
  public:
    /** The look-ahead of every preset: how far ahead of play the ring asks for blocks. */
    static constexpr float kLookAheadSeconds = 0.6f;

    /** options are read here, for the walk of blocks and the play range: their owners change them only
        once the voices that read them are gone. With a pool the ring and the loop bridge come from it;
        without one from the heap. Its first cache line holds all a read inside the front block touches:
        built on a line (`alignas`), a cursor's lean read misses on no other object but the samples. */
    StreamedSampleCursor(MemoryPool* pool, std::shared_ptr<StreamedSample> sample,
                         const SamplePlaybackOptions* options, const std::vector<BlockRequestRef>& preloadRequests,
                         bool streaming, bool wait);
    ~StreamedSampleCursor();

    StreamedSampleCursor(const StreamedSampleCursor&) = delete;
    StreamedSampleCursor& operator=(const StreamedSampleCursor&) = delete;

    /** Renders up to frames frames into one buffer per sample channel from position, moving it by step per
        frame (the step turns at the ends of alternating loops). Returns the frames produced: fewer when the
        play range ended, a block holds no frames, or a block had not arrived. */
    uint64_t Read(float* const* channels, double& position, uint64_t frames, double& step, bool wait,
                  int32_t interpolation)
    {
        // Inline in the caller: most reads lie inside the front block.
        if (TryReadInFront(channels, position, frames, step, interpolation))
            return frames;
        return ReadOutsideFront(channels, position, frames, step, wait, interpolation);
    }

    /** Read, with `next` set as GetFrameInFront would for the position the read leaves: a read of 16-bit
        frames inside the front block finds it without the bounds test, having made that test before. */
    [[gnu::always_inline]] uint64_t Read(float* const* channels, double& position, uint64_t frames, double& step,
                                         bool wait, int32_t interpolation, const void*& next)
    {
        if (TryReadInFront(channels, position, frames, step, interpolation, &next))
            return frames;
        const uint64_t produced = ReadOutsideFront(channels, position, frames, step, wait, interpolation);
        next = GetFrameInFront(position);
        return produced;
    }

    /** Where the frame at position lies while it is in the front block of an interleaved sample, inside the
        lean read's bounds; null otherwise. A hint for the caller to ask for before its next read. */
    const void* GetFrameInFront(double position) const noexcept
    {
        if ((frontLayout_ & kInterleaved) == 0 || !(position >= leanFloor_ && position < leanEnd_))
            return nullptr;
        const uint64_t bytes = (frontLayout_ & kFloat) != 0 ? 4 : 2;
        const auto frame = static_cast<uint64_t>(position - frontFirst_);
        return static_cast<const char*>(frontData_) + frame * channels_ * bytes;
    }

    /** The front block's interleaved 16-bit frames where a read of `frames` at `step` from `position` takes
        the lean read (TryReadInFront) and reads them, with `relative` set to the position inside the block
        that read starts from; null, `relative` untouched, where it would take another way. For a reader that
        reads those frames itself, as the lean read would, and moves the position on as it does. */
    [[gnu::always_inline]] const int16_t* FindFrontInt16(double position, uint64_t frames, double step,
                                                         double& relative) const noexcept
    {
        if (frontLayout_ != kInterleaved || !(step > 0.0) || !(position >= leanFloor_) ||
            !(position + static_cast<double>(frames) * step + 1.0 <= leanEnd_))
            return nullptr;
        relative = position - frontFirst_;
        return static_cast<const int16_t*>(frontData_);
    }
    uint64_t GetChannels() const noexcept { return channels_; }

    /** Whether a forward read from `position` would produce nothing and change nothing: the play range has
        no loop and the position has reached its end. */
    bool IsSpentAt(double position, double step) const noexcept
    {
        return !region_.looping && step > 0.0 && position >= region_.stop;
    }

    /** False when the cursor could not be set up (no engine, no free request or command): reads produce
        nothing. */
    bool IsValid() const noexcept { return valid_; }
    std::size_t GetRingCapacity() const noexcept { return capacity_; }
    std::size_t GetRingSize() const noexcept { return count_; }
    /** The block position of the ring's entry index places after the front. */
    uint64_t GetRingPosition(std::size_t index) const noexcept;

  private:
    struct Region
    {
        double start = 0.0;
        double stop = 0.0;
        double loopStart = 0.0;
        double loopEnd = 0.0;
        bool looping = false;
        bool alternate = false;
    };

    static Region ReadRegion(const SamplePlaybackOptions& options, uint64_t length) noexcept;
    /** Sets the lean read's bounds and source from the front block, the play range and whether the loop
        has wrapped: after every read that took the general path, the only one that moves them. */
    void PlanLeanRead() noexcept;
    /** index is below the capacity: the ring wraps without a division. */
    std::size_t RingIndex(std::size_t index) const noexcept
    {
        const std::size_t at = head_ + index;
        return at < capacity_ ? at : at - capacity_;
    }
    BlockRequestRef& Slot(std::size_t index) noexcept { return ring_[RingIndex(index)]; }
    const BlockRequestRef& Slot(std::size_t index) const noexcept { return ring_[RingIndex(index)]; }
    bool Append(BlockRequestRef request) noexcept;
    BlockRequestRef PopFront() noexcept;
    SampleDataBlock* GetBlock(uint64_t position, bool wait) noexcept;
    SampleDataBlock* BuildLoopBridge(bool wait, bool atEnd, const Region& region) noexcept;
    /** Copies sample frame `frame` of every channel into bridge frame `at`; false when no block holds it. */
    bool CopyFrameToBridge(int64_t frame, int64_t at) noexcept;
    void RenderStretch(float* const* channels, uint64_t stretch, const SampleDataBlock& block,
                       double relative, double step, int32_t interpolation) noexcept;
    /** layout: kInterleaved and kFloat bits of a block's values at data. Leaves `relative` where the read
        ended and returns that frame of interleaved data (null for planar): for a read that stops short of the
        block's last frame, as the front block's do, a frame inside it. Inline: the front block's reads take
        their layout's reader without a call between. */
    [[gnu::always_inline]] const void* RenderFrames(float* const* channels, uint32_t count, const void* data,
                                                    uint8_t layout, double& relative, double step,
                                                    int32_t interpolation) const noexcept
    {
        const auto channelCount = static_cast<uint32_t>(channels_);
        const auto frameValues = static_cast<std::int64_t>(channels_);
        // A planar block's data is its table of channel pointers.
        switch (layout)
        {
        case kInterleaved:
        {
            const auto* values = static_cast<const int16_t*>(data);
            ReadResampledInt16(values, relative, count, channels, channelCount, interpolation, step);
            return values + static_cast<std::int64_t>(relative) * frameValues;
        }
        case kInterleaved | kFloat:
        {
            const auto* values = static_cast<const float*>(data);
            ReadResampledFloat(values, relative, count, channels, channelCount, interpolation, step);
            return values + static_cast<std::int64_t>(relative) * frameValues;
        }
        case 0:
            ReadResampledPlanarInt16(static_cast<const int16_t* const*>(data), relative, count, channels,
                                     channelCount, interpolation, step);
            return nullptr;
        default:
            ReadResampledPlanarFloat(static_cast<const float* const*>(data), relative, count, channels,
                                     channelCount, interpolation, step);
            return nullptr;
        }
    }
    /** The whole read from the front block, forward, where it reaches no edge of the block, the play range or
        the loop: most reads of a streamed voice. False (nothing read) otherwise. */
    [[gnu::always_inline]] bool TryReadInFront(float* const* channels, double& position, uint64_t frames,
                                               double step, int32_t interpolation,
                                               const void** next = nullptr) noexcept
    {
        // The bounds fail a position or step that is not finite, and every read while no front is planned.
        if (!(step > 0.0) || !(position >= leanFloor_))
            return false;
        if (!(position + static_cast<double>(frames) * step + 1.0 <= leanEnd_))
            return false;
        double relative = position - frontFirst_;
        const void* end = RenderFrames(channels, static_cast<uint32_t>(frames), frontData_, frontLayout_, relative,
                                       step, interpolation);
        position += static_cast<double>(frames) * step;
        // Inside the lean bounds, which the test above kept a frame short of.
        if (next != nullptr)
            *next = end;
        return true;
    }
    /** Read past the front block's lean read: the checks, the general path and the next lean read's plan. */
    uint64_t ReadOutsideFront(float* const* channels, double& position, uint64_t frames, double& step,
                              bool wait, int32_t interpolation);
    /** Read's general path, stretch by stretch across blocks, the play range and the loop: out of line, so
        that the reads inside the front block set up no more than they use. */
    uint64_t ReadThroughBlocks(float* const* channels, double& position, uint64_t frames, double& step,
                               bool wait, int32_t interpolation);
    void CountLateBlock() noexcept;
    void WaitFor(const BlockRequestRef& request) const noexcept;

    static constexpr uint8_t kInterleaved = 1;
    static constexpr uint8_t kFloat = 2;

    // The lean read's line: what a read inside the front block touches, and nothing else. A read from a
    // position at or above leanFloor_ whose reach stays at or below leanEnd_ lies inside the front block and
    // the play range (or the loop, short of its bridge, and past the bridge at its start once wrapped).
    double leanFloor_ = 0.0;
    /** Below every reach while no front block is planned. */
    double leanEnd_ = -1.0;
    double frontFirst_ = 0.0;
    const void* frontData_ = nullptr;
    uint64_t channels_;
    uint8_t frontLayout_ = 0;
    /** The front block as the last streaming GetBlock found it delivered (and waited for its successor when
        asked to), or in whole-sample mode the block the last GetBlock found: it stays so until the front is
        popped, so reads inside it skip the ring and the requests, which the streaming thread's writes keep
        out of this thread's cache. */
    SampleDataBlock* front_ = nullptr;
    uint64_t frontStart_ = 0;
    std::shared_ptr<StreamedSample> sample_;
    Region region_;
    std::size_t count_ = 0;
    bool valid_ = true;
    bool wrapped_ = false;
    bool bridgeBuilt_ = false;
    bool streaming_;
    int32_t streamId_ = 0;
    MemoryPool* pool_;
    BlockRequestRef* ring_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t head_ = 0;
    SampleDataBlock* bridge_ = nullptr;
    BlockWalker walker_;
    uint64_t lastPosition_ = 0;
    uint64_t blockFrames_;
    double sampleRate_;
};
} // namespace vyr
