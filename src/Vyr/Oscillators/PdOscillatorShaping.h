#pragma once

// The Phase Shaper's shaping steps over runs of samples, one at a time or four to a vector (AVX2, where the
// processor has it) with the same operations in the same order, so that both give the same values.

#include "Vyr/Oscillators/PdOscillator.h"

#include <cmath>
#include <cstdint>

namespace vyr::pdshaping
{
constexpr double kTwoPi = 6.283185307179586;

/** floor for the phases here, well inside the 64-bit integers: the conversion truncates, one step corrects
    negative values. */
inline double Floor(double value) noexcept
{
    const auto truncated = static_cast<double>(static_cast<std::int64_t>(value));
    return truncated > value ? truncated - 1.0 : truncated;
}

/** ShapeFolded for one kind of curve and shape, known at compile time: a run of samples then takes no branch
    on them. */
template <bool NearlyLinear, bool Inverse>
inline double ShapeFoldedAs(const PdOscillatorState::ShapeTerms& t, double y, double wobble) noexcept
{
    double z = y + 1.0 + wobble * t.wobbleDepth * y * (1.0 - y);
    z -= Floor(z);
    const double a = t.curve * z;
    double l = 0.0;
    if constexpr (NearlyLinear)
        l = a * (1.0 + a * (0.5 + a * (1.0 / 6.0 + a * (1.0 / 24.0)))) * t.curveDivisor;
    else
        l = std::expm1(a) * t.curveDivisor;
    double shaped = 0.0;
    if constexpr (!Inverse)
    {
        const double u = t.strength * (2.0 * l - 1.0);
        const double r = u / (1.0 + std::abs(u));
        shaped = (r - t.saturation) * t.saturationScale;
    }
    else
    {
        const double v = t.inverseSlope * (1.0 - 2.0 * l);
        shaped = v / (2.0 * t.strength * (1.0 - std::abs(v))) + 0.5;
    }
    return shaped * t.scale;
}

/** The swing and the fold of each phase: the phase q (a count of note periods) lands on a cycle of two,
    split at `split` into halves of lengths split and 2 - split (scaled by `first` and `second`, their
    inverses), then folds as PdOscillatorState::Fold. */
struct Swing
{
    double split, first, second;
};
void FoldRun(const PdOscillatorState::ShapeTerms& terms, const Swing& swing, const double* phases, double* folded,
             std::uint32_t n) noexcept;
/** folded[i] = 2 pi ShapeFolded(folded[i], wobble[i]) over a run. */
void ShapeRun(const PdOscillatorState::ShapeTerms& terms, double* folded, const double* wobble,
              std::uint32_t n) noexcept;
/** The same, one sample at a time whatever the processor: what the vector paths are held to. */
void FoldRunOneByOne(const PdOscillatorState::ShapeTerms& terms, const Swing& swing, const double* phases,
                     double* folded, std::uint32_t n) noexcept;
void ShapeRunOneByOne(const PdOscillatorState::ShapeTerms& terms, double* folded, const double* wobble,
                      std::uint32_t n) noexcept;
} // namespace vyr::pdshaping
