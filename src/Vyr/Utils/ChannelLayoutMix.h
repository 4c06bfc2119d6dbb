#pragma once

#include "Vyr/Utils/ChannelLayout.h"

namespace vyr
{
// Fixed tables for mixing one channel layout into another (the bus mixing kernel applies them). Supported
// layouts on both sides: 1 to 8 and 12. Any thread, no allocation.

/** The coefficient matrix for mixing `source` into `target`: one row per source channel, one column per
    target channel, stored row by row; entry [j][i] is the share of source channel j that goes into target
    channel i. Each coefficient is 0, 1/sqrt(2) or 1; equal layouts give the identity. Null for unsupported
    layouts. */
const float* GetChannelMixMatrix(ChannelLayout source, ChannelLayout target) noexcept;

/** The gain that compensates the summing of that matrix; 0 for unsupported layouts. */
float GetChannelMixGain(ChannelLayout source, ChannelLayout target) noexcept;
} // namespace vyr
