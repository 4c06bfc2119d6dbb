// Compiled for the baseline processor; only the function marked with the avx2 and fma targets uses them,
// after the processor said it has both. The two builds run the same operations in the same order lane by
// lane, their multiply-adds rounded once (the fused instruction, or its SSE2 equivalent), so every processor
// gives the same samples.

#include "Vyr/Oscillators/TextureFilterChain.h"

#include "Vyr/DSP/Vector/Int16Kernels.h"
#include "Vyr/Oscillators/TextureChainSteps.h"
#include "Vyr/Oscillators/TextureOscillator.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace vyr
{
namespace
{
using namespace texture_chain;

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
