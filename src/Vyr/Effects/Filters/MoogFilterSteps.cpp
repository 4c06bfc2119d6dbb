// Compiled for the baseline processor; only the function marked with the avx2 target uses it, after the
// processor said it has it. Both builds run the same multiplies and adds in the same order lane by lane, none
// fused, so every processor gives the same samples.

#include "Vyr/Effects/Filters/MoogFilterSteps.h"

#include "Vyr/DSP/Vector/Int16Kernels.h"
#include "Vyr/DSP/Vector/VectorLanes.h"

// Eight-lane values pass between always-inlined functions only, in both builds.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vyr
{
namespace
{
constexpr int kFrames = MoogFilterSteps::kFrames;
constexpr int kStates = MoogFilterSteps::kStates;

/** The coefficients, and the powers of g the regrouped stages use. */
struct LadderCoefficients
{
    explicit LadderCoefficients(const MoogFilterDesign& d) noexcept
        : g(d.g), g2(d.g * d.g), g3(d.g * d.g * d.g), g4(d.g * d.g * d.g * d.g), p(d.p), k(d.k)
    {
    }
    float g, g2, g3, g4, p, k;
};

/** One sample through the ladder. Stage i gives (s(i-1) + s(i-1)') g - s(i) p; written out from u, with the
    parts from the last sample's states apart, only two multiply-adds lie between one sample's last stage and
    the next one's, instead of five. */
[[gnu::always_inline]] inline float LadderStep(float x, MoogFilterMemory& m,
                                               const LadderCoefficients& c) noexcept
{
    const float u = x - c.k * m.s4;
    const float a1 = c.g * m.s0 - c.p * m.s1;
    const float a2 = c.g * m.s1 - c.p * m.s2;
    const float a3 = c.g * m.s2 - c.p * m.s3;
    const float a4 = c.g * m.s3 - c.p * m.s4;
    m.s0 = u;
    m.s1 = c.g * u + a1;
    m.s2 = c.g2 * u + (c.g * a1 + a2);
    m.s3 = c.g3 * u + ((c.g2 * a1 + c.g * a2) + a3);
    m.s4 = c.g4 * u + ((c.g3 * a1 + c.g2 * a2) + (c.g * a3 + a4));
    return m.s4;
}

/** One frame of the recursion in double precision, as the stages are written. */
struct LadderFrame
{
    double operator()(double x, double (&s)[kStates]) const noexcept
    {
        const double u = x - k * s[4];
        const double s1 = (s[0] + u) * g - s[1] * p;
        const double s2 = (s[1] + s1) * g - s[2] * p;
        const double s3 = (s[2] + s2) * g - s[3] * p;
        const double s4 = (s[3] + s3) * g - s[4] * p;
        s[0] = u;
        s[1] = s1;
        s[2] = s2;
        s[3] = s3;
        s[4] = s4;
        return s4;
    }
    double g, p, k;
};

using Lanes = detail::FloatLanes<8>;
using LaneIndex = detail::IntLanes<8>;

[[gnu::always_inline]] inline Lanes Row(const float* row) noexcept
{
    return detail::LoadLanes<8>(row);
}

template <int I> [[gnu::always_inline]] inline Lanes Splat(Lanes v) noexcept
{
    return __builtin_shuffle(v, LaneIndex{I, I, I, I, I, I, I, I});
}

/** The step's eight inputs and five memory values, each in every lane. */
struct StepValues
{
    Lanes in[kFrames];
    Lanes held[kStates];
};

/** The inputs' and the memory's terms of one sum, each half of the inputs and the memory in a chain of its
    own, so that the memory's (the only one a step waits on) is the shortest. */
[[gnu::always_inline]] inline Lanes Sum(const StepValues& v, const float (*inputRows)[kFrames],
                                        const float (*stateRows)[kFrames]) noexcept
{
    const Lanes early = (v.in[0] * Row(inputRows[0]) + v.in[1] * Row(inputRows[1])) +
                        (v.in[2] * Row(inputRows[2]) + v.in[3] * Row(inputRows[3]));
    const Lanes late = (v.in[4] * Row(inputRows[4]) + v.in[5] * Row(inputRows[5])) +
                       (v.in[6] * Row(inputRows[6]) + v.in[7] * Row(inputRows[7]));
    const Lanes held = ((v.held[0] * Row(stateRows[0]) + v.held[1] * Row(stateRows[1])) +
                        (v.held[2] * Row(stateRows[2]) + v.held[3] * Row(stateRows[3]))) +
                       v.held[4] * Row(stateRows[4]);
    return (early + late) + held;
}

/** Eight frames of x in place; the memory values in lanes 0 to 4 of s, before and after. */
[[gnu::always_inline]] inline Lanes Step(const MoogFilterSteps& k, float* x, Lanes s) noexcept
{
    StepValues v;
    for (int j = 0; j < kFrames; ++j)
        v.in[j] = detail::SplatLanes<8>(x[j]);
    v.held[0] = Splat<0>(s);
    v.held[1] = Splat<1>(s);
    v.held[2] = Splat<2>(s);
    v.held[3] = Splat<3>(s);
    v.held[4] = Splat<4>(s);
    detail::StoreLanes<8>(x, Sum(v, k.fromInput, k.fromState));
    return Sum(v, k.stateFromInput, k.stateFromState);
}

[[gnu::always_inline]] inline void FilterLanes(const MoogFilterSteps& steps, const MoogFilterDesign& design,
                                               MoogFilterMemory& memory, float* x, std::uint32_t n) noexcept
{
    // With g 1 the stages pass their input through, and their ring at half the rate never decays: the
    // recursion keeps its memory as it was (its differences cancel exactly), the steps' rounded sums would
    // feed that ring a little each step.
    const std::uint32_t whole = design.g == 1.0f ? 0 : n - n % kFrames;
    // In locals: the samples are floats too, and writing them would otherwise reload the memory.
    MoogFilterMemory m = memory;
    if (whole > 0)
    {
        Lanes s{m.s0, m.s1, m.s2, m.s3, m.s4, 0.0f, 0.0f, 0.0f};
        for (std::uint32_t f = 0; f < whole; f += kFrames)
            s = Step(steps, x + f, s);
        m = {s[0], s[1], s[2], s[3], s[4]};
    }
    if (whole < n)
    {
        const LadderCoefficients c(design);
        for (std::uint32_t f = whole; f < n; ++f)
            x[f] = LadderStep(x[f], m, c);
    }
    memory = m;
}

[[gnu::target("avx2")]] void FilterEightLanes(const MoogFilterSteps& steps, const MoogFilterDesign& design,
                                              MoogFilterMemory& memory, float* x, std::uint32_t n) noexcept
{
    FilterLanes(steps, design, memory, x, n);
}

void FilterFourLanes(const MoogFilterSteps& steps, const MoogFilterDesign& design, MoogFilterMemory& memory,
                     float* x, std::uint32_t n) noexcept
{
    FilterLanes(steps, design, memory, x, n);
}

const bool kMoogStepsWithAvx2 = CpuSupportsAvx2();
} // namespace

void MoogFilterSteps::Design(const MoogFilterDesign& design) noexcept
{
    const LadderFrame frame{design.g, design.p, design.k};
    // An input at frame j answers as one at frame 0 does j frames later.
    double s[kStates] = {};
    double impulse[kFrames];
    double after[kFrames][kStates];
    for (int f = 0; f < kFrames; ++f)
    {
        impulse[f] = frame(f == 0 ? 1.0 : 0.0, s);
        for (int i = 0; i < kStates; ++i)
            after[f][i] = s[i];
    }
    for (int j = 0; j < kFrames; ++j)
        for (int m = 0; m < kFrames; ++m)
        {
            fromInput[j][m] = m >= j ? static_cast<float>(impulse[m - j]) : 0.0f;
            stateFromInput[j][m] = m < kStates ? static_cast<float>(after[kFrames - 1 - j][m]) : 0.0f;
        }
    for (int j = 0; j < kStates; ++j)
    {
        double held[kStates] = {};
        held[j] = 1.0;
        for (int m = 0; m < kFrames; ++m)
            fromState[j][m] = static_cast<float>(frame(0.0, held));
        for (int i = 0; i < kFrames; ++i)
            stateFromState[j][i] = i < kStates ? static_cast<float>(held[i]) : 0.0f;
    }
}

void FilterMoogChannel(const MoogFilterSteps& steps, const MoogFilterDesign& design, MoogFilterMemory& memory,
                       float* x, std::uint32_t n) noexcept
{
    if (kMoogStepsWithAvx2)
        FilterEightLanes(steps, design, memory, x, n);
    else
        FilterFourLanes(steps, design, memory, x, n);
}

bool FilterMoogChannelWith(MoogFilterBuild build, const MoogFilterSteps& steps,
                           const MoogFilterDesign& design, MoogFilterMemory& memory, float* x,
                           std::uint32_t n) noexcept
{
    if (build == MoogFilterBuild::kFourLanes)
        FilterFourLanes(steps, design, memory, x, n);
    else if (kMoogStepsWithAvx2)
        FilterEightLanes(steps, design, memory, x, n);
    else
        return false;
    return true;
}
} // namespace vyr
