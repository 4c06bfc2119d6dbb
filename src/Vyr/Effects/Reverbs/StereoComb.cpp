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

void StereoComb::Mute() noexcept
{
    if (lengthLeft > 0)
        std::memset(bufferLeft, 0, static_cast<std::size_t>(lengthLeft) * sizeof(float));
    if (lengthRight > 0)
        std::memset(bufferRight, 0, static_cast<std::size_t>(lengthRight) * sizeof(float));
}
} // namespace vyr
