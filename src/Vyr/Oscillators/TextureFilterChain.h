#pragma once

#include "Vyr/Oscillators/Grain/StereoCubicReads.h"

#include <cstdint>

namespace vyr
{
class TextureOscillatorState;

/*  A Texture voice's filter chain over a stereo pair (band-pass when on, one-pole high-pass, one-pole
    low-pass, peak when on). Each section's recursion waits on its previous sample; the chain runs eight
    frames a step instead, through the whole chain's response over eight frames as one system, so that it
    waits on its states once a step and both channels' steps overlap. */

/** The chain's responses, its sections merged into one system whose states are the band-pass's two (when
    on), the high-pass's, the low-pass's and the peak's two (when on), in that order; each second-order
    section's in a basis of its own that keeps the responses' rounding small at low centres (the voice's
    bandPassInPairs and peakInPairs). Designed in double precision from the sections' single-precision
    coefficients, then rounded. */
struct TextureChainKernels
{
    static constexpr int kFrames = 8;
    static constexpr int kMaxStates = 6;

    /** Lane k of row j: the output at frame k of an input at frame j. */
    float fromInput[kFrames][kFrames];
    /** Lane k of row i: the output at frame k of state i. */
    float fromState[kMaxStates][kFrames];
    /** Lane m of row f: state m after frames 0 to f of an input at frame 0 (lanes past the states 0). */
    float stateFromImpulse[kFrames][kFrames];
    /** Lane m of row i of [r - 1]: state m after r frames, of state i (r = 8 a step, below 8 the rest of a
        call). */
    float stateFromState[kFrames][kMaxStates][kFrames];
    int states;

    /** From channel 0's sections of the state and which of them are on. */
    void Design(const TextureOscillatorState& state) noexcept;
};

/** Two samples' channels weighed into a stereo pair: first[f] = primary[0][f] x primaryFactor[0] +
    secondary[0][f] x secondaryFactor[0], second likewise from the [1]s (a mono sample's two are the same). */
struct TexturePairMix
{
    const float* primary[2];
    const float* secondary[2];
    float primaryFactor[2];
    float secondaryFactor[2];
};

/** Filters channels c and c + 1 of the voice in place over n frames, the two side by side; with a mix, the
    pair is first written from it. The kernels must be designed for the state's sections. Every processor
    gives the same samples. */
void FilterTexturePair(TextureOscillatorState& state, std::uint32_t c, float* first, float* second,
                       std::uint32_t n, const TexturePairMix* mix = nullptr) noexcept;

/** One stereo 16-bit sample read by the four-point cubic inside its cursor's front block, and its weights
    into the pair. */
struct TextureStereoRead
{
    StereoCubicWalk walk;
    float factor[2];
};

/** Whether ReadFilterTexturePair may run: where the streamed reader's cubic takes its eight-lane loop, whose
    values the pass reproduces. */
bool TexturePairReadsInOnePass() noexcept;

/** Channels 0 and 1 of the voice over n frames (at least 8): the two reads (reads[0] the mix's primary) read
    and weighed in one pass, then FilterTexturePair over them: the same samples as the reads, the mix and
    FilterTexturePair one after another. Only where TexturePairReadsInOnePass(). */
void ReadFilterTexturePair(TextureOscillatorState& state, float* first, float* second, std::uint32_t n,
                           const TextureStereoRead (&reads)[2]) noexcept;

/** The builds of FilterTexturePair, which tests compare: eight lanes with fused multiply-adds (AVX2 and FMA),
    and four lanes (every processor) whose multiply-adds are rounded once as those are. */
enum class TextureChainBuild
{
    kEightLanes,
    kFourLanes
};
/** FilterTexturePair through one build; false, with nothing done, where the processor lacks it. */
bool FilterTexturePairWith(TextureChainBuild build, TextureOscillatorState& state, std::uint32_t c,
                           float* first, float* second, std::uint32_t n,
                           const TexturePairMix* mix = nullptr) noexcept;
} // namespace vyr
