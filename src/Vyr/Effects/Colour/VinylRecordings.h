#pragma once

// The vinyl simulator's built-in surface noises: 16-bit values recorded at 44,100 Hz, made by
// tools/VinylRecordings.

#include <cstdint>

namespace vyr::vinyl
{
struct Recording
{
    const std::int16_t* values;
    /** 16-bit values (a stereo recording counts both channels). */
    std::uint32_t count;
};

constexpr std::uint32_t kDustCount = 13;
constexpr std::uint32_t kScratchCount = 3;
constexpr float kRecordedRate = 44100.0f;

/** Single crackles, one channel. */
extern const Recording kDustClicks[kDustCount];
/** Scratch impacts, two channels interleaved, left first. */
extern const Recording kScratches[kScratchCount];
/** The turntable's rumble loop, one channel. */
extern const Recording kMechanicalNoise;
/** 13 cycles of mains hum, one channel. */
extern const Recording kElectricalNoise;
} // namespace vyr::vinyl
