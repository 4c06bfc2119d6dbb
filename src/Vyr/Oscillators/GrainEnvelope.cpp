#include "Vyr/Oscillators/GrainEnvelope.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
using GrainDouble4 = double __attribute__((vector_size(32)));
using GrainFloat4 = float __attribute__((vector_size(16)));

inline float GrainRotationLevel(double v, double c, double scale) noexcept
{
    return v >= 1.0 ? static_cast<float>(scale) : static_cast<float>((0.5 - 0.5 * c) * scale);
}

/** The levels of `count` samples of one side from the carry's rotation; leaves it at sample `count`. Eight
    samples a step, in two rotations by eight samples' steps of four lanes each, started from the carry's
    sample by the rotations by 0 to 7 samples: no lane waits on another, and each rotation only on its
    own previous step. */
__attribute__((always_inline)) inline void RotateGrainLevels(float* out, std::size_t count,
                                                             GrainWindowCarry& run, double scale) noexcept
{
    GrainDouble4 pc0, ps0, pc1, ps1;
    __builtin_memcpy(&pc0, run.stepCos, sizeof pc0);
    __builtin_memcpy(&pc1, run.stepCos + 4, sizeof pc1);
    __builtin_memcpy(&ps0, run.stepSin, sizeof ps0);
    __builtin_memcpy(&ps1, run.stepSin + 4, sizeof ps1);
    const double eightCos = run.eightCos, eightSin = run.eightSin;
    const GrainDouble4 c = {run.c, run.c, run.c, run.c}, s = {run.s, run.s, run.s, run.s};
    GrainDouble4 c0 = c * pc0 - s * ps0, c1 = c * pc1 - s * ps1;
    GrainDouble4 s0 = s * pc0 + c * ps0, s1 = s * pc1 + c * ps1;
    const double dv = run.dv;
    GrainDouble4 v0 = {run.v, run.v + dv, run.v + 2.0 * dv, run.v + 3.0 * dv};
    GrainDouble4 v1 = {run.v + 4.0 * dv, run.v + 5.0 * dv, run.v + 6.0 * dv, run.v + 7.0 * dv};
    const GrainDouble4 rc = {eightCos, eightCos, eightCos, eightCos};
    const GrainDouble4 rs = {eightSin, eightSin, eightSin, eightSin};
    const double eight = 8.0 * dv;
    const GrainDouble4 dv8 = {eight, eight, eight, eight};
    const GrainDouble4 half = {0.5, 0.5, 0.5, 0.5};
    const GrainDouble4 scales = {scale, scale, scale, scale};
    const GrainDouble4 one = {1.0, 1.0, 1.0, 1.0};
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const GrainDouble4 l0 = v0 >= one ? scales : (half - half * c0) * scales;
        const GrainDouble4 l1 = v1 >= one ? scales : (half - half * c1) * scales;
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
    if (k == count)
    {
        // Most calls of a grain's blocks: the rotation stands at lane 0 of the next step.
        run.c = c0[0];
        run.s = s0[0];
        run.v = v0[0];
        return;
    }
    double cs[8], ss[8], vs[8];
    __builtin_memcpy(cs, &c0, sizeof c0);
    __builtin_memcpy(cs + 4, &c1, sizeof c1);
    __builtin_memcpy(ss, &s0, sizeof s0);
    __builtin_memcpy(ss + 4, &s1, sizeof s1);
    __builtin_memcpy(vs, &v0, sizeof v0);
    __builtin_memcpy(vs + 4, &v1, sizeof v1);
    const std::size_t rest = count - k;
    for (std::size_t j = 0; j < rest; ++j)
        out[k + j] = GrainRotationLevel(vs[j], cs[j], scale);
    run.c = cs[rest];
    run.s = ss[rest];
    run.v = vs[rest];
}

__attribute__((target("avx"))) void RotateGrainLevelsAvx(float* out, std::size_t count, GrainWindowCarry& run,
                                                         double scale) noexcept
{
    RotateGrainLevels(out, count, run, scale);
}

void RotateGrainLevelsBaseline(float* out, std::size_t count, GrainWindowCarry& run, double scale) noexcept
{
    RotateGrainLevels(out, count, run, scale);
}

void FillRotatedGrainEnvelope(float* out, std::size_t n, double phase, double speed, double length,
                              const GrainWindowShape& shape, GrainWindowCarry& run) noexcept;

const bool kGrainLevelsWithAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);

/** The levels of `count` samples on from where the carry's rotation stands, on its side of the peak; leaves
    the carry at phase `end`, that many samples on. */
inline void GoOnRotating(float* out, std::size_t count, double end, GrainWindowCarry& run, double scale) noexcept
{
    if (kGrainLevelsWithAvx)
        RotateGrainLevelsAvx(out, count, run, scale);
    else
        RotateGrainLevelsBaseline(out, count, run, scale);
    if (run.rising)
        run.risingLeft -= count;
    run.phase = end;
}

/** A side's rotation from v and its step: the cosine and sine of pi x v and of pi x the step. */
void StartGrainRotation(GrainWindowCarry& run, double v, double dv) noexcept
{
    constexpr double kPi = 3.14159265358979323846;
    run.v = v;
    run.dv = dv;
    run.c = std::cos(kPi * v);
    run.s = std::sin(kPi * v);
    run.cd = std::cos(kPi * dv);
    run.sd = std::sin(kPi * dv);
    // The rotations by 0 to 8 steps from the one-step rotation by squarings and products: a few waits
    // instead of seven in a row.
    const double rc1 = run.cd, rs1 = run.sd;
    const double rc2 = rc1 * rc1 - rs1 * rs1, rs2 = 2.0 * rs1 * rc1;
    const double rc3 = rc2 * rc1 - rs2 * rs1, rs3 = rs2 * rc1 + rc2 * rs1;
    const double rc4 = rc2 * rc2 - rs2 * rs2, rs4 = 2.0 * rs2 * rc2;
    const double first[4] = {1.0, rc1, rc2, rc3};
    const double firstSin[4] = {0.0, rs1, rs2, rs3};
    for (int k = 0; k < 4; ++k)
    {
        run.stepCos[k] = first[k];
        run.stepSin[k] = firstSin[k];
        run.stepCos[k + 4] = first[k] * rc4 - firstSin[k] * rs4;
        run.stepSin[k + 4] = firstSin[k] * rc4 + first[k] * rs4;
    }
    run.eightCos = rc4 * rc4 - rs4 * rs4;
    run.eightSin = 2.0 * rs4 * rc4;
}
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
    if (carry != nullptr && n > 0 && carry->valid && phase > 0.0 && carry->phase == phase &&
        (!carry->rising || carry->risingLeft >= n))
    {
        // Most calls: a grain's next block on the side of the peak its last one ended on, the loop below's
        // first pass alone, without its tests.
        GoOnRotating(out, n, phase + static_cast<double>(n) * speed, *carry, shape.scale);
        return;
    }
    if (carry == nullptr)
    {
        GrainWindowCarry local;
        FillRotatedGrainEnvelope(out, n, phase, speed, length, shape, local);
    }
    else
        FillRotatedGrainEnvelope(out, n, phase, speed, length, shape, *carry);
}

namespace
{
void FillRotatedGrainEnvelope(float* out, std::size_t n, double phase, double speed, double length,
                              const GrainWindowShape& shape, GrainWindowCarry& run) noexcept
{
    const double s = shape.offset;
    const double peak = shape.peak;
    const double u = shape.u;
    std::size_t i = 0;
    while (i < n)
    {
        const double at = phase + static_cast<double>(i) * speed;
        if (!(at > 0.0))
        {
            out[i++] = 0.0f;
            continue;
        }
        std::size_t count = n - i;
        // A carry that stands here goes on: on the rising side until its samples there are spent, then the
        // falling side starts afresh.
        const bool carried = run.valid && run.phase == at && (!run.rising || run.risingLeft > 0);
        if (carried)
        {
            if (run.rising)
                count = std::min(count, run.risingLeft);
        }
        else
        {
            const double y = at / length;
            const bool rising = y <= peak;
            std::size_t left = 0;
            if (rising)
            {
                left = static_cast<std::size_t>(std::max(0.0, std::floor((peak * length - at) / speed))) + 1;
                count = std::min(count, left);
            }
            // v = t x u moves by a fixed step per sample on each side of the peak.
            StartGrainRotation(run, (rising ? y / peak : (1.0 - y) / (0.5 - s)) * u,
                               (rising ? speed / (length * peak) : -speed / (length * (0.5 - s))) * u);
            run.rising = rising;
            run.risingLeft = left;
        }
        GoOnRotating(out + i, count, phase + static_cast<double>(i + count) * speed, run, shape.scale);
        i += count;
        run.valid = true;
    }
}
} // namespace
} // namespace vyr
