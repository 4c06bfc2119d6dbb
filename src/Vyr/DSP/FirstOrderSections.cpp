#include "Vyr/DSP/FirstOrderSections.h"

#include <cmath>
#include <complex>

namespace vyr
{
void FirstOrderSection::Process(float* buffer, std::size_t n) noexcept
{
    float state = s;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = buffer[i];
        const float y = x * b0 + state;
        state = x * b1 - y * a1;
        buffer[i] = y;
    }
    s = state;
}

void FirstOrderSection::ProcessTwoInSeriesOnTwo(FirstOrderSection& firstA, FirstOrderSection& secondA,
                                                float* a, FirstOrderSection& firstB,
                                                FirstOrderSection& secondB, float* b, std::size_t n) noexcept
{
    // Each section's one step, as Process takes it.
    const auto step = [](const FirstOrderSection& f, float x, float& state) noexcept
    {
        const float y = x * f.b0 + state;
        state = x * f.b1 - y * f.a1;
        return y;
    };
    float s1 = firstA.s;
    float s2 = secondA.s;
    float s3 = firstB.s;
    float s4 = secondB.s;
    const FirstOrderSection f1 = firstA;
    const FirstOrderSection f2 = secondA;
    const FirstOrderSection f3 = firstB;
    const FirstOrderSection f4 = secondB;
    for (std::size_t i = 0; i < n; ++i)
    {
        a[i] = step(f2, step(f1, a[i], s1), s2);
        b[i] = step(f4, step(f3, b[i], s3), s4);
    }
    firstA.s = s1;
    secondA.s = s2;
    firstB.s = s3;
    secondB.s = s4;
}

void FirstOrderSection::ProcessRamped(float* buffer, const FirstOrderSection& target, std::size_t n) noexcept
{
    if (n > 0)
    {
        const float perSample = 1.0f / static_cast<float>(n);
        const float stepB0 = (target.b0 - b0) * perSample;
        const float stepB1 = (target.b1 - b1) * perSample;
        const float stepA1 = (target.a1 - a1) * perSample;
        float state = s;
        float rampB0 = b0;
        float rampB1 = b1;
        float rampA1 = a1;
        for (std::size_t i = 0; i < n; ++i)
        {
            const float x = buffer[i];
            const float y = x * rampB0 + state;
            state = x * rampB1 - rampA1 * y;
            buffer[i] = y;
            rampB0 += stepB0;
            rampB1 += stepB1;
            rampA1 += stepA1;
        }
        s = state;
    }
    CopyCoefficients(target);
}

FirstOrderSection FirstOrderSection::DesignShelf(double f, double dcGain, double nyquistGain) noexcept
{
    if (!(dcGain > 0.0))
        dcGain = 1e-20;
    if (!(nyquistGain > 0.0))
        nyquistGain = 1e-20;
    const double g = nyquistGain;
    const double r = dcGain / g;
    const double t = std::tan(M_PI * f) / std::sqrt(r);
    FirstOrderSection section;
    section.b0 = static_cast<float>(g * (r * t + 1.0) / (t + 1.0));
    section.b1 = static_cast<float>(g * (r * t - 1.0) / (t + 1.0));
    section.a1 = static_cast<float>((t - 1.0) / (t + 1.0));
    return section;
}

FirstOrderSection FirstOrderSection::DesignFromFrequency(double f) noexcept
{
    const double t = std::tan(M_PI * f);
    const double m = 1.0 / std::sqrt((0.5 / f) * (0.5 / f) + 1.0);
    FirstOrderSection section;
    section.b0 = static_cast<float>((t + m) / (t + 1.0));
    section.b1 = static_cast<float>((t - m) / (t + 1.0));
    section.a1 = static_cast<float>((t - 1.0) / (t + 1.0));
    return section;
}

FirstOrderSection FirstOrderSection::DesignFromFrequencyAlt(double f) noexcept
{
    const double t = std::tan(M_PI * f);
    const double m = (0.5 / f) / std::sqrt((0.5 / f) * (0.5 / f) + 1.0);
    FirstOrderSection section;
    section.b0 = static_cast<float>(m / (t + 1.0));
    section.b1 = static_cast<float>(-m / (t + 1.0));
    section.a1 = static_cast<float>((t - 1.0) / (t + 1.0));
    return section;
}

void CombineFirstOrderSections(BiquadCoefficients& out, const FirstOrderSection& p,
                               const FirstOrderSection& q) noexcept
{
    out.b0 = p.b0 * q.b0;
    out.b1 = q.b0 * p.b1 + p.b0 * q.b1;
    out.b2 = p.b1 * q.b1;
    out.a1 = p.a1 + q.a1;
    out.a2 = p.a1 * q.a1;
}

void DesignShelfPairLinear(BiquadCoefficients& out, double lowGain, double midGain, double highGain,
                           double lowFreq, double highFreq) noexcept
{
    const FirstOrderSection first = FirstOrderSection::DesignShelf(lowFreq, lowGain / midGain, 1.0);
    const FirstOrderSection second = FirstOrderSection::DesignShelf(highFreq, 1.0, highGain / midGain);
    CombineFirstOrderSections(out, first, second);
    out.b0 *= midGain;
    out.b1 *= midGain;
    out.b2 *= midGain;
}

void DesignShelfPair(BiquadCoefficients& out, double lowGainDb, double midGainDb, double highGainDb,
                     double lowFreq, double highFreq) noexcept
{
    DesignShelfPairLinear(out, std::pow(10.0, lowGainDb / 20.0), std::pow(10.0, midGainDb / 20.0),
                          std::pow(10.0, highGainDb / 20.0), lowFreq, highFreq);
}

void OnePoleFilter::ProcessLowPass(const float* src, float* dst, std::size_t n) noexcept
{
    const float k = 1.0f - c;
    float state = s;
    for (std::size_t i = 0; i < n; ++i)
    {
        state = state + (src[i] - state) * k;
        dst[i] = state;
    }
    s = state;
}

void OnePoleFilter::ProcessHighPass(const float* src, float* dst, std::size_t n) noexcept
{
    const float k = 1.0f - c;
    float state = s;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = src[i];
        state = state + (x - state) * k;
        dst[i] = x - state;
    }
    s = state;
}

void OnePoleFilter::ProcessHighThenLowPair(OnePoleFilter& highFirst, OnePoleFilter& lowFirst, float* first,
                                           OnePoleFilter& highSecond, OnePoleFilter& lowSecond, float* second,
                                           std::size_t n) noexcept
{
    const float hk1 = 1.0f - highFirst.c, lk1 = 1.0f - lowFirst.c;
    const float hk2 = 1.0f - highSecond.c, lk2 = 1.0f - lowSecond.c;
    float h1 = highFirst.s, l1 = lowFirst.s, h2 = highSecond.s, l2 = lowSecond.s;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = first[i];
        const float u = second[i];
        h1 = h1 + (x - h1) * hk1;
        h2 = h2 + (u - h2) * hk2;
        const float hx = x - h1;
        const float hu = u - h2;
        l1 = l1 + (hx - l1) * lk1;
        l2 = l2 + (hu - l2) * lk2;
        first[i] = l1;
        second[i] = l2;
    }
    highFirst.s = h1;
    lowFirst.s = l1;
    highSecond.s = h2;
    lowSecond.s = l2;
}

double OnePoleFilter::CoefficientFromFrequency(double normFreq) noexcept
{
    return std::exp(-2.0 * M_PI * normFreq);
}

float OnePoleFilter::CoefficientFromFrequency(float normFreq) noexcept
{
    return std::exp(-2.0f * static_cast<float>(M_PI) * normFreq);
}

double OnePoleFilter::CoefficientForAttenuation(double gainDb, double normFreq) noexcept
{
    if (gainDb == 0.0)
        return 0.0;
    // |H|^2 = (1 - c)^2 / (1 - 2c cos w + c^2) = C, a quadratic in c whose roots multiply to 1: the smaller one.
    const double C = std::pow(10.0, gainDb / 10.0);
    const double b = 2.0 * C * std::cos(2.0 * M_PI * normFreq) - 2.0;
    const double d = 1.0 - C;
    const double discriminant = b * b - 4.0 * d * d;
    if (!(discriminant >= 0.0))
        return 0.0;
    return -(b + std::sqrt(discriminant)) / (2.0 * d);
}

void FirstOrderAllpass::Process(float* buffer, std::size_t n) noexcept
{
    float state = s;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = buffer[i];
        const float y = c * x + state;
        state = x - c * y;
        buffer[i] = y;
    }
    s = state;
}

float FirstOrderAllpass::PhaseDelay(float c, float w) noexcept
{
    if (w == 0.0f)
        return (1.0f - c) / (1.0f + c);
    // std::complex<float> division scales both parts by a power of two, so no part overflows.
    const std::complex<float> e(std::cos(w), -std::sin(w));
    const std::complex<float> h = (c + e) / (1.0f + c * e);
    const float phi = std::atan2(h.imag(), h.real());
    const float pi = static_cast<float>(M_PI);
    const float lag = pi - std::fmod(phi + pi, 2.0f * pi);
    return lag / w;
}

void SecondOrderAllpass::Process(float* buffer, std::size_t n) noexcept
{
    float xm1 = x1;
    float xm2 = x2;
    float ym1 = y1;
    float ym2 = y2;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = buffer[i];
        const float y = a2 * x + a1 * xm1 + xm2 - (a2 * ym2 + a1 * ym1);
        xm2 = xm1;
        xm1 = x;
        ym2 = ym1;
        ym1 = y;
        buffer[i] = y;
    }
    x1 = xm1;
    x2 = xm2;
    y1 = ym1;
    y2 = ym2;
}

SecondOrderAllpass::Coefficients SecondOrderAllpass::Design(float normFreq, float width) noexcept
{
    const float r = std::exp(-2.0f / (width + 1.0f));
    return {-2.0f * r * std::cos(2.0f * static_cast<float>(M_PI) * normFreq), r * r};
}
} // namespace vyr
