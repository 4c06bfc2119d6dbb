/*
 * Runs the crossover's recursive filters over a buffer in place, carrying their state from one
 * call to the next. Each Process works on local copies of the state and stores them back at the
 * end, replacing them with zeros if they are no longer finite. Coefficients can change between
 * calls without touching the state, so the signal carries on through the change.
 */
#include "Vyr/DSP/CrossoverSections.h"

#include <cmath>

namespace vyr
{
void CrossoverSection::Clear() noexcept
{
    *this = CrossoverSection{};
}

void CrossoverSection::Reset() noexcept
{
    s1a = s2a = s1b = s2b = 0.0;
}

void CrossoverSection::SetCoefficients(const BiquadDesign& first, const BiquadDesign& second) noexcept
{
    // With b0 divided out, each section's first coefficient is 1 and Process needs no
    // multiplication for it. Both b0 and a0 must be non-zero.
    b1a = first.b1 / first.b0;
    b2a = first.b2 / first.b0;
    a1a = first.a1 / first.a0;
    a2a = first.a2 / first.a0;
    b1b = second.b1 / second.b0;
    b2b = second.b2 / second.b0;
    a1b = second.a1 / second.a0;
    a2b = second.a2 / second.a0;
    const float firstGain = static_cast<float>(first.b0 / first.a0);
    gain = static_cast<float>(second.b0 / second.a0 * static_cast<double>(firstGain));
}

void CrossoverSection::Process(float* buffer, std::int32_t n) noexcept
{
    double z1a = s1a, z2a = s2a, z1b = s1b, z2b = s2b;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const double x = buffer[i];
        // The rounded u, not the double sum, drives both the feedback and the second section. z1a
        // has to be updated before z2a because it reads the old z2a.
        const double u = static_cast<float>(x + z1a);
        z1a = b1a * x + z2a - a1a * u;
        z2a = b2a * x - a2a * u;
        const double v = static_cast<float>(z1b + u);
        z1b = b1b * u + z2b - a1b * v;
        z2b = b2b * u - a2b * v;
        buffer[i] = static_cast<float>(v);
    }
    // A non-finite input must not stay in the recursion.
    if (!std::isfinite(z1a + z2a + z1b + z2b))
        z1a = z2a = z1b = z2b = 0.0;
    s1a = z1a;
    s2a = z2a;
    s1b = z1b;
    s2b = z2b;
    // The gain stays outside the recursion, so the stored state does not depend on it.
    for (std::int32_t i = 0; i < n; ++i)
        buffer[i] *= gain;
}

void FourthOrderSection::Clear() noexcept
{
    *this = FourthOrderSection{};
}

void FourthOrderSection::Reset() noexcept
{
    s0 = s1 = s2 = s3 = 0.0;
}

void FourthOrderSection::SetCoefficients(const Record& record) noexcept
{
    const double k = 1.0 / record.a[0];
    const double next[9] = {record.b[0] * k, record.b[1] * k, record.b[2] * k,
                            record.b[3] * k, record.b[4] * k, record.a[1] * k,
                            record.a[2] * k, record.a[3] * k, record.a[4] * k};
    // An a0 of 0 makes k infinite, and every product with it is infinite or NaN, so this test
    // covers that case too.
    for (double value : next)
        if (!std::isfinite(value))
        {
            // With finite input, the kept state still plays out as s0, s1, s2, s3 over the next
            // four samples before the output is 0.
            b0 = b1 = b2 = b3 = b4 = a1 = a2 = a3 = a4 = 0.0;
            return;
        }
    b0 = next[0];
    b1 = next[1];
    b2 = next[2];
    b3 = next[3];
    b4 = next[4];
    a1 = next[5];
    a2 = next[6];
    a3 = next[7];
    a4 = next[8];
}

void FourthOrderSection::Process(float* buffer, std::int32_t n) noexcept
{
    double z0 = s0, z1 = s1, z2 = s2, z3 = s3;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const double x = buffer[i];
        const double y = b0 * x + z0;
        buffer[i] = static_cast<float>(y);
        // The feedback uses the unrounded y. Each state reads its successor's old value, so the
        // updates must run from z0 to z3.
        z0 = b1 * x + z1 - a1 * y;
        z1 = b2 * x + z2 - a2 * y;
        z2 = b3 * x + z3 - a3 * y;
        z3 = b4 * x - a4 * y;
    }
    if (!std::isfinite(z0 + z1 + z2 + z3))
        z0 = z1 = z2 = z3 = 0.0;
    s0 = z0;
    s1 = z1;
    s2 = z2;
    s3 = z3;
}
} // namespace vyr
