/*
 * Renders a sample that is delivered block by block, at a fractional position and step, as
 * stretches that each come from one source. The constructor fills a ring of requests from the
 * preload and, when streaming, asks for blocks further along the walk. A read outside the front
 * block goes through ReadOutsideFront: ReadThroughBlocks picks a delivered block or the loop
 * bridge for each stretch, and PlanLeanRead then resets the bounds the inline reads test. GetBlock
 * turns the ring as play moves on, reusing each passed request for the next block of the walk. The
 * destructor gives the requests back to the engine.
 */
#include "Vyr/Samples/Streaming/StreamedSampleCursor.h"

#include "Vyr/DSP/SampleReaders.h"
#include "Vyr/Samples/SamplePlaybackOptions.h"
#include "Vyr/Samples/Streaming/SampleDataBlock.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamingClock.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <thread>

namespace vyr
{
namespace
{
/** Frames of the loop bridge: three before the loop point and two after, plus the block's guard frames. */
constexpr uint64_t kBridgeFrames = 5;
// The bridge frame that stands for the loop point: with a loop end of 5000, bridge frame 0 is
// sample position 4997 and bridge frame 3 is position 5000.
constexpr int64_t kBridgeLead = 3;
/** Output channels a read can serve; no sample the pool streams has more. */
constexpr uint64_t kMaxReadChannels = 64;
/** Passes of a read that produce nothing before it gives up: a sound read needs at most a wrap and a block
    change between two stretches. */
constexpr int kMaxIdlePasses = 8;
/** Reflections at the ends of an alternating loop before the position is held inside it. */
constexpr int kMaxWraps = 16;
/** How long an offline read waits for one block before it counts it late (the engine may have stopped). */
constexpr double kMaxWaitSeconds = 10.0;

// Blocks needed to cover the look-ahead time, rounded up so that the ring spans at least that
// time. At 48000 Hz with blocks of 4096 frames, 0.6 s is 28800 frames or 7.03 blocks, so 8. The
// result is at least 1, even when a block outlasts the whole look-ahead.
uint64_t LookAheadCount(float sampleRate, uint64_t blockFrames) noexcept
{
    const float blocks = std::ceil(StreamedSampleCursor::kLookAheadSeconds * sampleRate / static_cast<float>(blockFrames));
    return blocks >= 1.0f ? static_cast<uint64_t>(blocks) : 1;
}

// Gives an absolute clock reading, used both as a request's deadline and as the limit of a wait.
uint64_t DeadlineAfter(double seconds) noexcept
{
    return StreamingClock::Now() + StreamingClock::SecondsToTicks(seconds);
}
} // namespace

// Members are set in the order the class declares them, not the order written here: channels_ is
// read from the parameter before sample_ moves it away, and region_ and walker_ come after sample_
// because they use it. Moving those declarations in the class can break this. Block size and
// sample rate get a floor of 1, since both are divided by later.
StreamedSampleCursor::StreamedSampleCursor(MemoryPool* pool, std::shared_ptr<StreamedSample> sample,
                                           const SamplePlaybackOptions* options,
                                           const std::vector<BlockRequestRef>& preloadRequests, bool streaming,
                                           bool wait)
    : channels_(sample->GetChannels()), sample_(std::move(sample)),
      region_(ReadRegion(*options, sample_->GetLength())), streaming_(streaming),
      pool_(pool), walker_(*options, sample_->GetBlockFrames(), sample_->GetLength(), options->playDirection != 1),
      blockFrames_(std::max<uint64_t>(sample_->GetBlockFrames(), 1)),
      sampleRate_(sample_->GetSampleRate() > 0.0f ? sample_->GetSampleRate() : 1.0f)
{
    const uint64_t lookAhead = streaming ? LookAheadCount(static_cast<float>(sampleRate_), blockFrames_) : 0;
    // Room for the preload's blocks and all look-ahead requests, so the Append calls below cannot
    // overflow the ring. It is at least 1 because RingIndex needs a slot to wrap on.
    capacity_ = std::max<std::size_t>(preloadRequests.size() + lookAhead, 1);
    ring_ = pool != nullptr ? pool->AllocateArray<BlockRequestRef>(capacity_)
                            : static_cast<BlockRequestRef*>(::operator new(sizeof(BlockRequestRef) * capacity_,
                                                                           std::nothrow));
    StreamingEngine* engine = StreamingEngine::Get();
    // A failed setup leaves an empty cursor: with no ring and a capacity of zero the destructor
    // has no slots to visit, and valid_ stops the reads. The channel limit matters because
    // ReadThroughBlocks keeps its output pointers in an array of fixed size. Only a heap ring is
    // deleted here.
    if (ring_ == nullptr || engine == nullptr || channels_ == 0 || channels_ > kMaxReadChannels)
    {
        if (pool == nullptr)
            ::operator delete(ring_);
        ring_ = nullptr;
        capacity_ = 0;
        valid_ = false;
        return;
    }
    // The ring is raw memory so far. Every slot must hold a constructed, empty reference before
    // Append assigns to it, and the destructor destroys all capacity_ slots, filled or not.
    for (std::size_t i = 0; i < capacity_; ++i)
        ::new (static_cast<void*>(ring_ + i)) BlockRequestRef();
    // Running out of memory here does not make the cursor invalid: blocks still play, and only a
    // stretch that needs the loop bridge ends its read early.
    try
    {
        bridge_ = pool != nullptr ? pool->New<SampleDataBlock>(kBridgeFrames, channels_, sample_->Is16Bit(), false, pool)
                                  : new SampleDataBlock(kBridgeFrames, channels_, sample_->Is16Bit(), false, nullptr);
    }
    catch (const std::bad_alloc&)
    {
        bridge_ = nullptr;
    }

    for (std::size_t i = 0; i < preloadRequests.size(); ++i)
    {
        const BlockRequestRef& head = preloadRequests[i];
        // The ring takes a request of its own for each preload block and shares only the delivered
        // block. GetBlock later gives the ring's requests new positions and deadlines, which must
        // not reach the preload's.
        BlockRequestRef request = engine->TakeRequest();
        if (request == nullptr)
        {
            valid_ = false;
            break;
        }
        if (wait)
            WaitFor(head);
        // A delivered head gives its block and that block's start; one that has not arrived gives
        // only its position.
        if (head->GetDelivered() != nullptr)
        {
            request->SetDelivered(head->GetDeliveredHandle());
            request->position = head->GetDelivered()->start;
        }
        else
            request->position = head->position;
        // The walker follows the preload's walk so that its direction is right after the head.
        uint64_t next = 0;
        if (i > 0)
            walker_.Next(lastPosition_, next);
        lastPosition_ = request->position;
        Append(std::move(request));
    }
    if (!streaming_)
        return;

    // A stream id of 0 means that registration failed; the destructor tests for the same value to
    // decide whether there is a stream to unregister.
    streamId_ = engine->TryRegisterStream(sample_);
    if (streamId_ == 0)
    {
        valid_ = false;
        return;
    }
    // One clock reading for the whole ring: its deadlines lie blocks apart.
    const uint64_t now = StreamingClock::Now();
    for (uint64_t i = 0; i < lookAhead; ++i)
    {
        // Running out of requests here only shortens the look-ahead. The cursor stays valid with
        // the entries it has.
        BlockRequestRef request = engine->TakeRequest();
        if (request == nullptr)
            break;
        // The walker's first position counts only when the ring is still empty; otherwise the walk
        // goes on from the last entry. A walk that has no next block ends the filling early.
        uint64_t position = walker_.GetFirstPosition();
        if (count_ > 0 && !walker_.Next(lastPosition_, position))
            break;
        // The time until play reaches this block, counting the preload's blocks before it. With 2
        // preload blocks of 4096 frames at 48000 Hz, the first request is due in 8192 / 48000 =
        // 0.171 s and the second in 0.256 s.
        const auto ahead = static_cast<float>(static_cast<double>(i + preloadRequests.size())
                                              * static_cast<double>(blockFrames_) / sampleRate_);
        request->deadline = now + StreamingClock::SecondsToTicks(ahead);
        request->position = position;
        sample_->TryRequestBlock(request, position, streamId_);
        lastPosition_ = position;
        Append(std::move(request));
    }
}

StreamedSampleCursor::~StreamedSampleCursor()
{
    StreamingEngine* engine = StreamingEngine::Get();
    // The ring's requests that no read holds go back with one command; a request whose read is pending goes
    // back when it is served.
    ReturnedRequests returned;
    if (engine != nullptr)
        for (std::size_t i = 0; i < capacity_; ++i)
            if (ring_[i] != nullptr && ring_[i]->IsPooled())
                returned.TryAdd(ring_[i]);
    // Unregistering the stream carries the returned requests along, so one command does both.
    // Without a stream they go back on their own.
    if (streaming_ && streamId_ != 0 && engine != nullptr)
        engine->TryUnregisterStream(streamId_, StreamingClock::Now(), std::move(returned));
    else if (engine != nullptr)
        engine->TryReturnRequests(std::move(returned));
    if (bridge_ != nullptr)
    {
        if (pool_ != nullptr)
            MemoryPool::Destroy(bridge_);
        else
            delete bridge_;
    }
    // The references are destroyed before the memory under them goes. A ring from the pool is not
    // freed here, only its entries are released.
    for (std::size_t i = 0; i < capacity_; ++i)
        std::destroy_at(ring_ + i);
    if (pool_ == nullptr)
        ::operator delete(ring_);
}

// Gives 0 for an index past the entries, which is also the position of the first block, so compare
// the index with GetRingSize to tell them apart. The bound is tested before Slot, because
// RingIndex wraps only once.
uint64_t StreamedSampleCursor::GetRingPosition(std::size_t index) const noexcept
{
    return index < count_ && Slot(index) != nullptr ? Slot(index)->position : 0;
}

// A full ring refuses the request, and the reference passed in is dropped on return. GetBlock can
// ignore the result because it pops an entry before each append.
bool StreamedSampleCursor::Append(BlockRequestRef request) noexcept
{
    if (count_ >= capacity_)
        return false;
    ring_[RingIndex(count_)] = std::move(request);
    ++count_;
    return true;
}

// The ring must not be empty. The head moves on by one with the wrap: at slot 9 of 10,
// RingIndex(1) gives 10 - 10 = 0. front_ is cleared because the popped request may be used for
// another block, and a shortcut to the old one must not outlive that.
BlockRequestRef StreamedSampleCursor::PopFront() noexcept
{
    BlockRequestRef front = std::move(ring_[head_]);
    ring_[head_] = nullptr;
    head_ = RingIndex(1);
    --count_;
    front_ = nullptr;
    return front;
}

void StreamedSampleCursor::CountLateBlock() noexcept
{
    if (StreamingEngine* engine = StreamingEngine::Get())
        engine->AddLateBlock();
}

// Returns without saying whether the block came, so callers look at GetDelivered again. The wait
// also ends when the ring's reference is the only one left, as nobody else then holds the request
// to serve it.
void StreamedSampleCursor::WaitFor(const BlockRequestRef& request) const noexcept
{
    if (request->GetDelivered() != nullptr)
        return;
    // Reads far ahead are posted without waking the thread: it must not finish its nap first.
    if (StreamingEngine* engine = StreamingEngine::Get())
        engine->WakeUp();
    const uint64_t giveUp = DeadlineAfter(kMaxWaitSeconds);
    while (request->GetDelivered() == nullptr && !request->IsOnlyReference() && StreamingClock::Now() < giveUp)
        std::this_thread::yield();
}

StreamedSampleCursor::Region StreamedSampleCursor::ReadRegion(const SamplePlaybackOptions& options,
                                                              uint64_t frames) noexcept
{
    Region region;
    const auto length = static_cast<int64_t>(frames);
    int64_t stop = options.stop;
    // A stop of zero or less counts back from the end of the sample: with 1000 frames, 0 means
    // 1000 and -100 means 900. One that reaches back past the beginning gives 0.
    if (stop <= 0)
        stop = std::max<int64_t>(length + stop, 0);
    region.start = static_cast<double>(std::min<int64_t>(options.start, length));
    region.stop = static_cast<double>(std::min(stop, length));
    const SampleLoop& loop = options.loop;
    // Both loop points are held to the sample's length before they are compared. A loop from 1200
    // to 1500 in a sample of 1000 frames becomes 1000 to 1000 and so counts as no loop.
    region.loopStart = static_cast<double>(std::min<int64_t>(loop.start, length));
    region.loopEnd = static_cast<double>(std::min<int64_t>(loop.end, length));
    region.alternate = loop.type == SampleLoop::Alternate;
    // A loop of no length, or of a type no player knows, would never move the position on: no loop.
    region.looping = options.loopEnabled && (loop.type == SampleLoop::Forward || region.alternate)
                     && region.loopStart < region.loopEnd;
    return region;
}

void StreamedSampleCursor::PlanLeanRead() noexcept
{
    if (front_ == nullptr)
    {
        // This alone turns the lean read off. leanFloor_ is not negative, so no position at or
        // above it can lie below -1, and the other fields may keep their old values.
        leanEnd_ = -1.0;
        return;
    }
    // A frame's margin before each limit keeps the division-free test on the safe side of the general
    // path's: where it holds, that path's first stretch would be the whole read, with nothing to wrap.
    frontFirst_ = static_cast<double>(frontStart_);
    // After a wrap, the first two frames of the loop are read through the bridge, so the lean read
    // must start above them. Before the first wrap, play comes from ahead of the loop and needs no
    // such floor.
    leanFloor_ = region_.looping && wrapped_ ? std::max(frontFirst_, region_.loopStart + 2.0) : frontFirst_;
    // With a loop, the last three frames belong to the bridge. For a block from 4096 to 8192 and a
    // loop end of 6000, leanEnd_ is 5997: 64 frames at step 1.5 from 5900 reach 5996 and, with the
    // margin of one, just fit.
    const double limit = region_.looping ? region_.loopEnd - static_cast<double>(kBridgeLead) : region_.stop;
    leanEnd_ = std::min(static_cast<double>(frontStart_ + front_->frames), limit);
    frontData_ = front_->GetInterleavedData();
    frontLayout_ = static_cast<uint8_t>((front_->interleaved ? kInterleaved : 0) | (front_->is16Bit ? 0 : kFloat));
}

// Finds the delivered block that holds position, or null when it is not there yet. In streaming
// mode this also moves the ring on, so asking for a position gives up the delivered blocks in
// front of it.
SampleDataBlock* StreamedSampleCursor::GetBlock(uint64_t position, bool wait) noexcept
{
    if (count_ == 0)
        return nullptr;
    if (!streaming_)
    {
        // Here the ring is a plain table: nothing is popped, so entry i must be the block that
        // starts at i * blockFrames_.
        const uint64_t index = position / blockFrames_;
        SampleDataBlock* block = index < count_ ? Slot(static_cast<std::size_t>(index))->GetDelivered() : nullptr;
        // Whole-sample blocks stay where they are: later reads inside this one take the lean entry.
        if (block != nullptr)
        {
            front_ = block;
            frontStart_ = block->start;
        }
        return block;
    }
    // One unsigned comparison tests both ends: a position below frontStart_ wraps round to a huge
    // difference and fails as well.
    if (front_ != nullptr && position - frontStart_ < blockFrames_)
        return front_;
    // Rounds down to the start of a block: position 10000 with blocks of 4096 frames gives 8192.
    const uint64_t wanted = position - position % blockFrames_;
    // Counts how many blocks from now a reused request falls due. With 10 entries of 4096 frames
    // at 48000 Hz, the first one reused is due in 0.853 s and each later one in this turn a block
    // after that.
    std::size_t asked = count_;
    // At most one turn of the ring: a block that is not in it is not coming.
    for (std::size_t turn = 0; turn < capacity_; ++turn)
    {
        // A front that has not arrived stops the turn, so a request still waiting for its block is
        // not given a new position.
        const SampleDataBlock* front = Slot(0)->GetDelivered();
        if (front == nullptr || front->start == wanted)
            break;
        BlockRequestRef request = PopFront();
        uint64_t next = 0;
        // A popped request has three ways to go. At the end of the walk it is parked and asks for
        // nothing; if the walk next needs another block, it is asked for that one; if the next
        // block is the one it already holds, as when a loop spans just the ring's blocks, it moves
        // to the back with its data and nothing is read again.
        if (!walker_.Next(lastPosition_, next))
            request->ParkDelivered();
        else if (next != request->position)
        {
            request->ParkDelivered();
            request->deadline = DeadlineAfter(static_cast<float>(static_cast<double>(asked)
                                                                 * static_cast<double>(blockFrames_) / sampleRate_));
            request->position = next;
            if (!sample_->TryRequestBlock(request, next, streamId_))
                request->position = next;
            lastPosition_ = next;
        }
        else
            lastPosition_ = next;
        ++asked;
        Append(std::move(request));
    }
    if (wait)
    {
        WaitFor(Slot(0));
        if (count_ > 1)
            WaitFor(Slot(1));
    }
    SampleDataBlock* block = Slot(0)->GetDelivered();
    if (block == nullptr || block->start != wanted)
        return nullptr;
    // A waiting read takes the shortcut only once the following block is there too. Until then the
    // block is returned but not remembered, so the next read comes back through the wait above.
    if (!wait || count_ < 2 || Slot(1)->GetDelivered() != nullptr)
    {
        front_ = block;
        frontStart_ = wanted;
    }
    return block;
}

// The bridge is written planar, whatever the layout of the source block. at may run from -2 to 7,
// where the values outside 0 to 4 land in the guard frames.
bool StreamedSampleCursor::CopyFrameToBridge(int64_t frame, int64_t at) noexcept
{
    const bool is16 = bridge_->is16Bit;
    auto store = [&](uint64_t channel, const void* from)
    {
        char* target = static_cast<char*>(bridge_->GetChannelData(channel)) + at * (is16 ? 2 : 4);
        if (from == nullptr)
            std::fill_n(target, is16 ? 2 : 4, char{0});
        else
            std::copy_n(static_cast<const char*>(from), is16 ? 2 : 4, target);
    };
    // Frames outside the sample read as silence and count as copied, so a loop close to either end
    // of the sample still gets a complete bridge.
    if (frame < 0 || static_cast<uint64_t>(frame) >= sample_->GetLength())
    {
        for (uint64_t c = 0; c < channels_; ++c)
            store(c, nullptr);
        return true;
    }
    const auto wanted = static_cast<uint64_t>(frame);
    // The whole ring is searched, not only its front, because a bridge joins frames that may lie
    // in different blocks.
    for (std::size_t i = 0; i < count_; ++i)
    {
        const SampleDataBlock* block = Slot(i)->GetDelivered();
        if (block == nullptr || wanted < block->start || wanted >= block->start + block->frames)
            continue;
        const uint64_t offset = wanted - block->start;
        const std::size_t size = is16 ? 2 : 4;
        for (uint64_t c = 0; c < channels_; ++c)
        {
            // Byte offsets for frame 10, channel 1 of a 16-bit stereo block: (10 * 2 + 1) * 2 = 42
            // in interleaved data, and 10 * 2 = 20 in that channel's own planar data.
            const char* from = block->interleaved
                                   ? static_cast<const char*>(block->GetInterleavedData()) + (offset * channels_ + c) * size
                                   : static_cast<const char*>(block->GetChannelData(c)) + offset * size;
            store(c, from);
        }
        return true;
    }
    return false;
}

SampleDataBlock* StreamedSampleCursor::BuildLoopBridge(bool wait, bool atEnd, const Region& region) noexcept
{
    if (bridge_ == nullptr)
        return nullptr;
    // A forward loop has one bridge that serves both of its ends, so it is built once and kept. An
    // alternating loop needs a different one at each end in the same storage, so it is built anew
    // on every call.
    if (!region.alternate && bridgeBuilt_)
        return bridge_;
    (void)wait;
    const auto loopStart = static_cast<int64_t>(region.loopStart);
    const auto loopEnd = static_cast<int64_t>(region.loopEnd);
    bool complete = true;
    int64_t start = 0;
    if (region.alternate && !atEnd)
    {
        // Positions before the loop start read as its mirror image.
        start = loopStart - kBridgeLead;
        for (int64_t j = 0; j <= 4; ++j)
            complete = CopyFrameToBridge(loopStart + j, kBridgeLead + j) && complete;
        for (int64_t j = 1; j <= 5; ++j)
            complete = CopyFrameToBridge(loopStart + j, kBridgeLead - j) && complete;
        for (int64_t j = 5; j <= 7; ++j)
            complete = CopyFrameToBridge(loopStart + 4, j) && complete;
    }
    else if (region.alternate)
    {
        // The last frame plays twice at the turn.
        start = loopEnd - kBridgeLead;
        for (int64_t j = -2; j <= 2; ++j)
            complete = CopyFrameToBridge(loopEnd - kBridgeLead + j, j) && complete;
        // With a loop end of 5000, bridge frames 3 to 7 hold sample frames 4999 down to 4995.
        for (int64_t j = 3; j <= 7; ++j)
            complete = CopyFrameToBridge(loopEnd - 1 - (j - 3), j) && complete;
    }
    else
    {
        // For a loop from 1000 to 5000, bridge frames -2 to 2 hold sample frames 4995 to 4999 and
        // frames 3 to 7 hold 1000 to 1004, so interpolation runs across the jump as if the loop
        // were unrolled.
        start = loopEnd - kBridgeLead;
        for (int64_t j = -2; j <= 2; ++j)
            complete = CopyFrameToBridge(loopEnd - kBridgeLead + j, j) && complete;
        for (int64_t j = 3; j <= 7; ++j)
            complete = CopyFrameToBridge(loopStart + (j - 3), j) && complete;
    }
    // A bridge with gaps is not handed out, and bridgeBuilt_ stays false, so a later call tries
    // again when more blocks may have arrived.
    if (!complete)
        return nullptr;
    // The clamp does not shift the sound: ReadThroughBlocks works out its place in the bridge from
    // the loop points, not from this start.
    bridge_->start = static_cast<uint64_t>(std::max<int64_t>(start, 0));
    bridge_->frames = kBridgeFrames;
    bridge_->headLinked = true;
    bridge_->tailLinked = true;
    if (!region.alternate)
        bridgeBuilt_ = true;
    return bridge_;
}

void StreamedSampleCursor::RenderStretch(float* const* channels, uint64_t stretch,
                                         const SampleDataBlock& block, double relative, double step,
                                         int32_t interpolation) noexcept
{
    // relative is this method's own copy, so the advance RenderFrames makes to it is lost here;
    // ReadThroughBlocks moves the position itself.
    const auto layout = static_cast<uint8_t>((block.interleaved ? kInterleaved : 0) | (block.is16Bit ? 0 : kFloat));
    RenderFrames(channels, static_cast<uint32_t>(stretch), block.GetInterleavedData(), layout, relative, step,
                 interpolation);
}

uint64_t StreamedSampleCursor::ReadOutsideFront(float* const* channels, double& position, uint64_t frames,
                                                double& step, bool wait, int32_t interpolation)
{
    // A front is planned only by a read that passed the checks below, on a valid cursor.
    if (!valid_ || count_ == 0 || !std::isfinite(position) || !std::isfinite(step) || position < 0.0)
        return 0;
    const uint64_t produced = ReadThroughBlocks(channels, position, frames, step, wait, interpolation);
    // Needed after every general read, even one that produced nothing: it may have popped the
    // front block or wrapped the loop, and the old lean bounds would then point at the wrong data.
    PlanLeanRead();
    return produced;
}

__attribute__((noinline)) uint64_t StreamedSampleCursor::ReadThroughBlocks(float* const* channels,
                                                                           double& position, uint64_t frames,
                                                                           double& step, bool wait,
                                                                           int32_t interpolation)
{
    float* out[kMaxReadChannels];
    // These copies move on with each stretch, while the caller's pointers stay as they were.
    for (uint64_t c = 0; c < channels_; ++c)
        out[c] = channels[c];

    const Region& region = region_;
    uint64_t produced = 0;
    int idle = 0;
    while (produced < frames && idle <= kMaxIdlePasses)
    {
        const auto left = static_cast<double>(frames - produced);
        // Worked out anew in each pass, because a turn of an alternating loop flips the sign of
        // step.
        const bool backward = step < 0.0;
        const SampleDataBlock* source = nullptr;
        double relative = 0.0;
        double stretch = left;

        // How many frames can be rendered before the position leaves the block. Forward from
        // 4090.5 at step 2 in a block ending at 4096, 5.5 / 2 rounds up to 3: 4090.5, 4092.5 and
        // 4094.5. Backward from 5 at step -2 in a block starting at 0, it is 2 + 1 = 3: 5, 3 and
        // 1.
        auto blockEdge = [&](const SampleDataBlock& block)
        {
            const auto blockStart = static_cast<double>(block.start);
            return backward ? std::floor((position - blockStart) / -step) + 1.0
                            : std::ceil((blockStart + static_cast<double>(block.frames) - position) / step);
        };
        auto useBlock = [&]() -> bool
        {
            SampleDataBlock* block = GetBlock(static_cast<uint64_t>(position), wait);
            if (block == nullptr)
            {
                CountLateBlock();
                return false;
            }
            // An empty block ends the read too, but it did arrive, so it is not counted as late.
            if (block->frames == 0)
                return false;
            source = block;
            relative = position - static_cast<double>(block->start);
            stretch = std::min(stretch, blockEdge(*block));
            return true;
        };

        if (!region.looping)
        {
            const double toEnd = backward ? std::floor((region.start - position) / step) + 1.0
                                          : std::ceil((region.stop - position) / step);
            // Written as a negation so that NaN stops the read as well: a step of zero exactly at
            // the stop gives 0 / 0.
            if (!(toEnd > 0.0))
                break;
            stretch = std::min(stretch, toEnd);
            if (!useBlock())
                break;
        }
        else if (position == std::floor(position) && step == std::floor(step) && step != 0.0)
        {
            // Whole positions with a whole step land on the frames themselves, so this way reads
            // up to the loop points straight from the blocks, without the bridge.
            if (!useBlock())
                break;
            stretch = std::min(stretch, backward ? std::floor((position - region.loopStart) / -step) + 1.0
                                                 : std::ceil((region.loopEnd - position) / step));
        }
        else if ((wrapped_ || !backward) && position >= region.loopEnd - kBridgeLead)
        {
            source = BuildLoopBridge(wait, true, region);
            if (source == nullptr)
            {
                CountLateBlock();
                break;
            }
            // With a loop end of 5000, position 4998.25 is bridge frame 1.25. At step 0.5 the
            // stretch is then 4 frames, up to 4999.75, and the wrap below handles 5000.25.
            relative = position + static_cast<double>(kBridgeLead) - region.loopEnd;
            stretch = std::min(stretch, backward ? std::floor((region.loopEnd - kBridgeLead - position) / step) + 1.0
                                                 : std::ceil((region.loopEnd - position) / step));
        }
        else if ((!wrapped_ && !backward) || position >= region.loopStart + 2.0)
        {
            // The inner part of the loop comes straight from the blocks. Forward it stops three
            // frames before the loop end, backward two frames after the loop start, where the
            // bridge takes over.
            if (!useBlock())
                break;
            stretch = std::min(stretch, backward ? std::floor((position - 2.0 - region.loopStart) / -step) + 1.0
                                                 : std::ceil((region.loopEnd - kBridgeLead - position) / step));
        }
        else
        {
            source = BuildLoopBridge(wait, false, region);
            if (source == nullptr)
            {
                CountLateBlock();
                break;
            }
            // In a forward loop bridge frame 3 holds the loop start, so with a start of 1000
            // position 1000.5 is bridge frame 3.5, with the loop's last frames just before it.
            relative = position - region.loopStart + static_cast<double>(kBridgeLead);
            stretch = std::min(stretch, backward ? std::floor((position - region.loopStart) / -step) + 1.0
                                                 : std::ceil((region.loopStart + 2.0 - position) / step));
        }

        if (stretch >= 1.0)
        {
            idle = 0;
            const auto frameCount = static_cast<uint64_t>(stretch);
            RenderStretch(out, frameCount, *source, relative, step, interpolation);
            for (uint64_t c = 0; c < channels_; ++c)
                out[c] += frameCount;
            // One multiplication for the whole stretch, so rounding does not add up frame by
            // frame.
            position += static_cast<double>(frameCount) * step;
            produced += frameCount;
        }
        else
            ++idle;
        if (!region.looping)
            continue;

        // Wrap at the loop points.
        const double length = region.loopEnd - region.loopStart;
        if (step >= 0.0 && position >= region.loopEnd)
        {
            if (region.alternate)
                for (int turn = 0; turn < kMaxWraps && position >= region.loopEnd; ++turn)
                {
                    // Reflects the position at the loop end and turns the step. With an end of 100
                    // and step 1, position 100 becomes 200 - 101 = 99, so frame 99 sounds a second
                    // time before play runs back.
                    position = 2.0 * region.loopEnd - (position + step);
                    step = -step;
                }
            else
            {
                // A large step can jump over the bridge's range, so the bridge is built here,
                // while the ring may still hold the blocks at the loop end. The first fractional
                // reads after the wrap need it.
                if (!bridgeBuilt_ && position != std::floor(position))
                    BuildLoopBridge(wait, true, region);
                // The overshoot is kept, so the pitch stays even: in a loop from 1000 to 5000,
                // position 5000.25 goes on at 1000.25. fmod also covers a step longer than the
                // loop.
                position = region.loopStart + std::fmod(position - region.loopStart, length);
            }
            wrapped_ = true;
        }
        else if (step < 0.0 && position <= region.loopStart)
        {
            if (region.alternate)
                for (int turn = 0; turn < kMaxWraps && position <= region.loopStart; ++turn)
                {
                    position = 2.0 * region.loopStart - (position + step);
                    step = -step;
                }
            else
                position = region.loopEnd - std::fmod(region.loopEnd - position, length);
            wrapped_ = true;
        }
        // Holds what the reflections left outside. The next pass converts the position to an
        // unsigned frame number, which a negative value would break.
        position = std::clamp(position, 0.0, region.loopEnd);
    }
    return produced;
}
} // namespace vyr
