#pragma once

// The stored form of a stretch analysis: a self-describing little-endian block that sample files carry in
// their "Zavi" chunk, so that a sample need not be analysed again.

#include "Vyr/Oscillators/Stretch/StretchTypes.h"

#include <cstdint>
#include <memory>

namespace vyr::dIZadez
{
class SampleInfo;

inline constexpr std::uint32_t kAnalysisBlockMagic = 8741022;
inline constexpr std::uint32_t kAnalysisBlockVersion = 1000;
/** Header bytes before the onset strengths; the parameters alone need the first 24. */
inline constexpr std::uint32_t kAnalysisHeaderSize = 56;
inline constexpr std::uint32_t kAnalysisParametersSize = 24;
/** Bytes per analysis frame: level (float), period (16 bits), class (8 bits). */
inline constexpr std::uint32_t kAnalysisFrameRecordSize = 7;
/** Blocks are padded with zeros to a multiple of this. */
inline constexpr std::uint32_t kAnalysisBlockAlignment = 32;

/** 60 + 4N + 7M rounded up to 32 bytes; 0 for no analysis. Any thread. */
std::uint32_t GetSerializedSize(const SampleInfo* analysis) noexcept;

/** Writes the block into destination, GetSerializedSize bytes, zero-filling the padding. Any thread. */
void Serialize(const SampleInfo& analysis, std::uint8_t* destination, float sampleRate) noexcept;

/** Validates the block (sizes in 64 bits, magic and version, at least two frames, non-zero hops, window and
    periods, classes 0 to 3, finite values) and builds an analysis over the caller's description; null when
    refused. Threads: not the audio thread (allocates). */
std::unique_ptr<SampleInfo> Deserialize(std::uint64_t size, std::uint32_t engineBlockSize,
                                        const std::uint8_t* block, const SampleDescription& description);

/** Reads the header's parameters; false (out untouched) unless the block has at least 24 bytes and the
    right magic and version. Any thread. */
bool ReadEngineParameters(std::uint64_t size, const std::uint8_t* block, EngineParameters& out) noexcept;
} // namespace vyr::dIZadez
