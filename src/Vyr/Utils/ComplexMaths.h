#pragma once

#include <complex>

namespace vyr
{
// Complex helpers of the crossover filter design. Any thread.

using Complex = std::complex<double>;

/** |z| without intermediate overflow. */
double ComplexAbs(Complex z) noexcept;

/** The principal square root; its imaginary part is negative only when z.imag() < 0, so -0.0 counts as
    positive ((-4, -0.0) gives (0, 2), where std::sqrt gives (0, -2)). */
Complex ComplexSqrt(Complex z) noexcept;

/** (cos x, sin x). */
Complex ComplexFromAngle(double x) noexcept;

/** N(z) / D(z) with N(z) = sum of num[i] z^i for i = 0 to numDegree, D likewise; a negative degree is the
    zero polynomial. At a root of D the result is not finite. */
Complex EvaluateComplexRational(const Complex* num, int numDegree, const Complex* den, int denDegree,
                                Complex z) noexcept;

} // namespace vyr
