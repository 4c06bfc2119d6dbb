#pragma once

// A Harmonic Resonators voice's stereo texture read and its first pass over the channels in one: the read's
// samples times the sources' gain, plus the stereo noise, then times the envelope, written once.

#include "Vyr/Oscillators/Grain/StereoCubicReads.h"

#include <cstdint>

namespace vyr
{
/** The stretch of a block's texture read and its mix.
    - walk: the whole block's read, planned once (PlanStereoCubicRead), so that each stretch reads what the
      cursor's read of the block would give its frames;
    - at: the stretch's first frame in the block; frames: its length; a stretch off a multiple of eight ends
      at least eight frames into the block;
    - noise: a draw per frame for each side (left, right), shaped as r x scale - 1 below the density, else 0,
      and added at noiseGain; a noiseGain of 0 adds nothing (the draws may then be null);
    - levels: the envelope's values over the stretch, or null for none.
    The same arithmetic as the separate read and mix, lane by lane. Only where StereoCubicReadsInLanes(). */
struct TextureMixStretch
{
    const StereoCubicWalk* walk = nullptr;
    std::uint32_t at = 0;
    std::uint32_t frames = 0;
    const float* noise[2] = {nullptr, nullptr};
    float density = 1.0f;
    float scale = 2.0f;
    float sourceGain = 1.0f;
    float noiseGain = 0.0f;
    const float* levels = nullptr;
};

void ReadMixStereoTexture(const TextureMixStretch& stretch, float* left, float* right) noexcept;
} // namespace vyr
