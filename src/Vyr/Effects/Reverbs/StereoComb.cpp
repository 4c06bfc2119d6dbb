/*
 * Resets, binds and clears the comb's two lines, and supplies the clearing routine that
 * StereoAllpass shares.
 */
#include "Vyr/Effects/Reverbs/StereoComb.h"

#include <cstring>

namespace vyr
{
void StereoComb::Init() noexcept
{
    storeLeft = 0.0f;
    storeRight = 0.0f;
    positionLeft = 0;
    positionRight = 0;
}

void StereoComb::SetBuffers(float* left, float* right, std::int32_t leftLength, std::int32_t rightLength) noexcept
{
    bufferLeft = left;
    bufferRight = right;
    lengthLeft = leftLength;
    lengthRight = rightLength;
}

void MuteStereoLines(float* left, float* right, std::int32_t leftLength, std::int32_t rightLength) noexcept
{
    // The test also keeps a negative length from becoming a huge size_t, and an unbound line, null
    // with length 0, from reaching memset.
    if (leftLength > 0)
        std::memset(left, 0, static_cast<std::size_t>(leftLength) * sizeof(float));
    if (rightLength > 0)
        std::memset(right, 0, static_cast<std::size_t>(rightLength) * sizeof(float));
}

void StereoComb::Mute() noexcept
{
    MuteStereoLines(bufferLeft, bufferRight, lengthLeft, lengthRight);
}
} // namespace vyr
