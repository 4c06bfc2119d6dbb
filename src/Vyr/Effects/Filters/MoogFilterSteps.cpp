// Compiled for the baseline processor; only the functions marked with the avx2 target use it, after the
// processor said it has it. Both builds run the same multiplies and adds in the same order lane by lane, none
// fused, so every processor gives the same samples.

#include "Vyr/Effects/Filters/MoogFilterSteps.h"

#include "Vyr/Effects/Filters/LadderStages.h"

#include "Vyr/DSP/Vector/Int16Kernels.h"
#include "Vyr/DSP/Vector/VectorLanes.h"

#include <cstring>

// Vector values wider than SSE's pass between always-inlined functions only, in both builds.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vyr
{
namespace
{
constexpr int kFrames = MoogFilterSteps::kFrames;
constexpr int kStates = MoogFilterSteps::kStates;

/** The coefficients, and the powers of g the regrouped stages use, in every lane of T. */
template <class T> struct LadderCoefficients
{
    explicit LadderCoefficients(const MoogFilterDesign& d) noexcept
        : g(T{} + d.g), g2(g * g), g3(g2 * g), g4(g3 * g), p(T{} + d.p), k(T{} + d.k)
    {
    }
    T g, g2, g3, g4, p, k;
};

/** One sample through the ladder, its last stage unclipped. */
template <class T>
[[gnu::always_inline]] inline T LadderStep(T x, T& s0, T& s1, T& s2, T& s3, T& s4,
                                           const LadderCoefficients<T>& c) noexcept
{
    s4 = LadderStages(x - c.k * s4, s0, s1, s2, s3, s4, c);
    return s4;
}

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

/** One channel: whole steps through the responses when `stepped`, the rest by the recursion. */
[[gnu::always_inline]] inline void FilterChannel(const MoogFilterSteps& steps, const MoogFilterDesign& design,
                                                 bool stepped, MoogFilterMemory& memory, float* x,
                                                 std::uint32_t n) noexcept
{
    const std::uint32_t whole = stepped ? n - n % kFrames : 0;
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
        const LadderCoefficients<float> c(design);
        for (std::uint32_t f = whole; f < n; ++f)
            x[f] = LadderStep(x[f], m.s0, m.s1, m.s2, m.s3, m.s4, c);
    }
    memory = m;
}

/** Two channels by the recursion, as two lanes of one vector (each lane as the recursion of one). */
[[gnu::always_inline]] inline void RecursePair(const MoogFilterDesign& design, MoogFilterMemory& a,
                                               MoogFilterMemory& b, float* left, float* right,
                                               std::uint32_t n) noexcept
{
    using Pair = float __attribute__((vector_size(16)));
    const LadderCoefficients<Pair> c(design);
    Pair s0{a.s0, b.s0, 0.0f, 0.0f}, s1{a.s1, b.s1, 0.0f, 0.0f}, s2{a.s2, b.s2, 0.0f, 0.0f};
    Pair s3{a.s3, b.s3, 0.0f, 0.0f}, s4{a.s4, b.s4, 0.0f, 0.0f};
    for (std::uint32_t f = 0; f < n; ++f)
    {
        const Pair y = LadderStep(Pair{left[f], right[f], 0.0f, 0.0f}, s0, s1, s2, s3, s4, c);
        left[f] = y[0];
        right[f] = y[1];
    }
    a = {s0[0], s1[0], s2[0], s3[0], s4[0]};
    b = {s0[1], s1[1], s2[1], s3[1], s4[1]};
}

[[gnu::always_inline]] inline void FilterChannels(const MoogFilterSteps& steps,
                                                  const MoogFilterDesign& design, MoogFilterMemory* memory,
                                                  float* const* channels, std::uint32_t count,
                                                  std::uint32_t n) noexcept
{
    // With g 1 the stages pass their input through, and their ring at half the rate never decays: the
    // recursion keeps its memory as it was (its differences cancel exactly), the steps' rounded sums would
    // feed that ring a little each step.
    const bool stepped = steps.designed && design.g != 1.0f;
    std::uint32_t ch = 0;
    if (!stepped)
        for (; ch + 2 <= count; ch += 2)
            RecursePair(design, memory[ch], memory[ch + 1], channels[ch], channels[ch + 1], n);
    for (; ch < count; ++ch)
        FilterChannel(steps, design, stepped, memory[ch], channels[ch], n);
}

/** Four runs of the recursion side by side in double precision (where the stages' order hardly matters:
    LadderStep's shortens what each frame waits on). */
using Runs = double __attribute__((vector_size(32)));

/** The responses from six runs over a step: run 0 an input at frame 0, run 1 + i memory value i alone (the
    first four runs in one set of lanes, the other two in another). */
[[gnu::always_inline]] inline void DesignRuns(MoogFilterSteps& steps, const MoogFilterDesign& design) noexcept
{
    const LadderCoefficients<Runs> c(design);
    const auto frame = [&c](Runs x, Runs(&s)[kStates]) __attribute__((always_inline))
    {
        LadderStep(x, s[0], s[1], s[2], s[3], s[4], c);
    };
    Runs first[kStates] = {Runs{0, 1, 0, 0}, Runs{0, 0, 1, 0}, Runs{0, 0, 0, 1}, Runs{}, Runs{}};
    Runs second[kStates] = {Runs{}, Runs{}, Runs{}, Runs{1, 0, 0, 0}, Runs{0, 1, 0, 0}};
    // Rounded as they come: lane r of row f is run r's output at frame f, of row i its memory value i after
    // the step.
    float outputs[kFrames][8];
    float held[kStates][8];
    const auto round = [](float* to, Runs a, Runs b) __attribute__((always_inline))
    {
        using Rounded = float __attribute__((vector_size(16)));
        const Rounded halves[2] = {__builtin_convertvector(a, Rounded), __builtin_convertvector(b, Rounded)};
        std::memcpy(to, halves, sizeof halves);
    };
#pragma GCC unroll 8
    for (int f = 0; f < kFrames; ++f)
    {
        frame(f == 0 ? Runs{1, 0, 0, 0} : Runs{}, first);
        frame(Runs{}, second);
        round(outputs[f], first[4], second[4]);
        // An input at frame j answers as one at frame 0 does j frames later.
        float* const fromImpulse = steps.stateFromInput[kFrames - 1 - f];
        for (int i = 0; i < kStates; ++i)
            fromImpulse[i] = static_cast<float>(first[i][0]);
        for (int i = kStates; i < kFrames; ++i)
            fromImpulse[i] = 0.0f;
    }
    for (int i = 0; i < kStates; ++i)
        round(held[i], first[i], second[i]);
#pragma GCC unroll 8
    for (int j = 0; j < kFrames; ++j)
        for (int m = 0; m < kFrames; ++m)
            steps.fromInput[j][m] = m >= j ? outputs[m - j][0] : 0.0f;
#pragma GCC unroll 5
    for (int j = 0; j < kStates; ++j)
    {
        for (int m = 0; m < kFrames; ++m)
            steps.fromState[j][m] = outputs[m][1 + j];
        for (int i = 0; i < kFrames; ++i)
            steps.stateFromState[j][i] = i < kStates ? held[i][1 + j] : 0.0f;
    }
}

[[gnu::target("avx2")]] void FilterEightLanes(const MoogFilterSteps& steps, const MoogFilterDesign& design,
                                              MoogFilterMemory* memory, float* const* channels,
                                              std::uint32_t count, std::uint32_t n) noexcept
{
    FilterChannels(steps, design, memory, channels, count, n);
}

[[gnu::target("avx2")]] void DesignEightLanes(MoogFilterSteps& steps, const MoogFilterDesign& design) noexcept
{
    DesignRuns(steps, design);
}

void DesignFourLanes(MoogFilterSteps& steps, const MoogFilterDesign& design) noexcept
{
    DesignRuns(steps, design);
}

void FilterFourLanes(const MoogFilterSteps& steps, const MoogFilterDesign& design, MoogFilterMemory* memory,
                     float* const* channels, std::uint32_t count, std::uint32_t n) noexcept
{
    FilterChannels(steps, design, memory, channels, count, n);
}

const bool kMoogStepsWithAvx2 = CpuSupportsAvx2();
} // namespace

bool MoogFilterSteps::DesignWith(MoogFilterBuild build, const MoogFilterDesign& design) noexcept
{
    if (build == MoogFilterBuild::kFourLanes)
        DesignFourLanes(*this, design);
    else if (kMoogStepsWithAvx2)
        DesignEightLanes(*this, design);
    else
        return false;
    return true;
}

void MoogFilterSteps::BeforeBlock(const MoogFilterDesign& design, std::uint32_t frames) noexcept
{
    BeforeBlockWith(kMoogStepsWithAvx2 ? MoogFilterBuild::kEightLanes : MoogFilterBuild::kFourLanes, design,
                    frames);
}

bool MoogFilterSteps::BeforeBlockWith(MoogFilterBuild build, const MoogFilterDesign& design,
                                      std::uint32_t frames) noexcept
{
    if (designed)
        return true;
    if (!waited && frames < kFramesWorthADesign)
    {
        waited = true;
        return true;
    }
    designed = DesignWith(build, design);
    return designed;
}

void FilterMoogChannels(const MoogFilterSteps& steps, const MoogFilterDesign& design,
                        MoogFilterMemory* memory, float* const* channels, std::uint32_t count,
                        std::uint32_t n) noexcept
{
    if (kMoogStepsWithAvx2)
        FilterEightLanes(steps, design, memory, channels, count, n);
    else
        FilterFourLanes(steps, design, memory, channels, count, n);
}

bool FilterMoogChannelsWith(MoogFilterBuild build, const MoogFilterSteps& steps,
                            const MoogFilterDesign& design, MoogFilterMemory* memory, float* const* channels,
                            std::uint32_t count, std::uint32_t n) noexcept
{
    if (build == MoogFilterBuild::kFourLanes)
        FilterFourLanes(steps, design, memory, channels, count, n);
    else if (kMoogStepsWithAvx2)
        FilterEightLanes(steps, design, memory, channels, count, n);
    else
        return false;
    return true;
}
} // namespace vyr
