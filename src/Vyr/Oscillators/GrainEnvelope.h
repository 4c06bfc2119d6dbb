#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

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

/** The levels of GrainEnvelope for n samples at phases (phase + i x speed) / length, 0 where the phase is not
    above 0; the caller stops at the grain's length. With width 0 each side of the window is a raised cosine
    of an argument rising or falling in equal steps, which a rotation follows sample by sample (a few
    multiplications instead of a cosine; the levels agree with GrainEnvelope to float rounding). Threads: any. */
inline void FillGrainEnvelope(float* out, std::size_t n, double phase, double speed, double length,
                              float symmetry, float width, float peakiness) noexcept
{
    if (width != 0.0f || !(length > 0.0) || !(speed > 0.0))
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            const double at = phase + static_cast<double>(i) * speed;
            out[i] = at > 0.0 ? GrainEnvelope(static_cast<float>(at / length), symmetry, width, peakiness) : 0.0f;
        }
        return;
    }
    constexpr double kPi = 3.14159265358979323846;
    const double s = 0.4995f * symmetry;
    const double peak = 0.5 + s;
    const auto u = static_cast<double>(std::exp(-5.0f * peakiness));
    const float top = u >= 1.0 ? 1.0f : 0.5f - 0.5f * std::cos(3.1415927f * static_cast<float>(u));
    const double scale = 1.0 / top;
    std::size_t i = 0;
    while (i < n)
    {
        const double at = phase + static_cast<double>(i) * speed;
        if (!(at > 0.0))
        {
            out[i++] = 0.0f;
            continue;
        }
        const double y = at / length;
        const bool rising = y <= peak;
        // v = t x u moves by a fixed step per sample on each side of the peak.
        const double v0 = (rising ? y / peak : (1.0 - y) / (0.5 - s)) * u;
        const double dv = (rising ? speed / (length * peak) : -speed / (length * (0.5 - s))) * u;
        std::size_t count = n - i;
        if (rising)
        {
            const double left = (peak * length - at) / speed;
            count = std::min(count, static_cast<std::size_t>(std::max(0.0, std::floor(left))) + 1);
        }
        // Two rotations by 2 dv, one for the even and one for the odd samples: each waits on its own previous
        // step only, so the two run side by side.
        const double cd = std::cos(kPi * dv);
        const double sd = std::sin(kPi * dv);
        const double cd2 = cd * cd - sd * sd;
        const double sd2 = 2.0 * sd * cd;
        double c0 = std::cos(kPi * v0);
        double s0 = std::sin(kPi * v0);
        double c1 = c0 * cd - s0 * sd;
        double s1 = s0 * cd + c0 * sd;
        float* levels = out + i;
        const auto level = [scale](double v, double c)
        { return v >= 1.0 ? static_cast<float>(scale) : static_cast<float>((0.5 - 0.5 * c) * scale); };
        std::size_t k = 0;
        for (; k + 1 < count; k += 2)
        {
            const double v = v0 + static_cast<double>(k) * dv;
            levels[k] = level(v, c0);
            levels[k + 1] = level(v + dv, c1);
            const double next0 = c0 * cd2 - s0 * sd2;
            s0 = s0 * cd2 + c0 * sd2;
            c0 = next0;
            const double next1 = c1 * cd2 - s1 * sd2;
            s1 = s1 * cd2 + c1 * sd2;
            c1 = next1;
        }
        if (k < count)
            levels[k] = level(v0 + static_cast<double>(k) * dv, c0);
        i += count;
    }
}
} // namespace vyr
