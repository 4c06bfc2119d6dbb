#include "Vyr/Utils/ComplexMaths.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
Complex EvaluatePolynomial(const Complex* coefficients, int degree, Complex z) noexcept
{
    Complex sum(0.0, 0.0);
    for (int i = degree; i >= 0; --i)
        sum = sum * z + coefficients[i];
    return sum;
}
} // namespace

double ComplexAbs(Complex z) noexcept
{
    return std::hypot(z.real(), z.imag());
}

Complex ComplexSqrt(Complex z) noexcept
{
    const double magnitude = ComplexAbs(z);
    // Rounding can make a radicand slightly negative; its root is 0.
    const double re = std::sqrt(std::max(0.0, (magnitude + z.real()) / 2.0));
    const double im = std::sqrt(std::max(0.0, (magnitude - z.real()) / 2.0));
    return {re, z.imag() < 0.0 ? -im : im};
}

Complex ComplexFromAngle(double x) noexcept
{
    return {std::cos(x), std::sin(x)};
}

Complex EvaluateComplexRational(const Complex* num, int numDegree, const Complex* den, int denDegree,
                                Complex z) noexcept
{
    const Complex n = EvaluatePolynomial(num, numDegree, z);
    const Complex d = EvaluatePolynomial(den, denDegree, z);
    // Written out rather than n / d: the library's division scales by other rules and rounds differently.
    const double norm = d.real() * d.real() + d.imag() * d.imag();
    const Complex product = n * std::conj(d);
    return {product.real() / norm, product.imag() / norm};
}

} // namespace vyr
