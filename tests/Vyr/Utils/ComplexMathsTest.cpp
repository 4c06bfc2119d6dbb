/*
 * Checks the complex number helpers: square root, absolute value, unit vector from an angle, and
 * quotient of two polynomials. Expected values are worked out by hand or by direct evaluation,
 * with tolerances scaled to the size of the result. Zeros, signed zeros and numbers near the
 * limits of double get cases of their own.
 */
#include "Vyr/Utils/ComplexMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using vyr::Complex;

// The root with the non-negative real part is wanted: 3 + 4i gives 2 + i. For -4 the sign of a
// zero imaginary part must not matter, whereas std::sqrt would give -2i for -4 - 0i.
TEST(ComplexMaths, SquareRootIsPrincipalAndTreatsNegativeZeroAsPositive)
{
    const struct
    {
        Complex z;
        Complex root;
    } cases[] = {
        {{-4.0, 0.0}, {0.0, 2.0}},  {{-4.0, -0.0}, {0.0, 2.0}}, {{0.0, -2.0}, {1.0, -1.0}},
        {{0.0, 2.0}, {1.0, 1.0}},   {{4.0, 0.0}, {2.0, 0.0}},   {{3.0, 4.0}, {2.0, 1.0}},
        {{3.0, -4.0}, {2.0, -1.0}}, {{0.0, 0.0}, {0.0, 0.0}},   {{-1e-300, 0.0}, {0.0, 1e-150}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.z);
        const Complex root = vyr::ComplexSqrt(c.z);
        // The tolerance follows the size of the root, so a root of 1e-150 is still tested closely.
        // The added 1e-300 leaves some room when the root is zero.
        EXPECT_NEAR(root.real(), c.root.real(), 1e-12 * std::abs(c.root) + 1e-300);
        EXPECT_NEAR(root.imag(), c.root.imag(), 1e-12 * std::abs(c.root) + 1e-300);
        // Catches a real part of -0.0, which the comparison above accepts as equal to 0.
        EXPECT_FALSE(std::signbit(root.real()));
        // Squaring gives z back.
        EXPECT_NEAR(std::abs(root * root - c.z), 0.0, 1e-12 * std::abs(c.z) + 1e-300);
    }
}

TEST(ComplexMaths, AbsoluteValueDoesNotOverflow)
{
    EXPECT_EQ(vyr::ComplexAbs({3.0, 4.0}), 5.0);
    // Squaring 1e300 would overflow to infinity, and squaring 3e-320 in the next line would vanish
    // to zero, so a plain sqrt(x * x + y * y) fails both.
    EXPECT_NEAR(vyr::ComplexAbs({1e300, 1e300}), std::sqrt(2.0) * 1e300, 1e286);
    EXPECT_NEAR(vyr::ComplexAbs({3e-320, 4e-320}), 5e-320, 1e-322);
    EXPECT_EQ(vyr::ComplexAbs({0.0, -2.0}), 2.0);
}

TEST(ComplexMaths, FromAngle)
{
    // Half of pi has no exact double, so the cosine is tiny but not zero and needs a tolerance.
    // Angle 0 is exact.
    const Complex quarter = vyr::ComplexFromAngle(std::numbers::pi / 2.0);
    EXPECT_NEAR(quarter.real(), 0.0, 1e-15);
    EXPECT_NEAR(quarter.imag(), 1.0, 1e-15);
    EXPECT_EQ(vyr::ComplexFromAngle(0.0), Complex(1.0, 0.0));
}

TEST(ComplexMaths, RationalFunction)
{
    // (1 + z) / (2 + z^2) at z = i: (1 + i) / 1.
    const Complex num[] = {{1.0, 0.0}, {1.0, 0.0}};
    // Coefficients run from the constant term upwards, and the degree passed is one less than
    // their number. At z = i the denominator is 2 + 0 - 1 = 1.
    const Complex den[] = {{2.0, 0.0}, {0.0, 0.0}, {1.0, 0.0}};
    const Complex atI = vyr::EvaluateComplexRational(num, 1, den, 2, {0.0, 1.0});
    EXPECT_NEAR(atI.real(), 1.0, 1e-15);
    EXPECT_NEAR(atI.imag(), 1.0, 1e-15);

    // Agrees with direct evaluation at an arbitrary point.
    const Complex a[] = {{0.3, -1.0}, {2.0, 0.5}, {-1.5, 0.25}};
    const Complex b[] = {{1.0, 1.0}, {0.0, -2.0}, {0.5, 0.0}, {1.0, 0.0}};
    const Complex z(0.7, -0.4);
    const Complex expected =
        (a[0] + a[1] * z + a[2] * z * z) / (b[0] + b[1] * z + b[2] * z * z + b[3] * z * z * z);
    const Complex result = vyr::EvaluateComplexRational(a, 2, b, 3, z);
    EXPECT_NEAR(std::abs(result - expected), 0.0, 1e-13);

    // A negative degree is the zero polynomial.
    EXPECT_EQ(vyr::EvaluateComplexRational(a, -1, b, 3, z), Complex(0.0, 0.0));
    // Degree 0 is the constant.
    const Complex constant = vyr::EvaluateComplexRational(a, 0, b, 0, z);
    EXPECT_NEAR(std::abs(constant - a[0] / b[0]), 0.0, 1e-15);
}

} // namespace
