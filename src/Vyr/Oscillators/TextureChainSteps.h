#pragma once

// The pair chain's eight-frame step (TextureFilterChain.h), shared by the builds of FilterTexturePair and by the
// pass that reads a voice's two samples straight into it. Only for Texture's own units: every function here is
// inlined into one compiled for the instructions it needs.

#include "Vyr/DSP/Vector/FusedMultiplyAddSse2.h"
#include "Vyr/DSP/Vector/VectorLanes.h"
#include "Vyr/Oscillators/TextureFilterChain.h"
#include "Vyr/Oscillators/TextureOscillator.h"

#include <cstdint>
#include <cstring>

// Eight-lane values pass between always-inlined functions only, in both builds. Not popped: GCC instantiates
// the templates, and warns, at the end of the unit (in a unity build, after the files that follow).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vyr::texture_chain
{
constexpr int kFrames = TextureChainKernels::kFrames;
constexpr int kMaxStates = TextureChainKernels::kMaxStates;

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
    /** Lane I of v in every lane, by one permute (a shuffle within halves and a swap of halves take two). */
    template <int I> [[gnu::always_inline]] static Lanes Splat(Lanes v) noexcept
    {
        return __builtin_ia32_permvarsf256(v, LaneIndex{I, I, I, I, I, I, I, I});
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

} // namespace vyr::texture_chain
