/*
 * Keeps a playback region and its loop on the same audio when frames are inserted into or removed
 * from a sample, and fits a stored region to a sample's length. AdjustForEdit moves the region
 * first, then a copy of the loop, which replaces the stored one only if the loop survives. Frame
 * sums that could leave 32 bits are formed in 64 and clamped before they go back into the signed
 * stop.
 */
#include "Vyr/Samples/SamplePlaybackOptions.h"

#include <algorithm>

namespace vyr
{
namespace
{
// Stop is signed so that players may count it from the end; edits move it as the frame position it is
// whenever it is one.
uint32_t StopAsFrame(int32_t stop) noexcept
{
    return stop > 0 ? static_cast<uint32_t>(stop) : 0u;
}

int32_t FrameAsStop(uint64_t frame) noexcept
{
    return static_cast<int32_t>(std::min<uint64_t>(frame, INT32_MAX));
}

// Both bounds are exclusive. When [100, 150) is removed, a point at 100 stays and one at 150 moves
// back by 50 to 100, so neither needs the special treatment of a point whose own frame vanished.
bool Inside(uint32_t value, uint32_t position, uint64_t editEnd) noexcept
{
    return value > position && value < editEnd;
}
} // namespace

SamplePlaybackOptions::SamplePlaybackOptions(uint32_t startFrame, int32_t stopFrame)
    : start(startFrame), stop(stopFrame)
{
}

void SamplePlaybackOptions::AdjustForEdit(uint32_t position, uint32_t count, bool inserted,
                                          uint32_t newFrameCount)
{
    if (inserted)
        AdjustRegionForInsert(position, count);
    else
        AdjustRegionForRemove(position, count, newFrameCount);

    if (!loopEnabled || loop.type == SampleLoop::OneShot)
        return;
    SampleLoop adjusted = loop;
    if (inserted)
        AdjustLoopForInsert(adjusted, position, count);
    else if (!AdjustLoopForRemove(adjusted, position, count, newFrameCount))
    {
        // Only the flag changes: the stored loop keeps the points it had before the edit.
        loopEnabled = false;
        return;
    }
    loop = adjusted;
}

void SamplePlaybackOptions::BoundRegion(uint32_t frames)
{
    const auto total = static_cast<int64_t>(frames);
    start = std::min(start, frames);
    int64_t bounded = stop;
    // With 1000 frames, a stop of -200 becomes 800, 0 becomes 1000, and -1000 first gives 0 and
    // then 1000.
    if (bounded <= 0)
    {
        bounded += total;
        if (bounded <= 0)
            bounded = total;
    }
    stop = static_cast<int32_t>(std::min<int64_t>(std::min(bounded, total), INT32_MAX));
}

void SamplePlaybackOptions::AdjustRegionForInsert(uint32_t position, uint32_t count)
{
    // A stop of 0 or below counts from the end and follows the sample's length by itself.
    if (stop > 0 && StopAsFrame(stop) >= position)
        stop = FrameAsStop(uint64_t{StopAsFrame(stop)} + count);
    // Strictly greater, unlike the test for stop: 50 frames inserted at the start of region
    // 100..200 join it and give 100..250.
    if (start > position)
        start += count;
}

void SamplePlaybackOptions::AdjustRegionForRemove(uint32_t position, uint32_t count, uint32_t newFrameCount)
{
    const uint64_t editEnd = uint64_t{position} + count;
    const bool stopIsFrame = stop > 0;
    const uint32_t oldStop = StopAsFrame(stop);
    // The clamp at 0 matters because this is computed before the case is known, and the unsigned
    // difference would wrap for a stop smaller than count.
    const uint32_t stopMovedBack = FrameAsStop(oldStop >= count ? oldStop - count : 0u);
    const bool startInside = Inside(start, position, editEnd);
    const bool stopInside = stopIsFrame && Inside(oldStop, position, editEnd);
    if (startInside && stopInside)
    {
        // No original boundary is left, so the region becomes the whole edited sample.
        start = 0;
        stop = FrameAsStop(newFrameCount);
    }
    else if (startInside)
    {
        // Removing [100, 150) from region 120..400 leaves 100..350: start falls to the cut, stop
        // moves by the full count.
        start = position;
        if (stopIsFrame)
            stop = static_cast<int32_t>(stopMovedBack);
    }
    else if (stopInside)
    {
        stop = FrameAsStop(position);
    }
    else if (start > position)
    {
        start -= count;
        if (stopIsFrame)
            stop = static_cast<int32_t>(stopMovedBack);
    }
    else if (stopIsFrame && oldStop > position)
    {
        stop = static_cast<int32_t>(stopMovedBack);
    }
}

void SamplePlaybackOptions::AdjustLoopForInsert(SampleLoop& adjusted, uint32_t position, uint32_t count) const
{
    if (adjusted.start > position)
    {
        // Insertion shrinks neither start nor the loop's length, so the crossfade needs no new
        // limit here.
        adjusted.start += count;
        adjusted.end += count;
    }
    else if (adjusted.end >= position)
    {
        adjusted.end += count;
    }
}

bool SamplePlaybackOptions::AdjustLoopForRemove(SampleLoop& adjusted, uint32_t position, uint32_t count,
                                                uint32_t newFrameCount) const
{
    const uint64_t editEnd = uint64_t{position} + count;
    const bool startInside = Inside(adjusted.start, position, editEnd);
    const bool endInside = Inside(adjusted.end, position, editEnd);
    if (startInside && endInside)
        return false;
    if (startInside)
    {
        adjusted.start = position;
        adjusted.end -= count;
    }
    else if (endInside)
    {
        adjusted.end = position;
    }
    else if (adjusted.start > position)
    {
        // Start is at or past editEnd in this branch, so subtracting count cannot take it below
        // position.
        adjusted.start -= count;
        adjusted.end -= count;
    }
    else if (adjusted.end > position)
    {
        adjusted.end -= count;
    }

    if (adjusted.crossfadeEnabled)
    {
        // An end before start counts as an empty loop instead of wrapping to a huge length.
        const uint32_t loopLength = adjusted.end >= adjusted.start ? adjusted.end - adjusted.start : 0;
        uint32_t limit = std::min(loopLength, adjusted.start);
        // An alternating loop is also limited by the frames left after its end. With start 100,
        // end 350 and 380 frames the limit drops from 100 to 30, so an effective crossfade of 50
        // is cut to 30 and its tables are rebuilt.
        if (adjusted.type == SampleLoop::Alternate)
            limit = std::min(limit, newFrameCount >= adjusted.end ? newFrameCount - adjusted.end : 0u);
        if (limit < adjusted.GetEffectiveCrossfadeLength())
            adjusted.SetCrossfadeLength(limit, true);
    }
    return true;
}
} // namespace vyr
