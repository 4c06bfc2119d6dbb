// Compiled for the baseline processor; only the function marked with the avx2 and fma targets uses them,
// after the processor said it has both. The two builds run the same operations in the same order lane by
// lane, their multiply-adds rounded once (the fused instruction, or its SSE2 equivalent), so every processor
// gives the same samples.

#include "Vyr/Oscillators/TextureFilterChain.h"

#include "Vyr/DSP/Vector/FusedMultiplyAddSse2.h"
#include "Vyr/DSP/Vector/Int16Kernels.h"
#include "Vyr/DSP/Vector/VectorLanes.h"
#include "Vyr/Oscillators/TextureOscillator.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

// Eight-lane values pass between always-inlined functions only, in both builds. Not popped: GCC instantiates
// the templates, and warns, at the end of the unit (in a unity build, after the files that follow).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vyr
{
namespace
{
constexpr int kFrames = TextureChainKernels::kFrames;
constexpr int kMaxStates = TextureChainKernels::kMaxStates;

/** A second-order section's two states in the merged system: z0 = -s2 and z1 = s1 + s2 of its own pair. Below
    a quarter of the rate s1 and s2 are near -s2 and s2 (within the poles' distance of the unit circle): eight
    frames of their recursion sum terms many times their size that cancel, so that the responses' rounding
    grows through the resonance; z0 and the small z1 sum no such terms. The voice keeps z (rounding s1 and s2
    at each call would lose most of z1). */
struct SectionStates
{
    static void FromMerged(const double* z, double* s) noexcept
    {
        s[0] = z[0] + z[1];
        s[1] = -z[0];
    }
    static void ToMerged(const double* s, double* z) noexcept
    {
        z[0] = -s[1];
        z[1] = s[0] + s[1];
    }
};

/** One frame of the chain in double precision over the merged states, with the sections' own coefficients
    and each section's operations. */
struct ChainFrame
{
    struct Section
    {
        double b0, b1, b2, a1, a2;
    };
    static Section Rounded(const BiquadCoefficients& c) noexcept
    {
        return {static_cast<float>(c.b0), static_cast<float>(c.b1), static_cast<float>(c.b2),
                static_cast<float>(c.a1), static_cast<float>(c.a2)};
    }
    /** The section's step, its states z in the merged system's basis (see SectionStates). */
    static double Biquad(const Section& c, double x, double* z) noexcept
    {
        double s[2];
        SectionStates::FromMerged(z, s);
        const double y = c.b0 * x + s[0];
        const double s1 = c.b1 * x + s[1] - c.a1 * y;
        s[1] = c.b2 * x - c.a2 * y;
        s[0] = s1;
        SectionStates::ToMerged(s, z);
        return y;
    }
    double operator()(double x, double* s) const noexcept
    {
        int at = 0;
        if (bandPass)
        {
            x = Biquad(band, x, s);
            at = 2;
        }
        s[at] += (x - s[at]) * highK;
        s[at + 1] += ((x - s[at]) - s[at + 1]) * lowK;
        x = s[at + 1];
        return peakOn ? Biquad(peak, x, s + at + 2) : x;
    }

    Section band, peak;
    double highK, lowK;
    bool bandPass, peakOn;
};

using Lanes = detail::FloatLanes<8>;
using LaneIndex = detail::IntLanes<8>;

[[gnu::always_inline]] inline Lanes Row(const float* row) noexcept
{
    return detail::LoadLanes<8>(row);
}

/** a x b + c rounded once, by the processor's fused multiply-add. Only inside a function with the avx2 and
    fma targets. */
struct FusedInHardware
{
    [[gnu::always_inline]] static Lanes MulAdd(Lanes a, Lanes b, Lanes c) noexcept
    {
        return detail::FusedMultiplyAdd<8>(a, b, c);
    }
    /** Lane I of v in every lane, by one permute (a shuffle within halves and a swap of halves take two). The
        index is hidden from the compiler, which would otherwise turn the permute into those two. */
    template <int I> [[gnu::always_inline]] static Lanes Splat(Lanes v) noexcept
    {
        LaneIndex index{I, I, I, I, I, I, I, I};
        asm("" : "+x"(index));
        return __builtin_ia32_permvarsf256(v, index);
    }
};

/** a x b + c rounded once, in SSE2. */
struct FusedInSse2
{
    [[gnu::always_inline]] static Lanes MulAdd(Lanes a, Lanes b, Lanes c) noexcept
    {
        __m128 parts[3][2];
        std::memcpy(parts[0], &a, sizeof a);
        std::memcpy(parts[1], &b, sizeof b);
        std::memcpy(parts[2], &c, sizeof c);
        const __m128 sums[2] = {FusedMultiplyAddSse2(parts[0][0], parts[1][0], parts[2][0]),
                                FusedMultiplyAddSse2(parts[0][1], parts[1][1], parts[2][1])};
        Lanes v;
        std::memcpy(&v, sums, sizeof v);
        return v;
    }
    template <int I> [[gnu::always_inline]] static Lanes Splat(Lanes v) noexcept
    {
        return __builtin_shuffle(v, LaneIndex{I, I, I, I, I, I, I, I});
    }
};

/** Both channels' lanes. */
struct PairLanes
{
    Lanes of[2];
};

/** The chain over eight frames at a time through the kernels, both channels' steps side by side. */
template <class Fused, int States> struct ChainSteps
{
    /** A channel's outputs and states as sums in two chains half as long (frames 0 to 3 and the first half of
        the states; the rest), so that more of them overlap and the states' recursion waits on half as many.
     */
    struct Sums
    {
        Lanes out[2], state[2];
    };

    /** Outputs over frames 0 to count - 1 of each channel's x (8 readable, those past count 0) into its y,
        and the states after count frames: for each input frame and then each state, its value times the
        output's and the states' rows, each term added by a multiply-add. */
    [[gnu::always_inline]] static void Step(const TextureChainKernels& k, const float* const (&x)[2],
                                            int count, float* const (&y)[2], PairLanes& s) noexcept
    {
        const float(*stateRows)[kFrames] = k.stateFromState[count - 1];
        Sums sums[2];
        // Terms into chain `c`, its first (a product) or a later one; each value read once for both rows.
        const auto add = [&](int c, bool start, Lanes value, const float* outRow, const float* stateRow,
                             int ch) __attribute__((always_inline))
        {
            Sums& to = sums[ch];
            if (start)
            {
                to.out[c] = value * Row(outRow);
                to.state[c] = value * Row(stateRow);
            }
            else
            {
                to.out[c] = Fused::MulAdd(value, Row(outRow), to.out[c]);
                to.state[c] = Fused::MulAdd(value, Row(stateRow), to.state[c]);
            }
        };
#pragma GCC unroll 8
        for (int j = 0; j < count; ++j)
            for (int ch = 0; ch < 2; ++ch)
                add(j < 4 ? 0 : 1, j == 0 || j == 4, detail::SplatLanes<8>(x[ch][j]), k.fromInput[j],
                    k.stateFromImpulse[count - 1 - j], ch);
        AddStates<0>(k, stateRows, s, count, add);
        for (int ch = 0; ch < 2; ++ch)
        {
            s.of[ch] = sums[ch].state[0] + sums[ch].state[1];
            detail::StoreLanes<8>(y[ch], sums[ch].out[0] + sums[ch].out[1]);
        }
    }
    template <int I, class Add>
    [[gnu::always_inline]] static void AddStates(const TextureChainKernels& k,
                                                 const float (*stateRows)[kFrames], const PairLanes& s,
                                                 int count, const Add& add) noexcept
    {
        constexpr int half = (States + 1) / 2;
        if constexpr (I < States)
        {
            for (int ch = 0; ch < 2; ++ch)
                add(I < half ? 0 : 1, I == half && count <= 4, Fused::template Splat<I>(s.of[ch]),
                    k.fromState[I], stateRows[I], ch);
            AddStates<I + 1>(k, stateRows, s, count, add);
        }
    }

    [[gnu::always_inline]] static void Run(const TextureChainKernels& k, float* const (&io)[2],
                                           std::uint32_t n, PairLanes& s) noexcept
    {
        const std::uint32_t eights = n / kFrames;
        for (std::uint32_t step = 0; step < eights; ++step)
        {
            float* const at[2] = {io[0] + step * kFrames, io[1] + step * kFrames};
            const float* const from[2] = {at[0], at[1]};
            Step(k, from, kFrames, at, s);
        }
        const auto rest = static_cast<int>(n - eights * kFrames);
        if (rest == 0)
            return;
        float frames[2][kFrames] = {};
        for (int ch = 0; ch < 2; ++ch)
            std::memcpy(frames[ch], io[ch] + eights * kFrames,
                        sizeof(float) * static_cast<std::size_t>(rest));
        float* const at[2] = {frames[0], frames[1]};
        const float* const from[2] = {frames[0], frames[1]};
        Step(k, from, rest, at, s);
        for (int ch = 0; ch < 2; ++ch)
            std::memcpy(io[ch] + eights * kFrames, frames[ch],
                        sizeof(float) * static_cast<std::size_t>(rest));
    }
};

/** The pair's sections' states in the merged order, channel by channel. */
[[gnu::always_inline]] inline int GatherStates(const TextureOscillatorState& state, std::uint32_t c,
                                               float (&into)[2][kFrames]) noexcept
{
    for (std::uint32_t ch = 0; ch < 2; ++ch)
    {
        float* s = into[ch];
        int at = 0;
        if (state.bandPassOn)
        {
            s[0] = state.bandPassInPairs[c + ch][0];
            s[1] = state.bandPassInPairs[c + ch][1];
            at = 2;
        }
        s[at++] = state.highPass[c + ch].s;
        s[at++] = state.lowPass[c + ch].s;
        if (state.peakOn)
        {
            s[at] = state.peakInPairs[c + ch][0];
            s[at + 1] = state.peakInPairs[c + ch][1];
        }
    }
    return state.kernels.states;
}

[[gnu::always_inline]] inline void ScatterStates(TextureOscillatorState& state, std::uint32_t c,
                                                 const float (&from)[2][kFrames]) noexcept
{
    for (std::uint32_t ch = 0; ch < 2; ++ch)
    {
        const float* s = from[ch];
        int at = 0;
        if (state.bandPassOn)
        {
            state.bandPassInPairs[c + ch] = {s[0], s[1]};
            at = 2;
        }
        state.highPass[c + ch].s = s[at++];
        state.lowPass[c + ch].s = s[at++];
        if (state.peakOn)
            state.peakInPairs[c + ch] = {s[at], s[at + 1]};
    }
}

/** FilterTexturePair on eight lanes, in whichever build the caller is compiled for. */
template <class Fused>
[[gnu::always_inline]] inline void FilterPairLanes(TextureOscillatorState& state, std::uint32_t c,
                                                   float* first, float* second, std::uint32_t n,
                                                   const TexturePairMix* mix) noexcept
{
    float* const io[2] = {first, second};
    if (mix != nullptr)
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* primary = mix->primary[ch];
            const float* secondary = mix->secondary[ch];
            const float primaryFactor = mix->primaryFactor[ch];
            const float secondaryFactor = mix->secondaryFactor[ch];
            std::uint32_t f = 0;
            for (; f + kFrames <= n; f += kFrames)
                detail::StoreLanes<8>(io[ch] + f, Row(primary + f) * primaryFactor +
                                                      Row(secondary + f) * secondaryFactor);
            for (; f < n; ++f)
                io[ch][f] = primary[f] * primaryFactor + secondary[f] * secondaryFactor;
        }
    float s[2][kFrames] = {};
    const int states = GatherStates(state, c, s);
    const TextureChainKernels& k = state.kernels;
    PairLanes lanes{{Row(s[0]), Row(s[1])}};
    if (states == 6)
        ChainSteps<Fused, 6>::Run(k, io, n, lanes);
    else if (states == 4)
        ChainSteps<Fused, 4>::Run(k, io, n, lanes);
    else
        ChainSteps<Fused, 2>::Run(k, io, n, lanes);
    detail::StoreLanes<8>(s[0], lanes.of[0]);
    detail::StoreLanes<8>(s[1], lanes.of[1]);
    ScatterStates(state, c, s);
}

[[gnu::target("avx2,fma")]] void FilterPairEightLanes(TextureOscillatorState& state, std::uint32_t c,
                                                      float* first, float* second, std::uint32_t n,
                                                      const TexturePairMix* mix) noexcept
{
    FilterPairLanes<FusedInHardware>(state, c, first, second, n, mix);
}

void FilterPairFourLanes(TextureOscillatorState& state, std::uint32_t c, float* first, float* second,
                         std::uint32_t n, const TexturePairMix* mix) noexcept
{
    FilterPairLanes<FusedInSse2>(state, c, first, second, n, mix);
}

const bool kTextureChainWithAvx2 =
    CpuSupportsAvx2() && (__builtin_cpu_init(), __builtin_cpu_supports("fma") != 0);
} // namespace

void TextureChainKernels::Design(const TextureOscillatorState& state) noexcept
{
    const ChainFrame frame{ChainFrame::Rounded(state.bandPass[0].coefficients),
                           ChainFrame::Rounded(state.peak[0].coefficients),
                           1.0f - state.highPass[0].c,
                           1.0f - state.lowPass[0].c,
                           state.bandPassOn,
                           state.peakOn};
    states = 2 + (state.bandPassOn ? 2 : 0) + (state.peakOn ? 2 : 0);
    std::memset(fromState, 0, sizeof fromState);
    std::memset(stateFromImpulse, 0, sizeof stateFromImpulse);
    std::memset(stateFromState, 0, sizeof stateFromState);
    // An input at frame j answers as one at frame 0 does j frames later.
    double impulse[kFrames];
    double s[kMaxStates] = {};
    for (int f = 0; f < kFrames; ++f)
    {
        impulse[f] = frame(f == 0 ? 1.0 : 0.0, s);
        for (int m = 0; m < states; ++m)
            stateFromImpulse[f][m] = static_cast<float>(s[m]);
    }
    for (int j = 0; j < kFrames; ++j)
        for (int f = 0; f < kFrames; ++f)
            fromInput[j][f] = f >= j ? static_cast<float>(impulse[f - j]) : 0.0f;
    for (int i = 0; i < states; ++i)
    {
        std::fill(std::begin(s), std::end(s), 0.0);
        s[i] = 1.0;
        for (int f = 0; f < kFrames; ++f)
        {
            fromState[i][f] = static_cast<float>(frame(0.0, s));
            for (int m = 0; m < states; ++m)
                stateFromState[f][i][m] = static_cast<float>(s[m]);
        }
    }
}

void FilterTexturePair(TextureOscillatorState& state, std::uint32_t c, float* first, float* second,
                       std::uint32_t n, const TexturePairMix* mix) noexcept
{
    if (kTextureChainWithAvx2)
        FilterPairEightLanes(state, c, first, second, n, mix);
    else
        FilterPairFourLanes(state, c, first, second, n, mix);
}

bool FilterTexturePairWith(TextureChainBuild build, TextureOscillatorState& state, std::uint32_t c,
                           float* first, float* second, std::uint32_t n, const TexturePairMix* mix) noexcept
{
    if (build == TextureChainBuild::kFourLanes)
        FilterPairFourLanes(state, c, first, second, n, mix);
    else if (kTextureChainWithAvx2)
        FilterPairEightLanes(state, c, first, second, n, mix);
    else
        return false;
    return true;
}
} // namespace vyr
