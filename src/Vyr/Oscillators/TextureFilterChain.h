#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/FirstOrderSections.h"

#include <cstdint>

namespace vyr
{
class TextureOscillatorState;

/*  A Texture voice's filter chain over a stereo pair (band-pass when on, one-pole high-pass, one-pole
    low-pass, peak when on). Each section's recursion waits on its previous sample; four frames a step,
    through each section's response over four frames, wait on it once a step. */

/** A second-order section over four frames: row j holds, in lane k, the output at frame k of an input at
    frame j; fromS1 and fromS2 the outputs of its two states. Lanes 4 to 7 repeat 0 to 3 (the second
    channel). b1, b2, a1 and a2 carry the states on as the section's own recursion does. */
struct FourFrameBiquad
{
    float input[4][8];
    float fromS1[8];
    float fromS2[8];
    float b1, b2, a1, a2;
};

/** The one-pole high-pass and then low-pass over four frames, both from the input: row j of highInput holds,
    in lane k, the high-pass's state after frame k of an input at frame j, and lowInput the low-pass's (the
    output); the from... rows the same of the two states before. */
struct FourFrameHighThenLow
{
    float highInput[4][8];
    float highFromHigh[8];
    float lowInput[4][8];
    float lowFromHigh[8];
    float lowFromLow[8];
};

/** The four-frame responses of one voice's sections (each channel's sections share coefficients). */
struct TextureChainKernels
{
    FourFrameBiquad band;
    FourFrameBiquad peak;
    FourFrameHighThenLow tone;

    /** From channel 0's sections of the state. */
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
    pair is first written from it (in the same pass where the processor allows). */
void FilterTexturePair(TextureOscillatorState& state, std::uint32_t c, float* first, float* second,
                       std::uint32_t n, const TexturePairMix* mix = nullptr) noexcept;
} // namespace vyr
