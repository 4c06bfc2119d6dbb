#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace vyr
{
/** std::pow(factor, r) for the short runs r of exponential ramps (below kRuns samples), each computed once
    per factor: the voices of one envelope share their segments' factors, and every render that stops
    between two control points needs one or two such powers. A few factors are kept, each with the powers
    asked for so far; a new factor takes the place of the one it hashes to.

    One thread (the one rendering the ramps that use it); no allocation. */
class CurvePowerCache
{
  public:
    static constexpr std::uint32_t kRuns = 32;

    /** std::pow(factor, r), exactly; r below kRuns is looked up after its first time. A power already known
        takes no call. */
    double Power(double factor, std::uint32_t r) noexcept
    {
        if (r < kRuns)
        {
            const Entry& entry = EntryFor(std::bit_cast<std::uint64_t>(factor));
            if (entry.factorBits == std::bit_cast<std::uint64_t>(factor) && (entry.known & (1u << r)) != 0)
                return entry.powers[r];
        }
        return ComputePower(factor, r);
    }

  private:
    struct Entry
    {
        std::uint64_t factorBits = 0;
        /** Bit r: powers[r] holds factor^r. 0 while the entry is unused. */
        std::uint32_t known = 0;
        std::array<double, kRuns> powers{};
    };
    static constexpr std::uint32_t kEntries = 4;

    /** The entry a factor hashes to: neighbouring factors differ in their low mantissa bits, which the
        multiply spreads to the top. */
    Entry& EntryFor(std::uint64_t bits) noexcept
    {
        static_assert(kEntries == 4, "the index takes the hash's top two bits");
        return entries[(bits * 0x9E3779B97F4A7C15ull) >> 62];
    }
    /** Power for a power not yet known (kept when r is below kRuns). */
    double ComputePower(double factor, std::uint32_t r) noexcept;

    std::array<Entry, kEntries> entries{};
};

/** A ramp from start to end over length samples, straight or exponential, drawn at control rate: one point
    per step samples. Envelopes, portamento and key-click shaping use it.

    The owner fills start, end, current (= start), curvature, length, step and remaining (= length), then
    calls Prepare; the rest is derived. The exponential shape follows v(i+1) = v(i) x factor + increment,
    with v(0) = start and v(length) = end; the last sample-to-sample change is about
    ((1 - curvature) / curvature)^2 times the first. A straight ramp has factor 1.

    Audio thread (or any thread that owns the segment); no allocation. */
struct CurveSegment
{
    double start = 0.0;
    double end = 0.0;
    double current = 0.0;
    /** Shape in (0, 1): 0.5 straight; below, slow start and fast finish; above, fast start and slow finish.
        Prepare keeps it within 0.0001 to 0.9999. */
    double curvature = 0.5;
    /** Samples from start to end. 0 jumps straight to end. */
    std::uint32_t length = 0;
    /** Samples per rendered point (the owner's control-rate interval). Prepare makes 0 into 1. */
    std::uint32_t step = 1;

    /** Straight: change per sample. Exponential: the addend of the per-sample recurrence. */
    double increment = 0.0;
    /** Exponential: the multiplier of the per-sample recurrence; 1 for a straight ramp. */
    double factor = 1.0;
    /** factor^step. */
    double stepFactor = 1.0;
    /** The addend that advances the recurrence by one whole step. */
    double stepIncrement = 0.0;
    /** Samples still to go; never below 0. */
    std::uint32_t remaining = 0;
    /** The ramp has reached end and holds it. */
    bool done = false;

    /** Derives the recurrence from the owner's fields. A segment whose start equals its end, or whose length
        is 0, is done at once. */
    void Prepare() noexcept;

    /** Writes one point per started step of n samples (ceil(n / step) floats), the value at the start of
        each step; points past the end read end. Returns true once the segment has run its whole length,
        also when n overshoots it and on every later call. */
    bool Render(float* out, std::uint32_t n) noexcept;
    /** Render, taking the powers of a part shorter than a step from the cache (same values). */
    bool Render(float* out, std::uint32_t n, CurvePowerCache& powers) noexcept;
    /** The same, inline: an envelope's step going on through a small block, which a voice renders every
        block. */
    bool RenderRunningOn(float* out, std::uint32_t n, CurvePowerCache& powers) noexcept
    {
        if (done || remaining < n || IsStraight())
            return Render(out, n, powers);
        AdvanceExponential(n, out, &powers);
        if (std::fabs(end - current) < kFinishTolerance)
            Finish();
        return Consume(n);
    }

    /** Whether RenderRunningOn over `steps` whole steps would only run the exponential recurrence: not done,
        not straight, and the ramp lasting past them. */
    bool RunsOnByWholeSteps(std::uint32_t steps) const noexcept
    {
        return !done && !IsStraight() && remaining > steps * StepLength();
    }
    /** RenderRunningOn over those steps (RunsOnByWholeSteps said yes), `samples` the steps' span (steps x
        step): the same points and the same ramp after, with the recurrence kept in registers. A reader moving
        a voice's envelope on by itself takes it every block, where the general checks and counts cost about
        what the few steps do: inlined there. `lastPoint` is the last point written (out[steps - 1], steps
        from 1), kept from the register for a caller that reads it right after. Returns whether the ramp took
        its end (it is done then). */
    [[gnu::always_inline]] bool RunOnBySteps(float* out, std::uint32_t steps, std::uint32_t samples,
                                             float& lastPoint) noexcept
    {
        double value = current;
        for (std::uint32_t k = 0; k < steps; ++k)
        {
            lastPoint = static_cast<float>(value);
            out[k] = lastPoint;
            value = value * stepFactor + stepIncrement;
        }
        current = value;
        remaining -= samples;
        if (!(std::fabs(end - value) < kFinishTolerance)) [[likely]]
            return false;
        Finish();
        return true;
    }

    /** Moves the ramp by n samples exactly as Render would, without writing points. Returns what Render
        would. */
    bool Advance(std::uint32_t n) noexcept;

    /** An exponential ramp this close to its end is taken to be there: the recurrence only approaches it.
        (A reader moving a copy of the ramp on finishes it by the same.) */
    static constexpr double kFinishTolerance = 1e-6;

  private:

    bool IsStraight() const noexcept { return factor == 1.0; }
    std::uint32_t StepLength() const noexcept { return step != 0 ? step : 1; }
    /** Exact recurrence over r samples in closed form, for the part of a call shorter than a step. */
    void AdvanceExponentialBy(std::uint32_t r, CurvePowerCache* powers) noexcept;
    /** Stepped exponential update over n samples, writing the points when out is not null: one at the start
        of each started step, whole steps by the step's recurrence, then the closed form over a part step.
        Inline, and by subtraction rather than a division: an envelope renders a ramp per voice and block,
        and the calls cost about what the few steps of a block do. */
    void AdvanceExponential(std::uint32_t n, float* out, CurvePowerCache* powers) noexcept
    {
        const std::uint32_t s = StepLength();
        std::uint32_t k = 0;
        for (; n - k >= s; k += s)
        {
            if (out != nullptr)
                *out++ = static_cast<float>(current);
            current = current * stepFactor + stepIncrement;
        }
        if (k < n)
        {
            if (out != nullptr)
                *out = static_cast<float>(current);
            AdvanceExponentialBy(n - k, powers);
        }
    }
    bool RenderWith(float* out, std::uint32_t n, CurvePowerCache* powers) noexcept;
    /** The ramp at its end, holding it. Inline: a call in the run-on's rare ending made its callers keep
        their pointers in memory across it on every block. */
    void Finish() noexcept
    {
        current = end;
        done = true;
        if (!IsStraight())
        {
            increment = 0.0;
            factor = 1.0;
        }
    }
    /** Counts n samples off remaining; true when none are left. */
    bool Consume(std::uint32_t n) noexcept
    {
        remaining = remaining > n ? remaining - n : 0;
        if (remaining == 0 && !done)
            Finish(); // the whole length has passed, so the ramp is at its end whatever rounding left
        return remaining == 0;
    }
};

} // namespace vyr
