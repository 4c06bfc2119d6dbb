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

/** Where a grain's window rotation stands between blocks: the cosine and sine of pi x v at the next sample,
    v itself and its step, the rotation by one step, on one side of the peak, at one phase, with the samples
    left on the rising side. A carry whose phase is not the next call's start is not used. */
struct GrainWindowCarry
{
    double phase = -1.0;
    double c = 1.0;
    double s = 0.0;
    double v = 0.0;
    double dv = 0.0;
    /** The rotation by one sample's step. */
    double cd = 1.0;
    double sd = 0.0;
    /** The rotations by 0 to 7 steps and by 8, worked out when a side starts: each call of a grain's blocks
        would otherwise wait on their chain of products before its first level. */
    double stepCos[8] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    double stepSin[8] = {};
    double eightCos = 1.0;
    double eightSin = 0.0;
    std::size_t risingLeft = 0;
    bool rising = true;
    bool valid = false;
};

/** What the levels of one window shape share: its parameters and the values worked out from them. */
struct GrainWindowShape
{
    float symmetry = 0.0f;
    float width = 0.0f;
    float peakiness = 0.0f;
    /** The peak's offset from 0.5, the peak, the narrowing u and 1 / the top's level. */
    double offset = 0.0;
    double peak = 0.5;
    double u = 1.0;
    double scale = 1.0;
};

GrainWindowShape MakeGrainWindowShape(float symmetry, float width, float peakiness) noexcept;

/** The levels of GrainEnvelope for n samples at phases (phase + i x speed) / length, 0 where the phase is not
    above 0; the caller stops at the grain's length. With width 0 each side of the window is a raised cosine
    of an argument rising or falling in equal steps, which a rotation follows sample by sample (a few
    multiplications instead of a cosine; the levels agree with GrainEnvelope to float rounding). With a carry
    the rotation goes on from where the previous call left it when that call ended at `phase` (a grain's
    blocks), and the carry is left at phase + n x speed. Threads: any. */
void FillGrainEnvelope(float* out, std::size_t n, double phase, double speed, double length,
                       const GrainWindowShape& shape, GrainWindowCarry* carry = nullptr) noexcept;
inline void FillGrainEnvelope(float* out, std::size_t n, double phase, double speed, double length, float symmetry,
                              float width, float peakiness) noexcept
{
    FillGrainEnvelope(out, n, phase, speed, length, MakeGrainWindowShape(symmetry, width, peakiness));
}
} // namespace vyr
