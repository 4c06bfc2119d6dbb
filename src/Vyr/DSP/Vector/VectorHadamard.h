#pragma once

// Walsh-Hadamard mixing across channel buffers, used by reverbs to mix their delay lines.
// Any thread: no state, no allocation, no lock.

#include <cstddef>

namespace vyr
{
/** Walsh-Hadamard transform, in place, across the 2^order buffers of n floats in channels: every
    output buffer is a +/- sum of all input buffers (order 1: sum and difference). With normalise,
    every buffer is then scaled by an estimate of 1/sqrt(2^order) (relative error below 1e-6),
    which makes the transform preserve energy. */
void VecHadamard(float* const* channels, std::size_t n, unsigned order, bool normalise);
} // namespace vyr
