#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vyr
{
class MemorySample;
}

namespace vyr::Scoopex
{
/** A loop's own view of its sample: what the sample's description said when the loop was built (slice points,
    musical length, the stored loop chunk) and the sample itself, which the loop never owns. */
struct LoopSource
{
    std::vector<std::uint32_t> slicePoints;
    std::optional<std::uint32_t> beatsPerBar;
    std::optional<std::uint32_t> beatUnit;
    std::optional<std::uint32_t> totalBeats;
    std::vector<std::uint8_t> chunk;
    MemorySample* sample = nullptr;
    /** The sample stores 16-bit values (scaled by 2^-15 when read); decided once, off the audio thread. */
    bool is16Bit = false;
};

/** Interleaved frames with one guard frame ahead of frame 0, as a memory sample keeps them: a read-only
    window that the players take once per render instead of asking the sample per value. */
struct SampleView
{
    const void* data = nullptr;
    std::uint32_t channels = 0;
    std::uint32_t frames = 0;
    bool is16Bit = false;

    float At(std::uint32_t channel, std::uint32_t frame) const noexcept
    {
        const std::size_t index = (std::size_t{frame} + 1) * channels + channel;
        if (is16Bit)
            return static_cast<float>(static_cast<const std::int16_t*>(data)[index]) * (1.0f / 32768.0f);
        return static_cast<const float*>(data)[index];
    }
};

/** The sample's rate; 0 without a sample. Threads: any. */
float SampleRateOf(const LoopSource* source) noexcept;
std::uint32_t NumChannelsOf(const LoopSource* source) noexcept;
std::uint32_t NumFramesOf(const LoopSource* source) noexcept;
/** One value; frame and channel must lie inside the sample. */
float SampleAt(const LoopSource* source, std::uint32_t channel, std::uint32_t frame) noexcept;
/** The sample's data as it is now; an empty view (no channels, no frames) without a sample. */
SampleView ViewOf(const LoopSource* source) noexcept;
} // namespace vyr::Scoopex
