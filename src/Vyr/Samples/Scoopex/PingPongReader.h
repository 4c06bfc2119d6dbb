#pragma once

#include "Vyr/Samples/Scoopex/LoopSource.h"

#include <cstdint>

namespace vyr::Scoopex
{
/*  Reads a region of a loop's sample at a variable speed and loops its tail back and forth: forward to the
    end of the region, backward to the loop start, forward again, each turn a crossfade between the read that
    runs into the boundary and a mirrored read running away from it. Reads interpolate linearly, never past the
    region's last frame. The slice players read their slices with it.

    Threads: one reader belongs to one player (the audio thread for a voice); owns no memory. */
class PingPongReader
{
  public:
    enum State : int32_t
    {
        Stopped = 0,
        Forward = 1,
        EndTurn = 2,
        Backward = 3,
        StartTurn = 4,
    };

    PingPongReader() = default;

    void SetSource(const LoopSource* newSource) noexcept { source = newSource; }
    /** A region of `length` frames from regionStart; the tail from loopStart on loops. The crossfade is cut to
        half the loop. */
    void Setup(uint32_t regionStart, uint32_t length, uint32_t loopStart, uint32_t requestedCrossfade,
               double newIncrement) noexcept;
    void SetIncrement(double newIncrement) noexcept { increment = newIncrement; }
    double GetIncrement() const noexcept { return increment; }
    State GetState() const noexcept { return state; }

    /** Clears n frames from offset of each of `count` buffers, then adds the region's next n output frames
        there (channels beyond the sample's stay silent); stores the sample frame reached in positionOut. */
    void Render(uint32_t n, float* const* channels, uint32_t count, uint32_t offset, uint32_t* positionOut) noexcept;

  private:
    void AddFrame(const SampleView& view, float* const* channels, uint32_t count, uint32_t index, double position,
                  double gain) const noexcept;

    const LoopSource* source = nullptr;
    uint32_t regionStart = 0;
    uint32_t end = 0;
    uint32_t loopStart = 0;
    uint32_t crossfade = 0;
    uint32_t crossfadeStart = 0;
    uint32_t crossfadeEnd = 0;
    double forward = 0.0;
    double backward = 0.0;
    double increment = 0.0;
    State state = Forward;
    bool looped = false;
};

/** The slice players' name for it. */
using SliceReader = PingPongReader;
} // namespace vyr::Scoopex
