#include "Vyr/DSP/Biquad.h"

#include <cmath>
#include <numbers>

namespace vyr
{
namespace
{
bool AllWithin(const BiquadCoefficients& a, const BiquadCoefficients& b, double limit) noexcept
{
    return std::abs(a.b0 - b.b0) < limit && std::abs(a.b1 - b.b1) < limit && std::abs(a.b2 - b.b2) < limit &&
           std::abs(a.a1 - b.a1) < limit && std::abs(a.a2 - b.a2) < limit;
}

bool BelowNyquist(double sampleRate, double freq) noexcept
{
    return freq <= 0.5 * sampleRate; // false for NaN too
}

void Normalise(BiquadDesign& out, double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    const double inverse = 1.0 / a0;
    out = {b0 * inverse, b1 * inverse, b2 * inverse, 1.0, a1 * inverse, a2 * inverse};
}

void PassOrSilence(BiquadDesign& out, bool silence) noexcept
{
    out = {silence ? 0.0 : 1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
}

void Bilinear(BiquadCoefficients& out, double num2, double num1, double num0, double den2, double den1,
              double den0, double k) noexcept
{
    const double k2 = k * k;
    const double inverse = 1.0 / (den2 * k2 + den1 * k + den0);
    out.b0 = (num2 * k2 + num1 * k + num0) * inverse;
    out.b1 = 2.0 * (num0 - num2 * k2) * inverse;
    out.b2 = (num2 * k2 - num1 * k + num0) * inverse;
    out.a1 = 2.0 * (den0 - den2 * k2) * inverse;
    out.a2 = (den2 * k2 - den1 * k + den0) * inverse;
}
} // namespace

// ---- Single-precision section -----------------------------------------------------------------------------

void BiquadState::SetCoefficients(const BiquadCoefficients& next) noexcept
{
    coefficients = next;
    smoothing = false;
    rate = 1.0f;
}

void BiquadState::SetTargetCoefficients(const BiquadCoefficients& next, float glide,
                                        float closeEnough) noexcept
{
    threshold = closeEnough;
    if (!AllWithin(coefficients, next, static_cast<double>(closeEnough)))
    {
        target = next;
        rate = glide;
        smoothing = true;
        return;
    }
    coefficients = next;
    target = next;
    smoothing = false;
}

void BiquadState::ProcessPair(BiquadState& first, float* firstBuffer, BiquadState& second,
                              float* secondBuffer, std::size_t n) noexcept
{
    if (first.smoothing || second.smoothing)
    {
        first.Process(firstBuffer, n);
        second.Process(secondBuffer, n);
        return;
    }
    const auto b0 = static_cast<float>(first.coefficients.b0), b1 = static_cast<float>(first.coefficients.b1),
               b2 = static_cast<float>(first.coefficients.b2), a1 = static_cast<float>(first.coefficients.a1),
               a2 = static_cast<float>(first.coefficients.a2);
    const auto c0 = static_cast<float>(second.coefficients.b0),
               c1 = static_cast<float>(second.coefficients.b1),
               c2 = static_cast<float>(second.coefficients.b2),
               d1 = static_cast<float>(second.coefficients.a1),
               d2 = static_cast<float>(second.coefficients.a2);
    float z1 = first.s1, z2 = first.s2, w1 = second.s1, w2 = second.s2;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = firstBuffer[i];
        const float u = secondBuffer[i];
        const float y = b0 * x + z1;
        const float v = c0 * u + w1;
        z1 = b1 * x + z2 - a1 * y;
        w1 = c1 * u + w2 - d1 * v;
        z2 = b2 * x - a2 * y;
        w2 = c2 * u - d2 * v;
        firstBuffer[i] = y;
        secondBuffer[i] = v;
    }
    first.s1 = z1;
    first.s2 = z2;
    second.s1 = w1;
    second.s2 = w2;
}

void BiquadState::Process(float* buffer, std::size_t n) noexcept
{
    auto b0 = static_cast<float>(coefficients.b0);
    auto b1 = static_cast<float>(coefficients.b1);
    auto b2 = static_cast<float>(coefficients.b2);
    auto a1 = static_cast<float>(coefficients.a1);
    auto a2 = static_cast<float>(coefficients.a2);
    float z1 = s1;
    float z2 = s2;
    if (!smoothing)
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            const float x = buffer[i];
            const float y = b0 * x + z1;
            z1 = b1 * x + z2 - a1 * y;
            z2 = b2 * x - a2 * y;
            buffer[i] = y;
        }
        s1 = z1;
        s2 = z2;
        return;
    }
    const auto t0 = static_cast<float>(target.b0);
    const auto t1 = static_cast<float>(target.b1);
    const auto t2 = static_cast<float>(target.b2);
    const auto ta1 = static_cast<float>(target.a1);
    const auto ta2 = static_cast<float>(target.a2);
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = buffer[i];
        const float y = b0 * x + z1;
        z1 = b1 * x + z2 - a1 * y;
        z2 = b2 * x - a2 * y;
        buffer[i] = y;
        b0 += (t0 - b0) * rate;
        b1 += (t1 - b1) * rate;
        b2 += (t2 - b2) * rate;
        a1 += (ta1 - a1) * rate;
        a2 += (ta2 - a2) * rate;
    }
    s1 = z1;
    s2 = z2;
    coefficients = {b0, b1, b2, a1, a2};
    if (AllWithin(coefficients, target, static_cast<double>(threshold)))
    {
        coefficients = target;
        smoothing = false;
    }
}

// ---- Double-precision section -----------------------------------------------------------------------------

void BiquadStateDouble::SetCoefficients(const BiquadCoefficients& next) noexcept
{
    coefficients = next;
    smoothing = false;
    rate = 1.0;
}

void BiquadStateDouble::SetTargetCoefficients(const BiquadCoefficients& next, double glide,
                                              double closeEnough) noexcept
{
    threshold = closeEnough;
    if (!AllWithin(coefficients, next, closeEnough))
    {
        target = next;
        rate = glide;
        smoothing = true;
        return;
    }
    coefficients = next;
    target = next;
    smoothing = false;
}

void BiquadStateDouble::Process(float* buffer, std::size_t n) noexcept
{
    if (smoothing)
    {
        ProcessSmoothed(buffer, n);
        return;
    }
    const BiquadCoefficients& c = coefficients;
    double z1 = s1;
    double z2 = s2;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double x = buffer[i];
        const double y = c.b0 * x + z1;
        z1 = c.b1 * x + z2 - c.a1 * y;
        z2 = c.b2 * x - c.a2 * y;
        buffer[i] = static_cast<float>(y);
    }
    s1 = z1;
    s2 = z2;
}

void BiquadStateDouble::ProcessSmoothed(float* buffer, std::size_t n) noexcept
{
    BiquadCoefficients c = coefficients;
    double z1 = s1;
    double z2 = s2;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double x = buffer[i];
        const double y = c.b0 * x + z1;
        z1 = c.b1 * x + z2 - c.a1 * y;
        z2 = c.b2 * x - c.a2 * y;
        buffer[i] = static_cast<float>(y);
        c.b0 += (target.b0 - c.b0) * rate;
        c.b1 += (target.b1 - c.b1) * rate;
        c.b2 += (target.b2 - c.b2) * rate;
        c.a1 += (target.a1 - c.a1) * rate;
        c.a2 += (target.a2 - c.a2) * rate;
    }
    s1 = z1;
    s2 = z2;
    coefficients = c;
    if (AllWithin(coefficients, target, threshold))
    {
        coefficients = target;
        smoothing = false;
    }
}

namespace
{
/** One section's coefficients, state and glide, held in registers through a loop. */
template <bool kSmoothed> struct RunningSection
{
    explicit RunningSection(const BiquadStateDouble& s) noexcept
        : c(s.coefficients), t(s.target), rate(s.rate), z1(s.s1), z2(s.s2)
    {
    }
    double Step(double x) noexcept
    {
        const double y = c.b0 * x + z1;
        z1 = c.b1 * x + z2 - c.a1 * y;
        z2 = c.b2 * x - c.a2 * y;
        if constexpr (kSmoothed)
        {
            c.b0 += (t.b0 - c.b0) * rate;
            c.b1 += (t.b1 - c.b1) * rate;
            c.b2 += (t.b2 - c.b2) * rate;
            c.a1 += (t.a1 - c.a1) * rate;
            c.a2 += (t.a2 - c.a2) * rate;
        }
        return y;
    }
    void Store(BiquadStateDouble& s) const noexcept
    {
        s.s1 = z1;
        s.s2 = z2;
        if constexpr (kSmoothed)
        {
            s.coefficients = c;
            if (AllWithin(s.coefficients, s.target, s.threshold))
            {
                s.coefficients = s.target;
                s.smoothing = false;
            }
        }
    }

    BiquadCoefficients c;
    const BiquadCoefficients t;
    const double rate;
    double z1;
    double z2;
};

/** Two double-precision sections over their blocks in one loop, gliding their coefficients or not. */
template <bool kSmoothed>
void RunSectionPair(BiquadStateDouble& left, BiquadStateDouble& right, float* l, float* r,
                    std::size_t n) noexcept
{
    RunningSection<kSmoothed> p(left);
    RunningSection<kSmoothed> q(right);
    for (std::size_t i = 0; i < n; ++i)
    {
        l[i] = static_cast<float>(p.Step(static_cast<double>(l[i])));
        r[i] = static_cast<float>(q.Step(static_cast<double>(r[i])));
    }
    p.Store(left);
    q.Store(right);
}

template <bool kFirstSmoothed, bool kSecondSmoothed>
void RunCascade(BiquadStateDouble& first, BiquadStateDouble& second, float* buffer, std::size_t n) noexcept
{
    RunningSection<kFirstSmoothed> a(first);
    RunningSection<kSecondSmoothed> b(second);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Each section hands on a float, as a pass of its own over the buffer would.
        const auto between = static_cast<float>(a.Step(static_cast<double>(buffer[i])));
        buffer[i] = static_cast<float>(b.Step(static_cast<double>(between)));
    }
    a.Store(first);
    b.Store(second);
}
} // namespace

void BiquadStateDouble::ProcessCascade(BiquadStateDouble& first, BiquadStateDouble& second, float* buffer,
                                       std::size_t n) noexcept
{
    if (first.smoothing)
        second.smoothing ? RunCascade<true, true>(first, second, buffer, n)
                         : RunCascade<true, false>(first, second, buffer, n);
    else
        second.smoothing ? RunCascade<false, true>(first, second, buffer, n)
                         : RunCascade<false, false>(first, second, buffer, n);
}

void BiquadStateDouble::ProcessPair(BiquadStateDouble& left, BiquadStateDouble& right, float* l, float* r,
                                    std::size_t n) noexcept
{
    if (left.smoothing != right.smoothing)
    {
        left.Process(l, n);
        right.Process(r, n);
    }
    else if (left.smoothing)
        RunSectionPair<true>(left, right, l, r, n);
    else
        RunSectionPair<false>(left, right, l, r, n);
}

// ---- Designers
// ----------------------------------------------------------------------------------------------

void DesignLowPass(BiquadDesign& out, double sampleRate, double freq, double q)
{
    if (!BelowNyquist(sampleRate, freq))
        return PassOrSilence(out, false);
    const double w = 2.0 * std::numbers::pi * freq / sampleRate;
    const double cs = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    Normalise(out, (1.0 - cs) / 2.0, 1.0 - cs, (1.0 - cs) / 2.0, 1.0 + alpha, -2.0 * cs, 1.0 - alpha);
}

void DesignHighPass(BiquadDesign& out, double sampleRate, double freq, double q)
{
    if (!BelowNyquist(sampleRate, freq))
        return PassOrSilence(out, true);
    const double w = 2.0 * std::numbers::pi * freq / sampleRate;
    const double cs = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    Normalise(out, (1.0 + cs) / 2.0, -(1.0 + cs), (1.0 + cs) / 2.0, 1.0 + alpha, -2.0 * cs, 1.0 - alpha);
}

void DesignBandPass(BiquadDesign& out, double sampleRate, double freq, double q)
{
    if (!BelowNyquist(sampleRate, freq))
        return PassOrSilence(out, false);
    const double w = 2.0 * std::numbers::pi * freq / sampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    Normalise(out, alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * std::cos(w), 1.0 - alpha);
}

void DesignLowShelf(BiquadDesign& out, double sampleRate, double freq, double gainDb, double slope)
{
    if (!BelowNyquist(sampleRate, freq))
        return PassOrSilence(out, false);
    const double A = std::pow(10.0, gainDb / 20.0);
    const double w = 2.0 * std::numbers::pi * freq / sampleRate;
    const double cs = std::cos(w);
    const double beta = std::sin(w) * std::sqrt((A * A + 1.0) / slope - (A - 1.0) * (A - 1.0));
    Normalise(out, A * ((A + 1.0) - (A - 1.0) * cs + beta), 2.0 * A * ((A - 1.0) - (A + 1.0) * cs),
              A * ((A + 1.0) - (A - 1.0) * cs - beta), (A + 1.0) + (A - 1.0) * cs + beta,
              -2.0 * ((A - 1.0) + (A + 1.0) * cs), (A + 1.0) + (A - 1.0) * cs - beta);
}

void DesignHighShelf(BiquadDesign& out, double sampleRate, double freq, double gainDb, double slope)
{
    if (!BelowNyquist(sampleRate, freq))
        return PassOrSilence(out, false);
    const double A = std::pow(10.0, gainDb / 20.0);
    const double w = 2.0 * std::numbers::pi * freq / sampleRate;
    const double cs = std::cos(w);
    const double beta = std::sin(w) * std::sqrt((A * A + 1.0) / slope - (A - 1.0) * (A - 1.0));
    Normalise(out, A * ((A + 1.0) + (A - 1.0) * cs + beta), -2.0 * A * ((A - 1.0) + (A + 1.0) * cs),
              A * ((A + 1.0) + (A - 1.0) * cs - beta), (A + 1.0) - (A - 1.0) * cs + beta,
              2.0 * ((A - 1.0) - (A + 1.0) * cs), (A + 1.0) - (A - 1.0) * cs - beta);
}

void DesignPeak(BiquadDesign& out, double sampleRate, double freq, double gainDb, double q)
{
    if (!BelowNyquist(sampleRate, freq))
        return PassOrSilence(out, false);
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * std::numbers::pi * freq / sampleRate;
    const double cs = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    Normalise(out, 1.0 + alpha * A, -2.0 * cs, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cs, 1.0 - alpha / A);
}

BiquadCoefficients MakeLowPassCoefficients(double normFreq, double q)
{
    BiquadDesign design;
    DesignLowPass(design, 1.0, normFreq, q);
    return design.ToCoefficients();
}

BiquadCoefficients MakeHighPassCoefficients(double normFreq, double q)
{
    BiquadDesign design;
    DesignHighPass(design, 1.0, normFreq, q);
    return design.ToCoefficients();
}

BiquadCoefficients MakeBandPassCoefficients(double normFreq, double q)
{
    BiquadDesign design;
    DesignBandPass(design, 1.0, normFreq, q);
    return design.ToCoefficients();
}

BiquadCoefficients DesignBandPassByEdges(double lowFreq, double highFreq)
{
    const double centre = std::sqrt(lowFreq * highFreq);
    const double octaves = std::log2(highFreq / lowFreq);
    const double w = 2.0 * std::numbers::pi * centre;
    const double alpha = std::sin(w) * std::sinh(octaves * 0.34657359027997264);
    const double inverse = 1.0 / (1.0 + alpha);
    const double b0 = alpha * inverse;
    return {b0, 0.0, -b0, -2.0 * std::cos(w) * inverse, (1.0 - alpha) * inverse};
}

BiquadCoefficients DesignBandPassQ(double normFreq, double q)
{
    const double w = 2.0 * std::numbers::pi * normFreq;
    const double alpha = std::sin(w) / (2.0 * q);
    const double inverse = 1.0 / (1.0 + alpha);
    const double b0 = q * alpha * inverse;
    return {b0, 0.0, -b0, -2.0 * std::cos(w) * inverse, (1.0 - alpha) * inverse};
}

void BilinearTransform2(BiquadCoefficients& out, double num2, double num1, double num0, double den2,
                        double den1, double den0, double w, double scale)
{
    const double k = w != 0.0 ? scale / std::tan(w / 2.0) : 1.0;
    Bilinear(out, num2, num1, num0, den2, den1, den0, k);
}

void BilinearTransform2Warped(BiquadCoefficients& out, double num2, double num1, double num0, double den1,
                              double den0, double w, double scale)
{
    BilinearTransform2(out, num2, num1, num0, 1.0, den1, den0, w, scale);
}

void BilinearTransform2Scaled(BiquadCoefficients& out, double num2, double num1, double num0, double den2,
                              double den1, double den0, double T)
{
    Bilinear(out, num2, num1, num0, den2, den1, den0, 2.0 / T);
}
} // namespace vyr
