#include "Vyr/DSP/SVFKernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vyr
{
namespace
{
/** One sample of one kernel's recursion: the output for the response, the states advanced. */
/** Two lanes of one vector: a stereo pair's kernels side by side, each lane the same operations as a float. */
using PairLanes = float __attribute__((vector_size(16)));

template <int Response, bool Soft, class T>
inline T Step(T x, T g, T cd, T d, T gd, T g2, T& s1, T& s2) noexcept
{
    // hp = (x - (c s1 + s2)) d and bp = ((x - s2) g + s1) d, with d folded in: shorter chains from the states.
    const T hp = (x * d - s2 * d) - cd * s1;
    const T bp = (x - s2) * gd + s1 * d;
    const T lp = bp * g + s2;
    s1 = hp * g2 + s1;
    s2 = bp * g2 + s2;
    if constexpr (Soft)
    {
        s1 = SVFKernel::Soft(s1);
        s2 = SVFKernel::Soft(s2);
    }
    if constexpr (Response == SVFKernel::kBandPass)
        return bp;
    else if constexpr (Response == SVFKernel::kHighPass)
        return hp;
    else if constexpr (Response == SVFKernel::kPeak)
        return lp - hp;
    else if constexpr (Response == SVFKernel::kNotch)
        return lp + hp;
    else
        return lp;
}

/** The per-call coefficients of one kernel, and its states, which it stores back within the bound. A
    growing state takes thousands of samples to gain a factor, so the bound is kept once per call. */
struct Running
{
    explicit Running(SVFKernel& k) noexcept
        : kernel(k), g(k.g), d(1.0f / ((2.0f * k.damping + k.g) * k.g + 1.0f)), cd((2.0f * k.damping + k.g) * d),
          gd(g * d), g2(2.0f * k.g), s1(k.s1), s2(k.s2)
    {
    }
    ~Running()
    {
        kernel.s1 = std::clamp(s1, -SVFKernel::kStateBound, SVFKernel::kStateBound);
        kernel.s2 = std::clamp(s2, -SVFKernel::kStateBound, SVFKernel::kStateBound);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    template <int Response, bool Soft> float operator()(float x) noexcept
    {
        return Step<Response, Soft>(x, g, cd, d, gd, g2, s1, s2);
    }

    SVFKernel& kernel;
    const float g;
    const float d;
    const float cd;
    const float gd;
    const float g2;
    float s1;
    float s2;
};

template <int Response, bool Soft>
void Run(SVFKernel& k, float* samples, unsigned n) noexcept
{
    Running one(k);
    for (unsigned i = 0; i < n; ++i)
        samples[i] = one.template operator()<Response, Soft>(samples[i]);
}

/** Two kernels in the lanes of one vector: one instruction does both channels' step, where two interleaved
    recursions took two. Each lane's coefficients come from its own Running, so each lane is that kernel's Run. */
template <int Response, bool Soft>
void RunPair(SVFKernel& a, SVFKernel& b, float* left, float* right, unsigned n) noexcept
{
    Running l(a);
    Running r(b);
    const PairLanes g{l.g, r.g}, d{l.d, r.d}, cd{l.cd, r.cd}, gd{l.gd, r.gd}, g2{l.g2, r.g2};
    PairLanes s1{l.s1, r.s1}, s2{l.s2, r.s2};
    for (unsigned i = 0; i < n; ++i)
    {
        const PairLanes y = Step<Response, Soft>(PairLanes{left[i], right[i]}, g, cd, d, gd, g2, s1, s2);
        left[i] = y[0];
        right[i] = y[1];
    }
    l.s1 = s1[0];
    l.s2 = s2[0];
    r.s1 = s1[1];
    r.s2 = s2[1];
}

template <bool Soft, class Body> void ByResponse(int response, Body&& body) noexcept
{
    switch (response)
    {
    case SVFKernel::kBandPass:
        body.template operator()<SVFKernel::kBandPass, Soft>();
        break;
    case SVFKernel::kHighPass:
        body.template operator()<SVFKernel::kHighPass, Soft>();
        break;
    case SVFKernel::kPeak:
        body.template operator()<SVFKernel::kPeak, Soft>();
        break;
    case SVFKernel::kNotch:
        body.template operator()<SVFKernel::kNotch, Soft>();
        break;
    default:
        body.template operator()<0, Soft>();
        break;
    }
}

template <class Body> void ByResponseAndDrive(int response, int drive, Body&& body) noexcept
{
    if (drive == SVFKernel::kSoftDrive)
        ByResponse<true>(response, body);
    else
        ByResponse<false>(response, body);
}
} // namespace

void SVFKernel::SetFrequency(float newFrequency, float rate) noexcept
{
    frequency = newFrequency;
    g = static_cast<float>(std::tan(static_cast<double>(newFrequency) * std::numbers::pi / static_cast<double>(rate)));
}

void SVFKernel::Process(float* samples, unsigned n, int response, int drive) noexcept
{
    ByResponseAndDrive(response, drive,
                       [&]<int Response, bool Soft>() { Run<Response, Soft>(*this, samples, n); });
}

void SVFKernel::ProcessPair(SVFKernel& left, SVFKernel& right, float* leftSamples, float* rightSamples, unsigned n,
                            int response, int drive) noexcept
{
    ByResponseAndDrive(response, drive,
                       [&]<int Response, bool Soft>()
                       { RunPair<Response, Soft>(left, right, leftSamples, rightSamples, n); });
}

} // namespace vyr
