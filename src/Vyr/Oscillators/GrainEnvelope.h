#pragma once

#include <cmath>

namespace vyr
{
/** The Grains window at phase x (0..1): a raised cosine peaking at 0.5 + 0.4995 x symmetry, its sides bent
    exponentially by width, narrowed (peakiness > 0) or given a flat top (peakiness < 0), normalised to 1.
    Symmetry, width and peakiness in -1..1. Single precision, evaluated per sample. Threads: any. */
inline float GrainEnvelope(float x, float symmetry, float width, float peakiness) noexcept
{
    constexpr float kPi = 3.1415927f;
    const float s = 0.4995f * symmetry;
    const float peak = 0.5f + s;
    float t = x <= peak ? x / peak : (1.0f - x) / (0.5f - s);
    const float k = -10.0f * width;
    if (k != 0.0f)
        t = std::expm1(k * t) / std::expm1(k);
    const float u = std::exp(-5.0f * peakiness);
    const float v = t * u;
    const float rise = v >= 1.0f ? 1.0f : 0.5f - 0.5f * std::cos(kPi * v);
    const float top = u >= 1.0f ? 1.0f : 0.5f - 0.5f * std::cos(kPi * u);
    return rise / top;
}
} // namespace vyr
