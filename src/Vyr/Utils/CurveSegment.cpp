/*
 * Moves a ramp forward block by block with a recurrence worked out once. Prepare turns the owner's
 * fields into per-sample and per-step coefficients and has to run before Render or Advance, which
 * then change only the position, the samples left and, at the end, the done flag and the
 * recurrence. Both finish by counting the samples off, so a ramp can be drawn in some blocks and
 * moved silently in others. The power cache only saves repeated pow calls and does not change the
 * values.
 */
#include "Vyr/Utils/CurveSegment.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"

#include <bit>
#include <cmath>

namespace vyr
{
namespace
{
// Keeps (1 - k) / k finite and above 0: at 0.0001 it is 9999, so the factor over a whole ramp
// stays near 1e8.
constexpr double kMinCurvature = 0.0001;
constexpr double kMaxCurvature = 0.9999;

// Adds a remainder test instead of using (n + d - 1) / d, whose sum could wrap. d must not be 0.
// CeilDiv(10, 4) is 2 + 1 = 3.
std::uint32_t CeilDiv(std::uint32_t n, std::uint32_t d) noexcept
{
    return n / d + (n % d != 0 ? 1u : 0u);
}

void WriteLine(float* out, std::uint32_t count, double from, double slope) noexcept
{
    VecRamp(out, count, static_cast<float>(from), static_cast<float>(slope));
}

void WriteConstant(float* out, std::uint32_t count, double value) noexcept
{
    VecFill(count, out, static_cast<float>(value));
}
} // namespace

double CurvePowerCache::ComputePower(double factor, std::uint32_t r) noexcept
{
    if (r >= kRuns)
        return std::pow(factor, static_cast<double>(r));
    const auto bits = std::bit_cast<std::uint64_t>(factor);
    Entry& entry = EntryFor(bits);
    if (entry.factorBits != bits)
    {
        entry.factorBits = bits;
        // The slot changes factor here, so the old factor's powers must no longer count as known.
        entry.known = 0;
    }
    const std::uint32_t bit = 1u << r;
    if ((entry.known & bit) == 0)
    {
        entry.powers[r] = std::pow(factor, static_cast<double>(r));
        entry.known |= bit;
    }
    return entry.powers[r];
}

void CurveSegment::Prepare() noexcept
{
    if (step == 0)
        step = 1;
    // Written so that a NaN curvature becomes a straight line.
    if (!(curvature >= kMinCurvature))
        curvature = std::isnan(curvature) ? 0.5 : kMinCurvature;
    else if (curvature > kMaxCurvature)
        curvature = kMaxCurvature;

    increment = 0.0;
    factor = 1.0;
    stepFactor = 1.0;
    stepIncrement = 0.0;
    done = (start == end);
    if (done)
        return;

    if (length == 0)
    {
        // Nothing to ramp over: the value jumps.
        current = end;
        done = true;
        return;
    }

    const double span = static_cast<double>(length);
    if (curvature != 0.5)
    {
        const double k = curvature;
        const double f = std::pow((1.0 - k) / k, 2.0 / span);
        const double fLength = std::pow(f, span);
        // Over very long spans a curvature near 0.5 rounds to a factor of 1: the ramp is straight then.
        if (f != 1.0 && fLength != 1.0 && std::isfinite(f) && std::isfinite(fLength))
        {
            factor = f;
            stepFactor = std::pow(f, static_cast<double>(step));
            // Solves v(length) = end for the addend. Start 0, end 1, length 2 and curvature 0.2
            // give f = 4, fLength = 16 and increment = 3 / 15 = 0.2, so the samples run 0, 0.2, 1.
            increment = (end - start * fLength) * (f - 1.0) / (fLength - 1.0);
            // One step's addends summed as a geometric series: step 2 in that example gives 15 x
            // 0.2 / 3 = 1.
            stepIncrement = (1.0 - stepFactor) * increment / (1.0 - f);
            return;
        }
    }
    increment = (end - start) / span;
    stepIncrement = increment * static_cast<double>(step);
}

void CurveSegment::AdvanceExponentialBy(std::uint32_t r, CurvePowerCache* powers) noexcept
{
    const double fr = powers != nullptr ? powers->Power(factor, r) : std::pow(factor, static_cast<double>(r));
    // Divides by 1 - factor, so the callers rule out straight ramps first.
    current = current * fr + increment * (1.0 - fr) / (1.0 - factor);
}

// Inlined into the two Render overloads, for the same reason.
__attribute__((always_inline)) inline bool CurveSegment::RenderWith(float* out, std::uint32_t n,
                                                                    CurvePowerCache* powers) noexcept
{
    const std::uint32_t s = StepLength();
    const std::uint32_t points = CeilDiv(n, s);

    if (done)
    {
        WriteConstant(out, points, end);
        current = end;
    }
    else if (remaining >= n)
    {
        if (IsStraight())
        {
            WriteLine(out, points, current, static_cast<double>(s) * increment);
            // Moves by n samples, not whole steps, so the next call starts at the right sample
            // even when n is no multiple of step.
            current += static_cast<double>(n) * increment;
        }
        else
        {
            AdvanceExponential(n, out, powers);
            if (std::fabs(end - current) < kFinishTolerance)
                Finish();
        }
    }
    else
    {
        // The end falls inside this call: the ramp's own points up to it, then the end held.
        const std::uint32_t ramped = CeilDiv(remaining, s);
        if (IsStraight())
            WriteLine(out, ramped, current, static_cast<double>(s) * increment);
        else
            AdvanceExponential(remaining, out, powers);
        // Must follow the drawing, because it overwrites the position and recurrence the points
        // come from.
        Finish();
        WriteConstant(out + ramped, points - ramped, end);
    }
    // Done ramps are counted too: a segment whose start equals its end still lasts its full
    // length.
    return Consume(n);
}

bool CurveSegment::Render(float* out, std::uint32_t n) noexcept
{
    return RenderWith(out, n, nullptr);
}

bool CurveSegment::Render(float* out, std::uint32_t n, CurvePowerCache& powers) noexcept
{
    return RenderWith(out, n, &powers);
}

bool CurveSegment::Advance(std::uint32_t n) noexcept
{
    if (done)
        current = end;
    else if (remaining < n)
        Finish();
    else if (IsStraight())
        current += static_cast<double>(n) * increment;
    else if (n > 0)
    {
        // Runs the same stepped recurrence without output, so current rounds as it does in Render.
        AdvanceExponential(n, nullptr, nullptr);
        if (std::fabs(end - current) < kFinishTolerance)
            Finish();
    }
    return Consume(n);
}

} // namespace vyr
