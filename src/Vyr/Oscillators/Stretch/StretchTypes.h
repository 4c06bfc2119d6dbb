#pragma once

// Records shared by the time-stretch engine, its analysis and its players.

#include <cstdint>

namespace vyr::dIZadez
{
/** The sample data an analysis reads, in place: exactly one of the three data pointers is set in a usable
    description. The pointers stay valid for as long as the analysis and its players live. */
struct SampleDescription
{
    std::uint32_t channels = 0;
    std::uint32_t frames = 0;
    /** Carried, not used by the analysis. */
    float sampleRate = 0.0f;
    const std::int16_t* interleaved16 = nullptr;
    const float* interleavedFloat = nullptr;
    const float* const* planarFloat = nullptr;
};

/** What steers an analysis; also the header of the stored analysis block. */
struct EngineParameters
{
    bool solo = false;
    /** Milliseconds, 10 to 100. */
    float window = 37.1f;
    /** 0.1 to 10. */
    float sensitivity = 1.0f;
    /** The sample's beats per minute, 0 when unknown; carried for the owner. */
    float tempo = 0.0f;
};

/** A player's region of the sample: it loops over [loopStart, end) while loopStart < end. */
struct Region
{
    std::uint32_t start = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t end = 0;
};

/** Limits the engine and its analysis share, each with its reason. */
struct StretchLimits
{
    /** Engine block sizes are clamped to this range. */
    static constexpr std::uint32_t kMinBlockSize = 32;
    static constexpr std::uint32_t kMaxBlockSize = 65536;
    /** Grain window lengths per shape, spread logarithmically from Wmax / 100 to Wmax. */
    static constexpr std::uint32_t kWindowCount = 32;
    /** Cross-fade shapes of repeated grains; shape index kShapeCount names the plain Hann set. */
    static constexpr std::uint32_t kShapeCount = 4;
    /** Phases of the resampler's polyphase filter. */
    static constexpr int kResamplerPhases = 1024;
    /** Stretch factors and pitch ratios are clamped to this range. */
    static constexpr float kMinRatio = 0.25f;
    static constexpr float kMaxRatio = 4.0f;
    /** Frames faded out before an unlooped region's end. */
    static constexpr std::uint32_t kEndFadeFrames = 32;
};
} // namespace vyr::dIZadez
