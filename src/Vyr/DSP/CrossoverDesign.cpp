/*
 * Places Butterworth poles in the s-plane at pre-warped edge frequencies, maps them to z with the
 * bilinear transform and multiplies them out into polynomials. CrossoverDesignFrequency turns
 * hertz into the cycles per sample that DesignCrossoverSections takes, and both hold frequencies
 * to the same bounds. The gain comes last, because it is measured on the finished polynomials.
 */
#include "Vyr/DSP/CrossoverDesign.h"

#include "Vyr/Utils/ComplexMaths.h"

#include <cmath>
#include <numbers>

namespace vyr
{
namespace
{
double HeldFrequency(double f) noexcept
{
    // The negated comparison also catches NaN, which fails every ordering test.
    if (!(f >= kCrossoverMinFrequency))
        return kCrossoverMinFrequency;
    return f <= kCrossoverMaxFrequency ? f : kCrossoverMaxFrequency;
}

/** Ascending coefficients of the product of (z - root) over the roots. */
void Expand(const Complex* roots, int count, Complex* out) noexcept
{
    out[0] = Complex(1.0, 0.0);
    for (int k = 1; k <= count; ++k)
        out[k] = Complex(0.0, 0.0);
    for (int r = 0; r < count; ++r)
    {
        // Runs downwards because out[k] needs the previous round's out[k - 1]. Roots a and b give
        // {-a, 1}, then {ab, -(a + b), 1}: the leading coefficient stays 1.
        for (int k = r + 1; k >= 1; --k)
            out[k] = out[k - 1] - roots[r] * out[k];
        out[0] = -roots[r] * out[0];
    }
}

Complex Bilinear(Complex s) noexcept
{
    // Solves s = 2 (z - 1) / (z + 1) for z, so s = 0 lands on z = 1.
    return (2.0 + s) / (2.0 - s);
}
} // namespace

double CrossoverDesignFrequency(double hertz, double sampleRate) noexcept
{
    return HeldFrequency(sampleRate > 0.0 ? hertz / sampleRate : 0.0);
}

void DesignCrossoverSections(CrossoverDesign& result, int kind, double f1, double f2) noexcept
{
    if (kind < 0 || kind > 2)
        return;
    const double pi = std::numbers::pi;
    f1 = HeldFrequency(f1);
    f2 = kind == 1 ? HeldFrequency(f2) : f1;
    const Complex prototype[2] = {ComplexFromAngle(3.0 * pi / 4.0), ComplexFromAngle(5.0 * pi / 4.0)};
    // The tangent cancels the frequency warping of Bilinear, so the edges land on f1 and f2
    // themselves.
    const double w1 = 2.0 * std::tan(pi * f1);
    const double w2 = 2.0 * std::tan(pi * f2);

    Complex poles[4];
    Complex zeros[4];
    int poleCount = 2;
    int zeroCount = 0;
    Complex z0(1.0, 0.0);
    switch (kind)
    {
    case 0:
        for (int i = 0; i < 2; ++i)
            poles[i] = prototype[i] * w1;
        break;
    case 2:
        for (int i = 0; i < 2; ++i)
            poles[i] = w1 / prototype[i];
        zeros[zeroCount++] = Complex(0.0, 0.0);
        zeros[zeroCount++] = Complex(0.0, 0.0);
        z0 = Complex(-1.0, 0.0);
        break;
    default:
    {
        const double w0 = std::sqrt(w1 * w2);
        const double halfBandwidth = 0.5 * (w2 - w1);
        // Each prototype pole p yields both roots of s^2 - 2qs + w0^2 = 0, where q = p *
        // halfBandwidth; f1 < f2 keeps q from being 0 in w0 / q.
        for (int i = 0; i < 2; ++i)
        {
            const Complex q = prototype[i] * halfBandwidth;
            const Complex ratio = w0 / q;
            const Complex t = ComplexSqrt(1.0 - ratio * ratio);
            poles[i] = q * (1.0 + t);
            poles[i + 2] = q * (1.0 - t);
        }
        poleCount = 4;
        zeros[zeroCount++] = Complex(0.0, 0.0);
        zeros[zeroCount++] = Complex(0.0, 0.0);
        z0 = ComplexFromAngle(pi * (f1 + f2));
        break;
    }
    }
    for (int i = 0; i < poleCount; ++i)
        poles[i] = Bilinear(poles[i]);
    for (int i = 0; i < zeroCount; ++i)
        zeros[i] = Bilinear(zeros[i]);
    // Zeros at infinity in s belong at z = -1: two each for the low-pass and the band-pass, none
    // for the high-pass.
    while (zeroCount < poleCount)
        zeros[zeroCount++] = Complex(-1.0, 0.0);

    Complex numerator[5];
    Complex denominator[5];
    Expand(zeros, zeroCount, numerator);
    Expand(poles, poleCount, denominator);
    const Complex reference = EvaluateComplexRational(numerator, zeroCount, denominator, poleCount, z0);
    const double lead = denominator[poleCount].real();
    // Complex roots come in conjugate pairs, so the imaginary parts dropped here are rounding
    // residue. Entries beyond the counts keep their earlier values; readers must go by zeroCount
    // and poleCount.
    for (int k = 0; k <= zeroCount; ++k)
        result.numerator[k] = numerator[k].real() / lead;
    for (int k = 0; k < poleCount; ++k)
        result.feedback[k] = -denominator[k].real() / lead;
    const double magnitude = ComplexAbs(reference);
    result.gain = 1.0 / (magnitude * magnitude);
    result.poleCount = poleCount;
    result.zeroCount = zeroCount;
}
} // namespace vyr
