#include "Vyr/DSP/SVFKernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vyr
{
namespace
{
/** A stereo pair's kernels side by side, each lane the same operations as a scalar. */
using PairLanes = float __attribute__((vector_size(16)));
using PairDoubles = double __attribute__((vector_size(16)));

/** One soft sample of one kernel's recursion: the output for the response, the states advanced and curved.
    The curve sits inside the loop, so the soft core keeps the trapezoidal steps as they are. */
template <int Response, class T> inline T SoftStep(T x, T g, T cd, T d, T gd, T g2, T& s1, T& s2) noexcept
{
    // hp = (x - (c s1 + s2)) d and bp = ((x - s2) g + s1) d, with d folded in: shorter chains from the
    // states.
    const T hp = (x * d - s2 * d) - cd * s1;
    const T bp = (x - s2) * gd + s1 * d;
    const T lp = bp * g + s2;
    s1 = SVFKernel::Soft(hp * g2 + s1);
    s2 = SVFKernel::Soft(bp * g2 + s2);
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

/** The per-call coefficients of one soft kernel, and its states, which it stores back within the bound. A
    growing state takes thousands of samples to gain a factor, so the bound is kept once per call. */
struct Running
{
    explicit Running(SVFKernel& k) noexcept
        : kernel(k), g(k.g), d(1.0f / ((2.0f * k.damping + k.g) * k.g + 1.0f)),
          cd((2.0f * k.damping + k.g) * d), gd(g * d), g2(2.0f * k.g), s1(k.s1), s2(k.s2)
    {
    }
    ~Running()
    {
        kernel.s1 = std::clamp(s1, -SVFKernel::kStateBound, SVFKernel::kStateBound);
        kernel.s2 = std::clamp(s2, -SVFKernel::kStateBound, SVFKernel::kStateBound);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    template <int Response> float operator()(float x) noexcept
    {
        return SoftStep<Response>(x, g, cd, d, gd, g2, s1, s2);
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

template <int Response> void RunSoft(SVFKernel& k, float* samples, unsigned n) noexcept
{
    Running one(k);
    for (unsigned i = 0; i < n; ++i)
        samples[i] = one.template operator()<Response>(samples[i]);
}

/** Two soft kernels in the lanes of one vector: one instruction does both channels' step, where two
    interleaved recursions took two. Each lane's coefficients come from its own Running, so each lane is that
    kernel's RunSoft. */
template <int Response>
void RunSoftPair(SVFKernel& a, SVFKernel& b, float* left, float* right, unsigned n) noexcept
{
    Running l(a);
    Running r(b);
    const PairLanes g{l.g, r.g}, d{l.d, r.d}, cd{l.cd, r.cd}, gd{l.gd, r.gd}, g2{l.g2, r.g2};
    PairLanes s1{l.s1, r.s1}, s2{l.s2, r.s2};
    for (unsigned i = 0; i < n; ++i)
    {
        const PairLanes y = SoftStep<Response>(PairLanes{left[i], right[i]}, g, cd, d, gd, g2, s1, s2);
        left[i] = y[0];
        right[i] = y[1];
    }
    l.s1 = s1[0];
    l.s2 = s2[0];
    r.s1 = s1[1];
    r.s2 = s2[1];
}

/** The linear core over one sample as a two-state system (T double, or a pair's lanes) in the states
    z = g s1 - s2 and s1: z gains -2 g s1 and no input, s1 becomes a s1 + b (x + z) with a = 1 - 4 g (R + g) d
    and b = 2 g d. A state then waits on its last values through one multiply and two adds, where the
    trapezoidal steps chain two of each, and the sample takes five multiplies where the steps take eight. In
    double precision the coefficient near 1 keeps the poles' small distance from the unit circle, and at low
    centres the small x + z is a difference of two values of the signal's size, not of larger ones. The
    output sums x + z, s1 and (for the responses that hold the low-pass) -z, off that chain. */
template <class T> struct LinearSystem
{
    T zFromBand, bandKeeps, bandFromSum;
    /** The response's share of x + z and of s1. */
    T yFromSum, yFromBand;

    template <bool WithLow> [[gnu::always_inline]] T Step(T x, T& z, T& s1) const noexcept
    {
        const T sum = x + z;
        T y = yFromSum * sum + yFromBand * s1;
        if constexpr (WithLow)
            y = y - z;
        z = z + zFromBand * s1;
        s1 = bandKeeps * s1 + bandFromSum * sum;
        return y;
    }
};

/** Whether a response's output holds the low-pass state: the low-pass, the peak and the notch. */
bool WithLow(int response) noexcept
{
    return response != SVFKernel::kBandPass && response != SVFKernel::kHighPass;
}

/** A kernel's system for a response: its core and the response's row (an unknown response's the low-pass). */
LinearSystem<double> SystemOf(const SVFKernel& k, int response) noexcept
{
    const double* row = k.outputRows[response >= 0 && response <= SVFKernel::kNotch ? response : 0];
    return {k.zFromBand, k.bandKeeps, k.bandFromSum, row[0], row[1]};
}

float Bounded(double state) noexcept
{
    const auto bound = static_cast<double>(SVFKernel::kStateBound);
    return static_cast<float>(std::clamp(state, -bound, bound));
}

/** Stores a kernel's states from the system's: s2 = g s1 - z. */
void Store(SVFKernel& k, double z, double s1) noexcept
{
    k.s1 = Bounded(s1);
    k.s2 = Bounded(k.coreG * s1 - z);
}

template <bool WithLow> void RunLinear(SVFKernel& k, float* samples, unsigned n, int response) noexcept
{
    const LinearSystem<double> system = SystemOf(k, response);
    double s1 = k.s1;
    double z = k.coreG * s1 - static_cast<double>(k.s2);
    for (unsigned i = 0; i < n; ++i)
        samples[i] =
            static_cast<float>(system.template Step<WithLow>(static_cast<double>(samples[i]), z, s1));
    Store(k, z, s1);
}

/** Two linear kernels in the lanes of one vector, each lane its kernel's RunLinear. */
template <bool WithLow>
void RunLinearPair(SVFKernel& a, SVFKernel& b, float* left, float* right, unsigned n, int response) noexcept
{
    const LinearSystem<double> l = SystemOf(a, response), r = SystemOf(b, response);
    const LinearSystem<PairDoubles> system{{l.zFromBand, r.zFromBand},
                                           {l.bandKeeps, r.bandKeeps},
                                           {l.bandFromSum, r.bandFromSum},
                                           {l.yFromSum, r.yFromSum},
                                           {l.yFromBand, r.yFromBand}};
    PairDoubles s1{a.s1, b.s1};
    PairDoubles z{a.coreG * s1[0] - static_cast<double>(a.s2), b.coreG * s1[1] - static_cast<double>(b.s2)};
    for (unsigned i = 0; i < n; ++i)
    {
        const PairDoubles y = system.template Step<WithLow>(
            PairDoubles{static_cast<double>(left[i]), static_cast<double>(right[i])}, z, s1);
        left[i] = static_cast<float>(y[0]);
        right[i] = static_cast<float>(y[1]);
    }
    Store(a, z[0], s1[0]);
    Store(b, z[1], s1[1]);
}

template <class Body> void ByResponse(int response, Body&& body) noexcept
{
    switch (response)
    {
    case SVFKernel::kBandPass:
        body.template operator()<SVFKernel::kBandPass>();
        break;
    case SVFKernel::kHighPass:
        body.template operator()<SVFKernel::kHighPass>();
        break;
    case SVFKernel::kPeak:
        body.template operator()<SVFKernel::kPeak>();
        break;
    case SVFKernel::kNotch:
        body.template operator()<SVFKernel::kNotch>();
        break;
    default:
        body.template operator()<0>();
        break;
    }
}
} // namespace

void SVFKernel::SetResonance(float resonance) noexcept
{
    damping = 1.0f - resonance;
    Design();
}

void SVFKernel::SetFrequency(float newFrequency, float rate) noexcept
{
    frequency = newFrequency;
    g = static_cast<float>(
        std::tan(static_cast<double>(newFrequency) * std::numbers::pi / static_cast<double>(rate)));
    Design();
}

void SVFKernel::Design() noexcept
{
    coreG = std::min(static_cast<double>(g), kLargestCoreG);
    const double loop = 2.0 * static_cast<double>(damping) + coreG;
    const double d = 1.0 / (loop * coreG + 1.0);
    const double cd = loop * d, gd = coreG * d, ggd = coreG * gd;
    zFromBand = -2.0 * coreG;
    bandKeeps = 1.0 - 2.0 * coreG * (cd + gd); // cd + gd = 2 (R + g) d
    bandFromSum = 2.0 * gd;
    // In x, s1 and s2 the high-pass is d x - cd s1 - d s2, the band-pass gd x + d s1 - gd s2 and the low-pass
    // ggd x + gd s1 + (1 - ggd) s2; with s2 = g s1 - z they are d (x + z) - (cd + gd) s1, gd (x + z) +
    // (d - ggd) s1 and ggd (x + z) + (g (1 - ggd) + gd) s1 - z. The peak and the notch are the low-pass less
    // and plus the high-pass.
    const double hp[2] = {d, -(cd + gd)};
    const double lp[2] = {ggd, coreG * (1.0 - ggd) + gd};
    for (int i = 0; i < 2; ++i)
    {
        outputRows[0][i] = lp[i];
        outputRows[kHighPass][i] = hp[i];
        outputRows[kPeak][i] = lp[i] - hp[i];
        outputRows[kNotch][i] = lp[i] + hp[i];
    }
    outputRows[kBandPass][0] = gd;
    outputRows[kBandPass][1] = d - ggd;
}

void SVFKernel::Process(float* samples, unsigned n, int response, int drive) noexcept
{
    if (drive != kSoftDrive && WithLow(response))
        RunLinear<true>(*this, samples, n, response);
    else if (drive != kSoftDrive)
        RunLinear<false>(*this, samples, n, response);
    else
        ByResponse(response, [&]<int Response>() { RunSoft<Response>(*this, samples, n); });
}

void SVFKernel::ProcessPair(SVFKernel& left, SVFKernel& right, float* leftSamples, float* rightSamples,
                            unsigned n, int response, int drive) noexcept
{
    if (drive != kSoftDrive && WithLow(response))
        RunLinearPair<true>(left, right, leftSamples, rightSamples, n, response);
    else if (drive != kSoftDrive)
        RunLinearPair<false>(left, right, leftSamples, rightSamples, n, response);
    else
        ByResponse(response,
                   [&]<int Response>() { RunSoftPair<Response>(left, right, leftSamples, rightSamples, n); });
}

} // namespace vyr
