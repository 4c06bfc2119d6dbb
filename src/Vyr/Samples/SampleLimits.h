#pragma once

#include <cstdint>

namespace vyr::SampleLimits
{
/** More channels than any bus layout or split set the engine plays; a header claiming more is corrupt. */
inline constexpr uint32_t kMaxChannels = 64;

/** Frames are u32 in descriptions and memory samples, and the buffer adds three guard frames. */
inline constexpr uint64_t kMaxFrames = UINT32_MAX - 3u;

/** A sample held in memory beyond this is better streamed; a header asking for more is refused before the
    buffer is allocated, so a corrupt count can never drive an unbounded allocation. */
inline constexpr uint64_t kMaxMemorySampleBytes = uint64_t{4} << 30;

/** Compressed audio (FLAC and the like) does not state its size in bytes, so its header's frame count is
    checked against this ratio of decoded samples per stored byte instead. Lossless coding of real audio stays
    below 10; only digital silence in large blocks comes near a few hundred. Beyond it the count is corrupt,
    and it would otherwise size the memory sample. */
inline constexpr uint64_t kMaxSamplesPerCompressedByte = 1024;

/** Guard frames around a memory sample's data: one before, two after (interpolators read that far). */
inline constexpr uint32_t kLeadingGuardFrames = 1;
inline constexpr uint32_t kGuardFrames = 3;
} // namespace vyr::SampleLimits
