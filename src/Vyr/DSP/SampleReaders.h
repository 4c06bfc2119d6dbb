#pragma once

// Fractional-position sample readers: one call turns stored frames into `count` output frames, starting at a
// fractional source position and moving by a fractional step per output frame. Stateless; the caller owns the
// position (written back past the last frame produced), the step and the output buffers, and makes the frames
// the interpolation reads addressable (memory samples and streamed blocks keep guard frames for that).
//
// Interpolation types: 0 nearest, 1 linear, 2 four-point cubic; any other value writes nothing and leaves the
// position, except that an integral position with a step of exactly 1 is always a whole-frame copy.
// 16-bit values are read as v x 2^-15. The output has as many channels as the source and is overwritten.
// Cubic reads fuse their products with their sums where the processor runs FMA, so their values differ in the
// last bits from those of processors without (on one processor, a read gives the same values however it is
// split into calls).
//
// Threads: any (the audio thread); nothing is shared and nothing is allocated from the heap.

#include <cstdint>

namespace vyr
{
class MemoryPool;

/** The interpolation types of the readers, as the sample player's "InterpolationMode" stores them. */
enum SampleInterpolation : std::int32_t
{
    kInterpolationNearest = 0,
    kInterpolationLinear = 1,
    kInterpolationCubic = 2,
};

void ReadResampledInt16(const std::int16_t* data, double& position, std::uint32_t count, float* const* out,
                        std::uint32_t channels, std::int32_t type, double step);
void ReadResampledFloat(const float* data, double& position, std::uint32_t count, float* const* out,
                        std::uint32_t channels, std::int32_t type, double step);
void ReadResampledPlanarInt16(const std::int16_t* const* data, double& position, std::uint32_t count,
                              float* const* out, std::uint32_t channels, std::int32_t type, double step);
void ReadResampledPlanarFloat(const float* const* data, double& position, std::uint32_t count, float* const* out,
                              std::uint32_t channels, std::int32_t type, double step);

/** A read as ReadResampledInt16 or ReadResampledFloat does it, for a run of reads that share their data's type,
    channels and interpolation type, and a length and step FindSteadySampleRead allowed: straight to the loop
    those calls would take, without their checks. */
using SteadySampleRead = void (*)(const void* data, double& position, std::uint32_t count, float* const* out,
                                  double step) noexcept;
/** The steady read of 16-bit (`int16`) or float data of `channels` channels in interpolation `type`, valid for
    reads of `count` frames at `step` from any position: null where the calls would take another way for some
    position or here (no eight-lane loop, fewer than eight frames, a whole-frame copy, a step too long). */
SteadySampleRead FindSteadySampleRead(bool int16, std::uint32_t channels, std::int32_t type, std::uint32_t count,
                                      double step) noexcept;

/** Linear, one channel: writes count values and returns the end position (start + count x step). */
double ReadLinearMonoInt16(const std::int16_t* data, std::uint32_t count, float* out, double start, double step);
double ReadLinearMonoFloat(const float* data, std::uint32_t count, float* out, double start, double step);

/** The loop crossfade zone [crossfadeStart, crossfadeStart + tableSize): read(p - loopLength) x fadeIn[p - S]
    + read(p) x fadeOut[p - S]. Both tables hold tableSize entries; a gain index outside them is held to the
    nearest entry (the floor of a floating offset may land one past the last). Scratch comes from the pool,
    which is back where it was when the reader returns. */
void ReadLoopedInt16(const std::int16_t* data, double& position, std::uint32_t count, float* const* out,
                     std::uint32_t channels, const float* fadeIn, double step, const float* fadeOut,
                     std::int32_t loopLength, std::uint32_t crossfadeStart, std::int32_t type, MemoryPool& pool,
                     std::uint32_t tableSize);
void ReadLoopedFloat(const float* data, double& position, std::uint32_t count, float* const* out,
                     std::uint32_t channels, const float* fadeIn, double step, const float* fadeOut,
                     std::int32_t loopLength, std::uint32_t crossfadeStart, std::int32_t type, MemoryPool& pool,
                     std::uint32_t tableSize);
} // namespace vyr
