/*
 * Runs interleaved audio through a model's planar DoProcess by way of a scratch copy, then
 * overwrites the caller's buffer.
 */
#include "Vyr/Effects/Modulation/ElementLite.h"

#include "Vyr/DSP/Vector/VectorInterleave.h"

namespace vyr
{
void ElementLite::ProcessInterleavedViaPlanar(std::uint32_t frames, float* buffer)
{
    const std::size_t needed = static_cast<std::size_t>(frames) * channelCount;
    if (scratch.size() < needed)
        scratch.resize(needed);
    // Rebuilt on each call: the scratch may have moved, and the channels lie `frames` floats
    // apart.
    channelPointers.resize(channelCount);
    for (std::uint32_t c = 0; c < channelCount; ++c)
        channelPointers[c] = scratch.data() + static_cast<std::size_t>(c) * frames;
    VecDeinterleave(channelCount, frames, buffer, channelPointers.data());
    DoProcess(frames, channelPointers.data());
    VecInterleave(channelCount, frames, channelPointers.data(), buffer);
}
} // namespace vyr
