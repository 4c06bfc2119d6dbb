#pragma once

// The ranges the bloom reverb's kernel holds its settings to, shared by its network and its decay design.

#include "Vyr/DSP/HeldValue.h"

#include <algorithm>

namespace vyr::bloom
{
constexpr float kMinRoom = 4.0f;
constexpr float kMaxRoom = 50.0f;

/** A decay multiplier where it is used: 0.1 to 10, 1 for a value that is not a number. */
inline float Multiplier(float v) noexcept
{
    return HeldOr(v, 0.1f, 10.0f, 1.0f);
}

inline double NormFreq(float hz, float sampleRate) noexcept
{
    return static_cast<double>(std::min(hz, 0.49f * sampleRate) / sampleRate);
}
} // namespace vyr::bloom
