/*
 * Rewinds, binds and clears the two lines that Step runs over.
 */
#include "Vyr/Effects/Reverbs/StereoAllpass.h"

#include "Vyr/Effects/Reverbs/StereoComb.h"

namespace vyr
{
void StereoAllpass::Init() noexcept
{
    positionLeft = 0;
    positionRight = 0;
}

// Positions are kept, so a shorter line needs Init too: Step reads at the position before it
// wraps.
void StereoAllpass::SetBuffers(float* left, float* right, std::int32_t leftLength,
                               std::int32_t rightLength) noexcept
{
    bufferLeft = left;
    bufferRight = right;
    lengthLeft = leftLength;
    lengthRight = rightLength;
}

void StereoAllpass::Mute() noexcept
{
    MuteStereoLines(bufferLeft, bufferRight, lengthLeft, lengthRight);
}
} // namespace vyr
