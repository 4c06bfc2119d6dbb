#include "Vyr/Oscillators/GrainEnvelope.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
using GrainDouble4 = double __attribute__((vector_size(32)));
using GrainFloat4 = float __attribute__((vector_size(16)));

/** One side of the window as a rotation: cos and sin of pi x v at the first sample, the rotation by one
    sample's step, v and its step, and the level scale (1 / the top's level). */
struct GrainWindowRun
{
    double c, s, cd, sd, v, dv, scale;
};

inline float GrainRotationLevel(double v, double c, double scale) noexcept
{
    return v >= 1.0 ? static_cast<float>(scale) : static_cast<float>((0.5 - 0.5 * c) * scale);
}

/** The levels of `count` samples of one side; leaves the run at sample `count`. Eight samples a step, in two
    rotations by eight samples' steps of four lanes each: no lane waits on another, and each rotation only on
    its own previous step. */
__attribute__((always_inline)) inline void RotateGrainLevels(float* out, std::size_t count,
                                                             GrainWindowRun& run) noexcept
{
    double c[8], s[8], v[8];
    c[0] = run.c;
    s[0] = run.s;
    for (int j = 1; j < 8; ++j)
    {
        c[j] = c[j - 1] * run.cd - s[j - 1] * run.sd;
        s[j] = s[j - 1] * run.cd + c[j - 1] * run.sd;
    }
    for (int j = 0; j < 8; ++j)
        v[j] = run.v + static_cast<double>(j) * run.dv;
    // The rotation by eight steps, by three squarings of the one-step rotation.
    double cd8 = run.cd, sd8 = run.sd;
    for (int k = 0; k < 3; ++k)
    {
        const double next = cd8 * cd8 - sd8 * sd8;
        sd8 = 2.0 * sd8 * cd8;
        cd8 = next;
    }
    GrainDouble4 c0 = {c[0], c[1], c[2], c[3]}, c1 = {c[4], c[5], c[6], c[7]};
    GrainDouble4 s0 = {s[0], s[1], s[2], s[3]}, s1 = {s[4], s[5], s[6], s[7]};
    GrainDouble4 v0 = {v[0], v[1], v[2], v[3]}, v1 = {v[4], v[5], v[6], v[7]};
    const GrainDouble4 rc = {cd8, cd8, cd8, cd8}, rs = {sd8, sd8, sd8, sd8};
    const double eight = 8.0 * run.dv;
    const GrainDouble4 dv8 = {eight, eight, eight, eight};
    const GrainDouble4 half = {0.5, 0.5, 0.5, 0.5};
    const GrainDouble4 scale = {run.scale, run.scale, run.scale, run.scale};
    const GrainDouble4 one = {1.0, 1.0, 1.0, 1.0};
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const GrainDouble4 l0 = v0 >= one ? scale : (half - half * c0) * scale;
        const GrainDouble4 l1 = v1 >= one ? scale : (half - half * c1) * scale;
        const GrainFloat4 f0 = __builtin_convertvector(l0, GrainFloat4);
        const GrainFloat4 f1 = __builtin_convertvector(l1, GrainFloat4);
        __builtin_memcpy(out + k, &f0, sizeof f0);
        __builtin_memcpy(out + k + 4, &f1, sizeof f1);
        const GrainDouble4 n0 = c0 * rc - s0 * rs;
        const GrainDouble4 n1 = c1 * rc - s1 * rs;
        s0 = s0 * rc + c0 * rs;
        s1 = s1 * rc + c1 * rs;
        c0 = n0;
        c1 = n1;
        v0 += dv8;
        v1 += dv8;
    }
    for (int j = 0; j < 4; ++j)
    {
        c[j] = c0[j];
        c[j + 4] = c1[j];
        s[j] = s0[j];
        s[j + 4] = s1[j];
        v[j] = v0[j];
        v[j + 4] = v1[j];
    }
    const std::size_t rest = count - k;
    for (std::size_t j = 0; j < rest; ++j)
        out[k + j] = GrainRotationLevel(v[j], c[j], run.scale);
    run.c = c[rest];
    run.s = s[rest];
    run.v = v[rest];
}

__attribute__((target("avx"))) void RotateGrainLevelsAvx(float* out, std::size_t count,
                                                         GrainWindowRun& run) noexcept
{
    RotateGrainLevels(out, count, run);
}

void RotateGrainLevelsBaseline(float* out, std::size_t count, GrainWindowRun& run) noexcept
{
    RotateGrainLevels(out, count, run);
}

const bool kGrainLevelsWithAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);
} // namespace

GrainWindowShape MakeGrainWindowShape(float symmetry, float width, float peakiness) noexcept
{
    GrainWindowShape shape;
    shape.symmetry = symmetry;
    shape.width = width;
    shape.peakiness = peakiness;
    shape.offset = 0.4995f * symmetry;
    shape.peak = 0.5 + shape.offset;
    shape.u = static_cast<double>(std::exp(-5.0f * peakiness));
    const float top = shape.u >= 1.0 ? 1.0f : 0.5f - 0.5f * std::cos(3.1415927f * static_cast<float>(shape.u));
    shape.scale = 1.0 / top;
    return shape;
}

void FillGrainEnvelope(float* out, std::size_t n, double phase, double speed, double length,
                       const GrainWindowShape& shape, GrainWindowCarry* carry) noexcept
{
    if (shape.width != 0.0f || !(length > 0.0) || !(speed > 0.0))
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            const double at = phase + static_cast<double>(i) * speed;
            out[i] = at > 0.0 ? GrainEnvelope(static_cast<float>(at / length), shape.symmetry, shape.width,
                                              shape.peakiness)
                              : 0.0f;
        }
        if (carry != nullptr)
            carry->valid = false;
        return;
    }
    constexpr double kPi = 3.14159265358979323846;
    const double s = shape.offset;
    const double peak = shape.peak;
    const double u = shape.u;
    const double scale = shape.scale;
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
        std::size_t count = n - i;
        if (rising)
        {
            const double left = (peak * length - at) / speed;
            count = std::min(count, static_cast<std::size_t>(std::max(0.0, std::floor(left))) + 1);
        }
        GrainWindowRun run{};
        run.scale = scale;
        if (carry != nullptr && carry->valid && carry->phase == at && carry->rising == rising)
        {
            run.c = carry->c;
            run.s = carry->s;
            run.cd = carry->cd;
            run.sd = carry->sd;
            run.v = carry->v;
            run.dv = carry->dv;
        }
        else
        {
            // v = t x u moves by a fixed step per sample on each side of the peak.
            run.v = (rising ? y / peak : (1.0 - y) / (0.5 - s)) * u;
            run.dv = (rising ? speed / (length * peak) : -speed / (length * (0.5 - s))) * u;
            run.cd = std::cos(kPi * run.dv);
            run.sd = std::sin(kPi * run.dv);
            run.c = std::cos(kPi * run.v);
            run.s = std::sin(kPi * run.v);
        }
        if (kGrainLevelsWithAvx)
            RotateGrainLevelsAvx(out + i, count, run);
        else
            RotateGrainLevelsBaseline(out + i, count, run);
        i += count;
        if (carry != nullptr)
        {
            carry->phase = phase + static_cast<double>(i) * speed;
            carry->c = run.c;
            carry->s = run.s;
            carry->cd = run.cd;
            carry->sd = run.sd;
            carry->v = run.v;
            carry->dv = run.dv;
            carry->rising = rising;
            carry->valid = true;
        }
    }
}
} // namespace vyr
