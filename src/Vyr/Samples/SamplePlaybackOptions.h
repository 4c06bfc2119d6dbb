#pragma once

#include "Vyr/Samples/SampleLoop.h"

#include <cstdint>

namespace vyr
{
/** How a sample plays: its region, direction, release behaviour and loop. A description carries the
    options its file stores; sample oscillators keep copies and move them with AdjustForEdit when frames
    are inserted into or removed from their sample.

    Threads: a plain record. */
class SamplePlaybackOptions
{
  public:
    SamplePlaybackOptions() = default;
    SamplePlaybackOptions(uint32_t startFrame, int32_t stopFrame);

    /** Moves start, stop and the loop after count frames were inserted at position (inserted) or removed
        from [position, position + count); newFrameCount is the sample's frame count after the edit. */
    void AdjustForEdit(uint32_t position, uint32_t count, bool inserted, uint32_t newFrameCount);
    /** Keeps start within the sample and makes stop a frame within it: a stop of 0 or below counts from the
        end (the whole sample when that leaves nothing). Files and documents may carry either past the end. */
    void BoundRegion(uint32_t frames);

    uint32_t start = 0;
    /** Signed: the players count a stop of 0 or below from the end of the sample. */
    int32_t stop = 0;
    /** 0 forward, 1 reverse. */
    int32_t playDirection = 0;
    /** 1: the loop keeps running while the voice is released; 0: the voice leaves the loop at release. */
    int32_t playRelease = 1;
    bool loopEnabled = false;
    SampleLoop loop;

  private:
    void AdjustRegionForInsert(uint32_t position, uint32_t count);
    void AdjustRegionForRemove(uint32_t position, uint32_t count, uint32_t newFrameCount);
    void AdjustLoopForInsert(SampleLoop& adjusted, uint32_t position, uint32_t count) const;
    /** False when the loop lost both its points and was switched off. */
    bool AdjustLoopForRemove(SampleLoop& adjusted, uint32_t position, uint32_t count,
                             uint32_t newFrameCount) const;
};
} // namespace vyr
