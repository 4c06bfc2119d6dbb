#pragma once

#include <cstdint>

namespace vyr
{
/*  The Schroeder all-pass of the classic reverb network, for both channels of a stereo signal, in buffers its
    owner keeps. A plain record: it allocates and frees nothing. Threads: the thread that renders its owner. */
struct StereoAllpass
{
    float feedback = 0.0f;
    float* bufferLeft = nullptr;
    float* bufferRight = nullptr;
    std::int32_t lengthLeft = 0;
    std::int32_t lengthRight = 0;
    std::int32_t positionLeft = 0;
    std::int32_t positionRight = 0;

    /** Positions to 0; the rest stays. */
    void Init() noexcept;
    void SetBuffers(float* left, float* right, std::int32_t leftLength, std::int32_t rightLength) noexcept;
    /** Zeroes each buffer whose length is above 0; positions stay. */
    void Mute() noexcept;
    void SetFeedback(float g) noexcept { feedback = g; }

    /** One sample of each side, in place: the line's output minus the input. Every field is read before the
        lines are written. */
    void Step(float& left, float& right) noexcept
    {
        float* const bl = bufferLeft;
        float* const br = bufferRight;
        const std::int32_t pl = positionLeft;
        const std::int32_t pr = positionRight;
        const float g = feedback;
        const float xl = left;
        const float xr = right;
        const float yl = bl[pl];
        const float yr = br[pr];
        positionLeft = pl + 1 >= lengthLeft ? 0 : pl + 1;
        positionRight = pr + 1 >= lengthRight ? 0 : pr + 1;
        bl[pl] = g * yl + xl;
        br[pr] = g * yr + xr;
        left = yl - xl;
        right = yr - xr;
    }
};
} // namespace vyr
