#include "Vyr/DSP/SVFKernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vyr
{
namespace
{
template <int Response, bool Soft>
void Run(SVFKernel& k, float* samples, unsigned n) noexcept
{
    const float g = k.g;
    const float c = 2.0f * k.damping + g;
    const float d = 1.0f / (c * g + 1.0f);
    const float g2 = 2.0f * g;
    float s1 = k.s1;
    float s2 = k.s2;
    for (unsigned i = 0; i < n; ++i)
    {
        const float x = samples[i];
        const float hp = (x - (c * s1 + s2)) * d;
        const float bp = ((x - s2) * g + s1) * d;
        const float lp = bp * g + s2;
        s1 = hp * g2 + s1;
        s2 = bp * g2 + s2;
        if constexpr (Soft)
        {
            s1 = SVFKernel::Soft(s1);
            s2 = SVFKernel::Soft(s2);
        }
        s1 = std::clamp(s1, -SVFKernel::kStateBound, SVFKernel::kStateBound);
        s2 = std::clamp(s2, -SVFKernel::kStateBound, SVFKernel::kStateBound);
        if constexpr (Response == SVFKernel::kBandPass)
            samples[i] = bp;
        else if constexpr (Response == SVFKernel::kHighPass)
            samples[i] = hp;
        else if constexpr (Response == SVFKernel::kPeak)
            samples[i] = lp - hp;
        else if constexpr (Response == SVFKernel::kNotch)
            samples[i] = lp + hp;
        else
            samples[i] = lp;
    }
    k.s1 = s1;
    k.s2 = s2;
}

template <bool Soft>
void ByResponse(SVFKernel& k, float* samples, unsigned n, int response) noexcept
{
    switch (response)
    {
    case SVFKernel::kBandPass:
        Run<SVFKernel::kBandPass, Soft>(k, samples, n);
        break;
    case SVFKernel::kHighPass:
        Run<SVFKernel::kHighPass, Soft>(k, samples, n);
        break;
    case SVFKernel::kPeak:
        Run<SVFKernel::kPeak, Soft>(k, samples, n);
        break;
    case SVFKernel::kNotch:
        Run<SVFKernel::kNotch, Soft>(k, samples, n);
        break;
    default:
        Run<0, Soft>(k, samples, n);
        break;
    }
}
} // namespace

void SVFKernel::SetFrequency(float newFrequency, float rate) noexcept
{
    frequency = newFrequency;
    g = static_cast<float>(std::tan(static_cast<double>(newFrequency) * std::numbers::pi / static_cast<double>(rate)));
}

void SVFKernel::Process(float* samples, unsigned n, int response, int drive) noexcept
{
    if (drive == kSoftDrive)
        ByResponse<true>(*this, samples, n, response);
    else
        ByResponse<false>(*this, samples, n, response);
}
} // namespace vyr
