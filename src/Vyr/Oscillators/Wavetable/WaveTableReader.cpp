/*
 * Renders a wavetable oscillator block by block: it accumulates a phase in cycles, optionally
 * warps it, and reads the table at the result with linear interpolation. SetIncrement and
 * SetWavePosition turn pitch and position into a stored level, frame and fade fractions, using the
 * table and fade switches in force at the call, so they must run again after those change. The
 * Render variants all go through RenderBlock and differ in which settings come as per-sample
 * arrays. Scratch memory comes from the caller's pool and is handed back before RenderBlock
 * returns.
 */
#include "Vyr/Oscillators/Wavetable/WaveTableReader.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorElementwise.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Utils/MemoryPool.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** Levels past any table: reads there are silent, and the int conversion stays defined. */
constexpr float kLevelCeiling = 64.0f;

// Floor rather than truncation, so -0.25 gives 0.75. A tiny negative value can round to exactly 1,
// which the table reads accept.
float Frac(float v) noexcept
{
    return v - std::floor(v);
}

/** A value for the kernels: NaN and anything below 0 become 0, anything above 1 becomes 1. */
float Unit(float v) noexcept
{
    // NaN fails the comparison and so takes the 0 branch.
    return v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
}

// Three straight pieces that meet at 0.25 and 0.75, with h the width of each outer piece. For g =
// 0.25, h is 0.125: x = 0.0625 gives 0.125 and x = 0.125 gives 0.25. g = 0.5 makes every slope 1,
// the identity; at g = 1 the middle piece has no width and the result jumps from 0.25 to 0.75 at x
// = 0.5.
float Bend(float x, float g) noexcept
{
    const float h = 0.5f * g;
    if (x < h)
        return x / (2.0f * g);
    if (x < 1.0f - h)
        return 0.5f + (x - 0.5f) / (2.0f - 2.0f * g);
    return 0.75f + (x - (1.0f - h)) / (2.0f * g);
}

// Expects x in [0, 1] and keeps both ends in place. p = 1 is the identity; p = 2 lifts 0.5 to the
// square root of 0.75, about 0.866.
float PowerCurve(float x, float p) noexcept
{
    return std::pow(1.0f - std::pow(1.0f - x, p), 1.0f / p);
}

// A count of 5 takes 8 floats. Null when the pool has no room; the memory goes back when
// RenderBlock resets the pool position.
float* TakeFloats(MemoryPool& pool, std::uint32_t count) noexcept
{
    // Whole groups of four, as the vector loops read them.
    return static_cast<float*>(
        pool.Allocate(((static_cast<std::size_t>(count) + 3u) & ~std::size_t{3}) * sizeof(float)));
}
} // namespace

float DistortPhase(std::int32_t mode, float x, float amount) noexcept
{
    const float a = Unit(amount);
    switch (static_cast<PhaseDistortionMode>(mode))
    {
    case PhaseDistortionMode::Pwm:
        // The first a of the cycle covers the table's first half, the rest its second. With a =
        // 0.25, x = 0.125 reads 0.25 and x = 0.25 reads 0.5.
        return x < a ? x / (2.0f * a) : (x + 1.0f - 2.0f * a) / (2.0f - 2.0f * a);
    case PhaseDistortionMode::Pwm2Plus:
        return PowerCurve(x, std::exp2(2.0f * a));
    case PhaseDistortionMode::Pwm2:
    {
        // The exponent runs from 1/4 to 4 and is 1 at a = 0.5. Below 1 the formula is the exact
        // inverse of PowerCurve with exponent 1/p, so a = 0.25 undoes what a = 0.75 does.
        const float p = std::exp2(4.0f * a - 2.0f);
        if (p >= 1.0f)
            return PowerCurve(x, p);
        return 1.0f - std::pow(1.0f - std::pow(x, 1.0f / p), p);
    }
    case PhaseDistortionMode::BendPlus:
        return Bend(x, 0.5f + 0.5f * a);
    case PhaseDistortionMode::BendMinus:
        return Bend(x, 0.5f - 0.5f * a);
    case PhaseDistortionMode::BendPlusMinus:
        return Bend(x, a);
    case PhaseDistortionMode::Formant:
        // Between 1 and 8 passes through the table per cycle. A fractional number, such as 4.5 at
        // a = 0.5, breaks off at the cycle's end; the window in RenderBlock fades that jump out.
        return Frac((1.0f + 7.0f * a) * x);
    case PhaseDistortionMode::SymForm:
        // The absolute value falls from 1 to 0 and rises back, so the second half mirrors the
        // first. This folding remains at amount 0, hence no identity setting for this mode.
        return Frac(std::abs(2.0f * x - 1.0f) * (1.0f + 7.0f * a));
    case PhaseDistortionMode::Fuzzy:
    {
        // The floor on d keeps the division defined at amount 0. The result is x plus its offset
        // inside a step of width d: with d = 0.25, x = 0.6 lies 0.1 into its step and gives 0.7.
        const float d = std::max(a, 0.001f);
        return Frac(2.0f * x - std::floor(x / d) * d);
    }
    case PhaseDistortionMode::ResoForm:
    {
        // Both halves meet at e in the middle, and the second ends at 1 whatever e is, so the
        // cycle closes. At a = 0.5, e is 2.5: the phase climbs to 2.5, then runs backwards to 1.
        const float e = 0.5f + 4.0f * a;
        return x < 0.5f ? Frac(2.0f * e * x) : Frac(e + (x - 0.5f) * (2.0f - 2.0f * e));
    }
    }
    return x;
}

// Lets RenderBlock skip the distortion loop. The raw amount is compared exactly, so one that only
// clamps to the neutral value, such as -0.2 for Formant, still runs the loop.
bool IsIdentityDistortion(std::int32_t mode, float amount) noexcept
{
    switch (static_cast<PhaseDistortionMode>(mode))
    {
    case PhaseDistortionMode::Pwm:
    case PhaseDistortionMode::Pwm2:
    case PhaseDistortionMode::BendPlusMinus:
        return amount == 0.5f;
    case PhaseDistortionMode::Pwm2Plus:
    case PhaseDistortionMode::BendPlus:
    case PhaseDistortionMode::BendMinus:
    case PhaseDistortionMode::Formant:
    case PhaseDistortionMode::ResoForm:
        return amount == 0.0f;
    case PhaseDistortionMode::SymForm:
    case PhaseDistortionMode::Fuzzy:
        return false;
    }
    // An unknown mode maps nothing.
    return true;
}

void WaveTableReader::SetIncrement(float cyclesPerSample) noexcept
{
    increment = cyclesPerSample;
    const double inverse = mipMap != nullptr ? mipMap->GetInverseCycleLength() : 0.0;
    // An empty or absent table has no cycle length to divide by.
    if (inverse <= 0.0)
    {
        level = 0;
        return;
    }
    // Octaves above the pitch at which level 0 just fits: with N = 2048 and 1/512 cycle per
    // sample, the product is 4 and the octave 2. Level 2 keeps harmonics below 256, and the 256th
    // would fall at half the sample rate. An increment of 0 gives minus infinity, which both
    // branches below turn into level 0.
    const float octave = std::log2(std::abs(increment) * static_cast<float>(1.0 / inverse));
    const float tolerance = Unit(aliasingTolerance);
    if (!fadeLevels)
    {
        // Rounding up picks the first level whose harmonics all fit. Full tolerance allows half an
        // octave of excess: at octave 0.38, tolerance 0 chooses level 1 and tolerance 1 chooses
        // level 0.
        const float choice = std::ceil(octave - 0.5f * tolerance);
        level = choice > 0.0f ? static_cast<std::int32_t>(std::min(choice, kLevelCeiling)) : 0;
        levelFraction = 0.0f;
        return;
    }
    // Starting one octave higher keeps both faded levels within the band at tolerance 0: octave
    // 1.6 gives 2.6, so level 2 fades 0.6 of the way to level 3.
    const float g = octave + 1.0f - 0.5f * tolerance;
    if (g >= 0.0f)
    {
        const float whole = std::floor(std::min(g, kLevelCeiling));
        level = static_cast<std::int32_t>(whole);
        levelFraction = std::min(g, kLevelCeiling) - whole;
    }
    else
    {
        level = 0;
        levelFraction = 0.0f;
    }
}

void WaveTableReader::SetWavePosition(float position) noexcept
{
    // Without frames the earlier choice stays, so the position has to be set again once a table is
    // there.
    if (mipMap == nullptr || mipMap->GetNumFrames() == 0)
        return;
    const auto frames = static_cast<std::int32_t>(mipMap->GetNumFrames());
    const float p = Unit(position);
    if (fadeFrames)
    {
        // Frames sit at evenly spaced points including both ends: with 4 frames, 0.5 gives 1.5,
        // halfway between frames 1 and 2.
        const float v = p * static_cast<float>(frames - 1);
        frame = std::min(static_cast<std::int32_t>(v), frames - 1);
        frameFraction = v - static_cast<float>(frame);
    }
    else
    {
        // Here each frame owns an equal share of the range: with 4 frames, 0.5 selects frame 2.
        // Position 1 gives 4, which the minimum brings back to frame 3; the fraction is not used
        // for reading while fadeFrames is off.
        const float v = p * static_cast<float>(frames);
        frame = std::min(static_cast<std::int32_t>(v), frames - 1);
        frameFraction = v - static_cast<float>(frame);
    }
}

void WaveTableReader::MakePhases(float* phases, std::uint32_t count, const float* phaseModulation) noexcept
{
    // Positions are computed as phase + i * step in double precision instead of by repeated
    // addition, so rounding errors do not build up over the block.
    const auto step = static_cast<double>(increment);
    const double next = phase + static_cast<double>(count) * step;
    // While every position is at or above 0 and fits an int, truncation is the floor, two lanes at a time.
    std::uint32_t i = 0;
    if (step >= 0.0 && phase >= 0.0 && next < 2147483647.0)
    {
        const __m128d start = _mm_set1_pd(phase);
        const __m128d stride = _mm_set1_pd(step);
        for (; i + 4 <= count; i += 4)
        {
            const __m128d x0 = _mm_add_pd(start, _mm_mul_pd(_mm_set_pd(i + 1.0, i), stride));
            const __m128d x1 = _mm_add_pd(start, _mm_mul_pd(_mm_set_pd(i + 3.0, i + 2.0), stride));
            // Subtracting the truncated integer leaves the fraction: 2.75 becomes 0.75.
            const __m128d f0 = _mm_sub_pd(x0, _mm_cvtepi32_pd(_mm_cvttpd_epi32(x0)));
            const __m128d f1 = _mm_sub_pd(x1, _mm_cvtepi32_pd(_mm_cvttpd_epi32(x1)));
            _mm_storeu_ps(phases + i, _mm_movelh_ps(_mm_cvtpd_ps(f0), _mm_cvtpd_ps(f1)));
        }
    }
    // Takes the last one to three samples, or the whole block when the range test fails. The floor
    // also handles a negative increment: -0.25 becomes 0.75.
    for (; i < count; ++i)
    {
        const double x = phase + static_cast<double>(i) * step;
        phases[i] = static_cast<float>(x - std::floor(x));
    }
    // Modulation is in cycles and may push phases out of the unit range, so the wrap has to follow
    // it. It is not carried into the stored phase.
    if (phaseModulation != nullptr)
        VecAddInPlace(count, phaseModulation, phases);
    VecWrapUnit(phases, phases, count);
    phase = next - std::floor(next);
}

void WaveTableReader::ReadLevel(float* out, const float* phases, std::uint32_t count, std::int32_t levelIndex,
                                std::int32_t frameIndex) const noexcept
{
    const MipMap& table = *mipMap;
    // SetIncrement may choose a level beyond the table's last one; such a read gives silence.
    if (levelIndex >= static_cast<std::int32_t>(table.GetNumLevels()) ||
        frameIndex >= static_cast<std::int32_t>(table.GetNumFrames()))
    {
        VecZero(count, out);
        return;
    }
    const MipMap::Level& level =
        table.GetLevel(static_cast<std::uint32_t>(levelIndex), static_cast<std::uint32_t>(frameIndex));
    const float* values = level.data();
    // Relies on AddGuardSamples having run, since n is the cycle length without the guards.
    const std::size_t n = level.size() - MipMap::kGuardSamples;
    const auto scale = static_cast<float>(n);
    for (std::uint32_t k = 0; k < count; ++k)
    {
        const float position = Unit(phases[k]) * scale;
        // The guard in front shifts cycle sample i to index i + 1. Phase 1 gives i = n and reads
        // indices n + 1 and n + 2, both guards holding the start of the cycle, so no wrap is
        // needed.
        const std::size_t i = std::min(static_cast<std::size_t>(position), n);
        const float f = position - static_cast<float>(i);
        out[k] = values[i + 1] + f * (values[i + 2] - values[i + 1]);
    }
}

void WaveTableReader::ReadConstantPosition(float* out, const float* phases, std::uint32_t count,
                                           float* scratch) const noexcept
{
    const auto levels = static_cast<std::int32_t>(mipMap->GetNumLevels());
    const auto frames = static_cast<std::int32_t>(mipMap->GetNumFrames());
    // At the last level or frame the neighbour is that same one, so the fade changes nothing
    // there.
    const std::int32_t upperLevel = std::min(level + 1, levels - 1);
    const std::int32_t nextFrame = std::min(frame + 1, frames - 1);
    const float lambda = fadeLevels ? levelFraction : 0.0f;
    const float phi = fadeFrames ? frameFraction : 0.0f;

    ReadLevel(out, phases, count, level, frame);
    if (lambda == 0.0f && phi == 0.0f)
        return;
    VecScaleInPlace(count, out, (1.0f - phi) * (1.0f - lambda));
    if (lambda != 0.0f)
    {
        ReadLevel(scratch, phases, count, upperLevel, frame);
        VecAddScaled(out, scratch, count, (1.0f - phi) * lambda);
    }
    if (phi != 0.0f)
    {
        ReadLevel(scratch, phases, count, level, nextFrame);
        VecAddScaled(out, scratch, count, phi * (1.0f - lambda));
        if (lambda != 0.0f)
        {
            ReadLevel(scratch, phases, count, upperLevel, nextFrame);
            VecAddScaled(out, scratch, count, phi * lambda);
        }
    }
}

namespace
{
/** One level of one frame as the per-sample read needs it; no values past the table. */
struct LevelView
{
    // Points into the table, which must outlive the view; null stands for a level or frame past
    // the end and reads as 0.
    const float* values = nullptr;
    std::size_t n = 0;

    /** At a phase already clamped to [0, 1]. */
    float Read(float unitPhase) const noexcept
    {
        if (values == nullptr)
            return 0.0f;
        const float position = unitPhase * static_cast<float>(n);
        const std::size_t i = std::min(static_cast<std::size_t>(position), n);
        const float f = position - static_cast<float>(i);
        return values[i + 1] + f * (values[i + 2] - values[i + 1]);
    }
};

LevelView ViewOf(const MipMap& table, std::int32_t levelIndex, std::int32_t frameIndex) noexcept
{
    if (levelIndex >= static_cast<std::int32_t>(table.GetNumLevels()) ||
        frameIndex >= static_cast<std::int32_t>(table.GetNumFrames()))
        return {};
    const MipMap::Level& values =
        table.GetLevel(static_cast<std::uint32_t>(levelIndex), static_cast<std::uint32_t>(frameIndex));
    return {values.data(), values.size() - MipMap::kGuardSamples};
}

/** The per-sample read with the fade choices fixed for the block, so the loop carries no test of them. The
    frames of neighbouring samples are mostly the same: their levels are looked up when they change. */
template <bool kFadeLevels, bool kFadeFrames>
void ReadPositions(const MipMap& table, std::int32_t level, float lambda, float* out, const float* phases,
                   std::uint32_t count, const float* positions, float positionOffset) noexcept
{
    const auto levels = static_cast<std::int32_t>(table.GetNumLevels());
    const auto frames = static_cast<std::int32_t>(table.GetNumFrames());
    const std::int32_t upperLevel = std::min(level + 1, levels - 1);
    // No frame has this number, so the first sample always looks its levels up.
    std::int32_t viewed = -1;
    LevelView low[2];
    LevelView high[2];
    const auto view = [&](std::int32_t f)
    {
        if (f == viewed)
            return;
        viewed = f;
        const std::int32_t next = std::min(f + 1, frames - 1);
        low[0] = ViewOf(table, level, f);
        low[1] = ViewOf(table, level, next);
        if (kFadeLevels)
        {
            high[0] = ViewOf(table, upperLevel, f);
            high[1] = ViewOf(table, upperLevel, next);
        }
    };
    // Index 0 is the current frame and 1 the next; view must have run for the frame first.
    const auto read = [&](int which, float x)
    {
        const float lower = low[which].Read(x);
        if (!kFadeLevels)
            return lower;
        return lower + lambda * (high[which].Read(x) - lower);
    };
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const float x = Unit(phases[i]);
        // The offset is added before clamping, so 0.9 with an offset of 0.3 reads as position 1.
        const float q = Unit(positions[i] + positionOffset);
        if (kFadeFrames)
        {
            const float v = q * static_cast<float>(frames - 1);
            const std::int32_t f0 = std::min(static_cast<std::int32_t>(v), frames - 1);
            const float w = v - static_cast<float>(f0);
            view(f0);
            const float g = read(0, x);
            // A whole frame number needs no second read.
            out[i] = w == 0.0f ? g : g + w * (read(1, x) - g);
        }
        else
        {
            view(std::min(static_cast<std::int32_t>(q * static_cast<float>(frames)), frames - 1));
            out[i] = read(0, x);
        }
    }
}
} // namespace

void WaveTableReader::ReadPerSamplePositions(float* out, const float* phases, std::uint32_t count,
                                             const float* positions, float positionOffset) const noexcept
{
    const MipMap& table = *mipMap;
    const float lambda = fadeLevels ? levelFraction : 0.0f;
    // A fraction of 0 reads the lower level alone, as the fading read would.
    if (lambda != 0.0f)
    {
        if (fadeFrames)
            ReadPositions<true, true>(table, level, lambda, out, phases, count, positions, positionOffset);
        else
            ReadPositions<true, false>(table, level, lambda, out, phases, count, positions, positionOffset);
    }
    else if (fadeFrames)
        ReadPositions<false, true>(table, level, lambda, out, phases, count, positions, positionOffset);
    else
        ReadPositions<false, false>(table, level, lambda, out, phases, count, positions, positionOffset);
}

void WaveTableReader::RenderBlock(float* out, std::uint32_t count, const float* positions,
                                  const float* amounts, const float* phaseModulation, float positionOffset,
                                  MemoryPool& pool) noexcept
{
    // Nothing to render, but the stored phase is still brought back into [0, 1).
    if (count == 0)
    {
        phase -= std::floor(phase);
        return;
    }
    // Resetting the pool to this mark gives back all three buffers at once, so every exit after
    // this point has to do it.
    const MemoryPool::Position mark = pool.GetPosition();
    float* phases = TakeFloats(pool, count);
    float* distorted = TakeFloats(pool, count);
    float* scratch = TakeFloats(pool, count);
    if (phases == nullptr || distorted == nullptr || scratch == nullptr)
    {
        // The pool could not grow: silence, with the phase still moving.
        VecZero(count, out);
        const double next = phase + static_cast<double>(count) * increment;
        phase = next - std::floor(next);
        pool.SetPosition(mark);
        return;
    }
    MakePhases(phases, count, phaseModulation);

    // The undistorted phases stay intact in their own buffer because the Formant window below
    // needs them.
    const float* readPhases = phases;
    if (amounts != nullptr)
    {
        // Per-sample amounts replace distortionAmount and take no identity shortcut.
        for (std::uint32_t i = 0; i < count; ++i)
            distorted[i] = DistortPhase(distortionMode, phases[i], amounts[i]);
        readPhases = distorted;
    }
    else if (!IsIdentityDistortion(distortionMode, distortionAmount))
    {
        for (std::uint32_t i = 0; i < count; ++i)
            distorted[i] = DistortPhase(distortionMode, phases[i], distortionAmount);
        readPhases = distorted;
    }

    // MakePhases has already advanced the phase, so an oscillator without a table keeps its place
    // in time.
    if (mipMap == nullptr || mipMap->GetNumFrames() == 0 || mipMap->GetNumLevels() == 0)
        VecZero(count, out);
    else if (positions == nullptr)
        ReadConstantPosition(out, readPhases, count, scratch);
    else
        ReadPerSamplePositions(out, readPhases, count, positions, positionOffset);

    // A raised cosine over the undistorted cycle: 0 at phase 0, 1 at phase 0.5. It applies at
    // amount 0 too, where the distortion itself is the identity.
    if (distortionMode == static_cast<std::int32_t>(PhaseDistortionMode::Formant))
        for (std::uint32_t i = 0; i < count; ++i)
            out[i] *= static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(phases[i])));
    pool.SetPosition(mark);
}

void WaveTableReader::Render(float* out, std::uint32_t count, const float* phaseModulation,
                             MemoryPool& pool) noexcept
{
    RenderBlock(out, count, nullptr, nullptr, phaseModulation, 0.0f, pool);
}

void WaveTableReader::RenderWithAmounts(float* out, std::uint32_t count, const float* amounts,
                                        const float* phaseModulation, MemoryPool& pool) noexcept
{
    RenderBlock(out, count, nullptr, amounts, phaseModulation, 0.0f, pool);
}

// The positions array, plus the offset, replaces the frame stored by SetWavePosition.
void WaveTableReader::RenderWithPositions(float* out, std::uint32_t count, const float* positions,
                                          const float* phaseModulation, MemoryPool& pool,
                                          float positionOffset) noexcept
{
    RenderBlock(out, count, positions, nullptr, phaseModulation, positionOffset, pool);
}

void WaveTableReader::RenderWithPositionsAndAmounts(float* out, std::uint32_t count, const float* positions,
                                                    const float* amounts, const float* phaseModulation,
                                                    float positionOffset, MemoryPool& pool) noexcept
{
    RenderBlock(out, count, positions, amounts, phaseModulation, positionOffset, pool);
}
} // namespace vyr
