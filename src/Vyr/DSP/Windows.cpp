#include "Vyr/DSP/Windows.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
double BesselI0(double z)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= 49; ++k)
    {
        term *= (z * 0.5) / k;
        const double square = term * term;
        sum += square;
        if (square < 1e-10 * sum)
            break;
    }
    return sum;
}

namespace
{
void ScaleWindowed(float* values, int n, int normalisation, double sum)
{
    if (normalisation == 2 || n < 1)
        return;
    const double mean = sum / n;
    const double d = normalisation == 0 ? std::sqrt(mean) : mean;
    if (d == 0.0)
        return;
    const float scale = static_cast<float>(1.0 / d);
    for (int i = 0; i < n; ++i)
        values[i] *= scale;
}
} // namespace

void MakeHannWindow(float* values, int n, int normalisation, float power)
{
    if (n < 1)
        return;
    const float reciprocal = 1.0f / static_cast<float>(n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        float w = 0.5f - 0.5f * std::cos((static_cast<float>(i) * 6.2831855f + 3.1415927f) * reciprocal);
        if (power != 1.0f)
            w = std::pow(w, power);
        values[n - 1 - i] = w;
        values[i] = w;
        sum += normalisation == 0 ? static_cast<double>(w) * w : w;
    }
    ScaleWindowed(values, n, normalisation, sum);
}

void ApplyKaiserWindow(float* values, int n, int normalisation, double beta)
{
    if (n < 1)
        return;
    const double d = BesselI0(beta);
    const double half = (n - 1) / 2.0;
    double sum = 0.0;
    for (int j = 0; j < (n + 1) / 2; ++j)
    {
        const double x = half > 0.0 ? (j - half) / half : 0.0;
        const double w = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - x * x))) / d;
        const float wf = static_cast<float>(w);
        values[j] *= wf;
        sum += normalisation == 0 ? w * w : w;
        if (j < n / 2)
        {
            values[n - 1 - j] *= wf;
            sum += normalisation == 0 ? w * w : w;
        }
    }
    ScaleWindowed(values, n, normalisation, sum);
}

void ApplyKaiserWindow(std::vector<float>& values, int normalisation, double beta)
{
    ApplyKaiserWindow(values.data(), static_cast<int>(values.size()), normalisation, beta);
}

float OnePoleCoefficient(float time, float rate)
{
    return 1.0f - std::exp(-1.0f / (time * rate));
}

int IndexOfMaximum(const float* values, int first, int end)
{
    int best = first;
    for (int i = first + 1; i < end; ++i)
        if (values[i] > values[best])
            best = i;
    return best;
}
void FillHannSegment(float* values, std::size_t n, double start, double step) noexcept
{
    const double angle = 6.283185307179586 * step;
    const double stepCos = std::cos(angle);
    const double stepSin = std::sin(angle);
    double re = std::cos(6.283185307179586 * start);
    double im = std::sin(6.283185307179586 * start);
    for (std::size_t k = 0; k < n; ++k)
    {
        values[k] = start + static_cast<double>(k) * step < 1.0 ? static_cast<float>(0.5 - 0.5 * re) : 0.0f;
        const double next = re * stepCos - im * stepSin;
        im = im * stepCos + re * stepSin;
        re = next;
    }
}
} // namespace vyr
