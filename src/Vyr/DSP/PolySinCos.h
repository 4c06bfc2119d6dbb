#pragma once

// Sine and cosine of doubles from one reduction and two short polynomials, for loops that take many at once:
// the same values one at a time and four to a vector (AVX2, where the processor has it), so a renderer's
// output does not depend on the machine. Within 2 units in the last place of the C library's values where
// tested (arguments up to 6.3e6, the Phase Shaper's fastest wobble); the reduction's first two parts of
// pi / 4 multiply the quotient exactly up to 8e8. No multiply-add is fused on either path.

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vyr
{
namespace polysincos
{
constexpr double kFourOverPi = 1.27323954473516268615;
// pi / 4 in three parts; the first two hold few enough bits that their products with the quotient are exact.
constexpr double kQuarterPi1 = 7.85398125648498535156e-1;
constexpr double kQuarterPi2 = 3.77489470793079817668e-8;
constexpr double kQuarterPi3 = 2.69515142907905952645e-15;
// Minimax polynomials on [-pi / 4, pi / 4]: sin z = z + z^3 S(z^2), cos z = 1 - z^2 / 2 + z^4 C(z^2).
constexpr double kSin[6] = {1.58962301576546568060e-10, -2.50507477628578072866e-8, 2.75573136213857245213e-6,
                            -1.98412698295895385996e-4, 8.33333333332211858878e-3, -1.66666666666666307295e-1};
constexpr double kCos[6] = {-1.13585365213876817300e-11, 2.08757008419747316778e-9, -2.75573141792967388112e-7,
                            2.48015872888517045348e-5,  -1.38888888888730564116e-3, 4.16666666666665929218e-2};

/** sin |x| (quarter turns 0) or cos x (quarter turns 1): the even multiple j of pi / 4 nearest |x| leaves
    z in [-pi / 4, pi / 4], and the quarter turns j / 2 pick the polynomial and its sign. */
inline double Turned(double x, std::int32_t quarterTurns) noexcept
{
    const double magnitude = std::fabs(x);
    const auto j = (static_cast<std::int32_t>(magnitude * kFourOverPi) + 1) & ~1;
    const auto y = static_cast<double>(j);
    const double z = ((magnitude - y * kQuarterPi1) - y * kQuarterPi2) - y * kQuarterPi3;
    const double zz = z * z;
    const std::int32_t quadrant = ((j >> 1) + quarterTurns) & 3;
    double value = 0.0;
    if ((quadrant & 1) == 0)
    {
        double p = kSin[0];
        for (int k = 1; k < 6; ++k)
            p = p * zz + kSin[k];
        value = z + z * zz * p;
    }
    else
    {
        double p = kCos[0];
        for (int k = 1; k < 6; ++k)
            p = p * zz + kCos[k];
        value = (1.0 - zz * 0.5) + zz * zz * p;
    }
    return (quadrant & 2) != 0 ? -value : value;
}
} // namespace polysincos

/** sin x for |x| below 8e8. */
inline double PolySin(double x) noexcept
{
    const double s = polysincos::Turned(x, 0);
    return x < 0.0 ? -s : s;
}

/** cos x for |x| below 8e8. */
inline double PolyCos(double x) noexcept
{
    return polysincos::Turned(x, 1);
}

/** out[i] = PolySin(scale * in[i]); out may be in. */
void PolySinScaled(double* out, const double* in, double scale, std::size_t n) noexcept;
/** out[i] = PolyCos(in[i]) as float. */
void PolyCosToFloat(float* out, const double* in, std::size_t n) noexcept;
/** The same loops one value at a time, whatever the processor: what the vector paths are held to. */
void PolySinScaledOneByOne(double* out, const double* in, double scale, std::size_t n) noexcept;
void PolyCosToFloatOneByOne(float* out, const double* in, std::size_t n) noexcept;
} // namespace vyr
