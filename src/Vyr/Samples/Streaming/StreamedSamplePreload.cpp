/*
 * Works out which blocks of a sample play first and asks the streaming engine for them ahead of
 * any note. Build settles how many blocks to fetch, a BlockWalker yields their positions in play
 * order, and each position becomes one request kept in requests_. Holding those references keeps
 * the reads wanted, since the streaming thread skips a read whose request nobody else holds.
 * WaitUntilLoaded and GetMemoryUsage look at the same list.
 */
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"

#include "Vyr/Samples/SamplePlaybackOptions.h"
#include "Vyr/Samples/Streaming/SampleDataBlock.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamingClock.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace vyr
{
namespace
{
// Preload reads wait behind every voice's reads: their deadlines lie an hour ahead.
constexpr double kPreloadDelaySeconds = 3600.0;
} // namespace

// A block size of 0 becomes 1, because positions are worked out with a remainder by it.
BlockWalker::BlockWalker(const SamplePlaybackOptions& options, uint64_t blockFrames, uint64_t sampleLength,
                         bool forward)
    : start_(options.start), stop_(options.stop), blockFrames_(static_cast<int64_t>(std::max<uint64_t>(blockFrames, 1))),
      loopStart_(options.loop.start), loopEnd_(options.loop.end), loopType_(options.loop.type),
      looping_(options.loopEnabled
               && (options.loop.type == SampleLoop::Forward || options.loop.type == SampleLoop::Alternate)
               && options.loop.start < options.loop.end),
      forward_(forward)
{
    // A loop of an unknown type, or whose start is not below its end, is played as no loop: walking it would
    // ask for the same block again and again.
    // A stop of 0 or below counts from the end of the sample, as the players count it.
    if (stop_ <= 0)
        stop_ = std::max<int64_t>(static_cast<int64_t>(sampleLength) + stop_, 0);
}

uint64_t BlockWalker::GetFirstPosition() const noexcept
{
    const int64_t frame = forward_ ? start_ : stop_;
    // Rounds down to a block start: frame 250 with blocks of 100 gives 200. Next relies on this,
    // as it steps by whole blocks.
    return static_cast<uint64_t>(frame - frame % blockFrames_);
}

// While looping, stop_ is not consulted and the walk may go on without end, so the caller must
// bound the steps.
bool BlockWalker::Next(uint64_t position, uint64_t& next) noexcept
{
    const auto f = static_cast<int64_t>(position);
    const int64_t g = blockFrames_;
    int64_t c = 0;
    if (looping_)
    {
        if (forward_)
        {
            c = f + g;
            // With blocks of 100 and a loop from 250 to 620, block 600 would lead to 700: a
            // forward loop jumps to 200, an alternating one turns back to 500.
            if (c >= loopEnd_)
            {
                if (loopType_ == SampleLoop::Alternate)
                {
                    forward_ = false;
                    c = f - g;
                }
                else
                    c = loopStart_ - loopStart_ % g;
            }
        }
        else
        {
            c = f - g;
            // True when the earlier block ends at or below the loop start: for a start of 250,
            // block 200 still plays but 100 does not.
            if (c <= loopStart_ - g)
            {
                if (loopType_ == SampleLoop::Alternate)
                {
                    forward_ = true;
                    c = f + g;
                }
                else
                    c = loopEnd_ - loopEnd_ % g;
            }
        }
    }
    else if (forward_)
    {
        c = f + g;
        if (c >= static_cast<int32_t>(stop_))
            return false;
    }
    else
    {
        c = f - g;
        if (c <= start_ - g)
            return false;
    }
    // An alternating loop that turns round at block 0 would step below the sample, so the walk
    // ends.
    if (c < 0)
        return false;
    next = static_cast<uint64_t>(c);
    return true;
}

StreamedSamplePreload::StreamedSamplePreload(std::shared_ptr<StreamedSample> sample) : sample_(std::move(sample))
{
}

StreamedSamplePreload::~StreamedSamplePreload()
{
    ReleaseRequests();
}

void StreamedSamplePreload::ReleaseRequests()
{
    requests_.clear();
}

void StreamedSamplePreload::Build(const SamplePlaybackOptions& options, bool streaming)
{
    ReleaseRequests();
    StreamingEngine* engine = StreamingEngine::Get();
    if (engine == nullptr || sample_ == nullptr)
        return;
    const uint64_t blockFrames = sample_->GetBlockFrames();
    const float rate = sample_->GetSampleRate() > 0.0f ? sample_->GetSampleRate() : 44100.0f;
    std::size_t count = 0;
    if (streaming)
    {
        const float seconds =
            engine->GetCurrentPresetTimes(StreamedSample::IsFlacStream(sample_->GetInfo())).preloadSeconds;
        // For example, 0.3 s at 44100 Hz is 13230 frames, hence 4 blocks of 4096.
        count = static_cast<std::size_t>(std::ceil(seconds * rate / static_cast<float>(blockFrames)));
        if (count < 3)
            count = 2;
    }
    else
        count = static_cast<std::size_t>((sample_->GetLength() + blockFrames - 1) / blockFrames);
    if (count == 0)
        return;

    const int32_t streamId = engine->RegisterStream(sample_);
    const uint64_t base = StreamingClock::Now() + StreamingClock::SecondsToTicks(kPreloadDelaySeconds);
    BlockWalker walker(options, blockFrames, sample_->GetLength(), options.playDirection == 0);
    requests_.reserve(count);
    uint64_t position = walker.GetFirstPosition();
    uint64_t lastDeadline = base;
    for (std::size_t k = 0; k < count; ++k)
    {
        // Next takes position by value and writes it only on success, so one variable can serve as
        // both arguments.
        if (k > 0 && !walker.Next(position, position))
            break;
        const float offset = static_cast<float>(k) * static_cast<float>(blockFrames) / rate;
        BlockRequestRef request(new BlockRequest(engine, false, base + StreamingClock::SecondsToTicks(offset)));
        lastDeadline = request->deadline;
        sample_->RequestBlock(request, position, streamId);
        requests_.push_back(std::move(request));
    }
    // Commands are served by time stamp: the registration is stamped now, and this one a tick
    // after the last read, so the stream stays registered for all of them.
    engine->UnregisterStream(streamId, lastDeadline + 1);
}

void StreamedSamplePreload::WaitUntilLoaded() const
{
    for (const BlockRequestRef& request : requests_)
    {
        // A read that fails delivers nothing, but its command still lets go of the request, which
        // ends the wait. Calling this on the streaming thread would block the reads it waits for.
        while (request->GetDelivered() == nullptr && !request->IsOnlyReference())
            std::this_thread::yield();
    }
}

float StreamedSamplePreload::GetMemoryUsage() const
{
    float total = 0.0f;
    for (const BlockRequestRef& request : requests_)
    {
        if (const SampleDataBlock* block = request->GetDelivered())
            total += block->GetMemorySizeMB();
    }
    return total;
}
} // namespace vyr
