/*
 * Turns a stretch analysis into one flat byte block and back. Serialize writes a fixed header, the
 * onset strengths, a frame count and packed frame records, in little-endian order, and zero-pads
 * to the size GetSerializedSize gives. Deserialize walks the same offsets, so a layout change has
 * to be made on both sides, in the size sum and in ReadEngineParameters, which reads the
 * parameters without building an analysis. Deserialize checks counts and sizes before it reads
 * beyond the header, then checks the measurements one by one as it copies them.
 */
#include "Vyr/Oscillators/Stretch/StretchAnalysisBlock.h"

#include "Vyr/Oscillators/Stretch/StretchAnalysis.h"

#include <cmath>
#include <cstring>

namespace vyr::dIZadez
{
namespace
{
/** The frame records start after the frame count that follows the onset strengths. */
constexpr std::uint64_t kFramesHeader = kAnalysisHeaderSize + 4;
constexpr std::uint32_t kLargestClass = 3;
/** Far above any real window (0.15 s at 768 kHz): grain lengths and cursor steps stay within 32 bits. */
constexpr std::uint32_t kLargestWindow = 1u << 22;

// Rounds up by adding 31 before the integer division: 61 bytes give 92 / 32 = 2 units, so 64,
// while 64 stays 64.
std::uint64_t RoundedSize(std::uint64_t bytes) noexcept
{
    return (bytes + kAnalysisBlockAlignment - 1) / kAnalysisBlockAlignment * kAnalysisBlockAlignment;
}

// Shifts pick the bytes, lowest first, so the result does not depend on the host's byte order:
// 0x01020304 is written as 04 03 02 01.
void PutU32(std::uint8_t* at, std::uint32_t value) noexcept
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// memcpy takes the bit pattern of the float without breaking the aliasing rules; PutU32 then fixes
// the byte order.
void PutF32(std::uint8_t* at, float value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutU32(at, bits);
}

// Reads byte by byte, so the address needs no alignment. The 7-byte frame records put their floats
// at unaligned addresses.
std::uint32_t GetU32(const std::uint8_t* at) noexcept
{
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

float GetF32(const std::uint8_t* at) noexcept
{
    const std::uint32_t bits = GetU32(at);
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}
} // namespace

std::uint32_t GetSerializedSize(const SampleInfo* analysis) noexcept
{
    if (analysis == nullptr)
        return 0;
    // With 3 onset strengths and 10 frames this is 60 + 12 + 70 = 142 bytes, rounded up to 160.
    const std::uint64_t bytes = kFramesHeader + 4ull * analysis->onsetStrengths.size() +
                                std::uint64_t{kAnalysisFrameRecordSize} * analysis->frameCount;
    return static_cast<std::uint32_t>(RoundedSize(bytes));
}

void Serialize(const SampleInfo& analysis, std::uint8_t* destination, float sampleRate) noexcept
{
    const std::uint32_t total = GetSerializedSize(&analysis);
    // Clearing the whole block first also covers the padding, so the bytes after the last record
    // do not depend on what the buffer held before.
    std::memset(destination, 0, total);
    const auto onsetCount = static_cast<std::uint32_t>(analysis.onsetStrengths.size());
    PutU32(destination + 0, kAnalysisBlockMagic);
    PutU32(destination + 4, kAnalysisBlockVersion);
    PutU32(destination + 8, analysis.parameters.solo ? 1u : 0u);
    PutF32(destination + 12, analysis.parameters.window);
    PutF32(destination + 16, analysis.parameters.sensitivity);
    PutF32(destination + 20, analysis.parameters.tempo);
    // Deserialize works from the caller's description and does not read bytes 24 to 35.
    PutU32(destination + 24, analysis.description.channels);
    PutF32(destination + 28, sampleRate);
    PutU32(destination + 32, analysis.description.frames);
    PutU32(destination + 36, analysis.hop);
    PutU32(destination + 40, analysis.windowLength);
    PutU32(destination + 44, analysis.onsetHop);
    PutU32(destination + 48, analysis.transientsOn ? 1u : 0u);
    PutU32(destination + 52, onsetCount);
    std::uint8_t* at = destination + kAnalysisHeaderSize;
    for (const float strength : analysis.onsetStrengths)
    {
        PutF32(at, strength);
        at += 4;
    }
    PutU32(at, analysis.frameCount);
    at += 4;
    for (std::uint32_t i = 0; i < analysis.frameCount; ++i)
    {
        PutF32(at, analysis.levels[i]);
        // The period has two bytes, low byte first, so a record can carry 1 to 65535; 300 is
        // stored as 44 and 1.
        at[4] = static_cast<std::uint8_t>(analysis.periods[i]);
        at[5] = static_cast<std::uint8_t>(analysis.periods[i] >> 8);
        at[6] = static_cast<std::uint8_t>(analysis.classes[i]);
        at += kAnalysisFrameRecordSize;
    }
}

std::unique_ptr<SampleInfo> Deserialize(std::uint64_t size, std::uint32_t engineBlockSize,
                                        const std::uint8_t* block, const SampleDescription& description)
{
    // Sizes are worked out in 64 bits: 4N and 7M of a forged block would wrap in 32.
    if (block == nullptr || size < kAnalysisHeaderSize)
        return nullptr;
    // This field lies within the header whose size was just checked. The place of the frame count
    // depends on it, so the strengths must be shown to fit before that count can be read.
    const std::uint64_t onsetCount = GetU32(block + 52);
    const std::uint64_t onsetEnd = kAnalysisHeaderSize + 4 * onsetCount;
    if (onsetEnd > size || onsetEnd + 4 > size)
        return nullptr;
    const std::uint64_t frameCount = GetU32(block + onsetEnd);
    const std::uint64_t used = onsetEnd + 4 + kAnalysisFrameRecordSize * frameCount;
    // The size has to equal the rounded sum exactly, so both a truncated block and one with extra
    // units at the end are refused. This also ties both counts to the real block size before
    // Allocate reserves memory for them.
    if (used > size || RoundedSize(used) != size)
        return nullptr;
    if (GetU32(block) != kAnalysisBlockMagic || GetU32(block + 4) != kAnalysisBlockVersion)
        return nullptr;
    const std::uint32_t hop = GetU32(block + 36);
    const std::uint32_t window = GetU32(block + 40);
    const std::uint32_t onsetHop = GetU32(block + 44);
    // The players divide by the hops, index frame M - 2 and step by periods: none of them may be 0.
    if (frameCount < 2 || hop == 0 || window == 0 || window > kLargestWindow || onsetHop == 0)
        return nullptr;

    EngineParameters parameters;
    parameters.solo = GetU32(block + 8) != 0;
    parameters.window = GetF32(block + 12);
    parameters.sensitivity = GetF32(block + 16);
    parameters.tempo = GetF32(block + 20);
    auto analysis = std::make_unique<SampleInfo>(engineBlockSize, description, parameters);
    // Both counts came from 32-bit fields, so the casts lose nothing. Allocate has to run before
    // the loops below, which write by index.
    analysis->Allocate(static_cast<std::uint32_t>(frameCount), static_cast<std::uint32_t>(onsetCount));
    analysis->hop = hop;
    analysis->windowLength = window;
    analysis->onsetHop = onsetHop;
    analysis->transientsOn = GetU32(block + 48) != 0;
    const std::uint8_t* at = block + kAnalysisHeaderSize;
    for (std::uint64_t k = 0; k < onsetCount; ++k, at += 4)
    {
        const float strength = GetF32(at);
        // Returning here destroys the half-filled analysis, so a caller gets a complete one or
        // null.
        if (!std::isfinite(strength))
            return nullptr;
        analysis->onsetStrengths[k] = strength;
    }
    // Steps over the frame count, which was read above.
    at += 4;
    for (std::uint64_t i = 0; i < frameCount; ++i, at += kAnalysisFrameRecordSize)
    {
        const float level = GetF32(at);
        const std::uint32_t period =
            static_cast<std::uint32_t>(at[4]) | (static_cast<std::uint32_t>(at[5]) << 8);
        const std::uint32_t shape = at[6];
        // Classes index the window bank's shapes; levels scale repeated grains.
        if (period == 0 || shape > kLargestClass || !std::isfinite(level) || level < 0.0f)
            return nullptr;
        analysis->levels[i] = level;
        analysis->periods[i] = period;
        analysis->classes[i] = shape;
    }
    return analysis;
}

bool ReadEngineParameters(std::uint64_t size, const std::uint8_t* block, EngineParameters& out) noexcept
{
    // The first 24 bytes are enough, so a caller can pass just the start of a block; counts and
    // records are not checked here.
    if (block == nullptr || size < kAnalysisParametersSize || GetU32(block) != kAnalysisBlockMagic ||
        GetU32(block + 4) != kAnalysisBlockVersion)
        return false;
    out.solo = GetU32(block + 8) != 0;
    out.window = GetF32(block + 12);
    out.sensitivity = GetF32(block + 16);
    out.tempo = GetF32(block + 20);
    return true;
}
} // namespace vyr::dIZadez
