#include "Vyr/DSP/FirstOrderSections.h"

#include <cmath>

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

double OnePoleFilter::CoefficientFromFrequency(double normFreq) noexcept
{
    return std::exp(-2.0 * M_PI * normFreq);
}
} // namespace vyr
