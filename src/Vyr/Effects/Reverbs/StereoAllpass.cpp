#include "Vyr/Effects/Reverbs/StereoAllpass.h"

#include <cstring>

namespace vyr
{
void StereoAllpass::Init() noexcept
{
    positionLeft = 0;
    positionRight = 0;
}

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
    if (lengthLeft > 0)
        std::memset(bufferLeft, 0, static_cast<std::size_t>(lengthLeft) * sizeof(float));
    if (lengthRight > 0)
        std::memset(bufferRight, 0, static_cast<std::size_t>(lengthRight) * sizeof(float));
}
} // namespace vyr
