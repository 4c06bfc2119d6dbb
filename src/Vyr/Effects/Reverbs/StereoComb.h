#pragma once

#include <cstdint>

namespace vyr
{
/** Zeroes a record's two lines, each only when its length is above 0. */
void MuteStereoLines(float* left, float* right, std::int32_t leftLength, std::int32_t rightLength) noexcept;

/*  The low-pass-feedback comb of the classic reverb network, for both channels of a stereo signal: two lines
    of independent lengths in buffers its owner keeps. The owner runs the per-sample step (Step) inside its
    own loop. A plain record: it allocates and frees nothing. Threads: the thread that renders its owner. */
struct StereoComb
{
    float feedback = 0.0f;
    float storeLeft = 0.0f;
    float storeRight = 0.0f;
    /** Weight of the previous filter store (the damping), and of the line's output: 1 - damp1. */
    float damp1 = 0.0f;
    float damp2 = 1.0f;
    float* bufferLeft = nullptr;
    float* bufferRight = nullptr;
    std::int32_t lengthLeft = 0;
    std::int32_t lengthRight = 0;
    std::int32_t positionLeft = 0;
    std::int32_t positionRight = 0;

    /** Filter stores and positions to 0; coefficients, buffers and lengths stay. */
    void Init() noexcept;
    /** Binds the lines; no copy, the positions stay. */
    void SetBuffers(float* left, float* right, std::int32_t leftLength, std::int32_t rightLength) noexcept;
    /** Zeroes each buffer whose length is above 0; stores and positions stay. */
    void Mute() noexcept;
    void SetDamp(float d) noexcept
    {
        damp1 = d;
        damp2 = 1.0f - d;
    }
    void SetFeedback(float g) noexcept { feedback = g; }

    /** One sample of each side; returns the lines' outputs (before this sample is written). */
    void Step(float inLeft, float inRight, float& outLeft, float& outRight) noexcept
    {
        const float yl = bufferLeft[positionLeft];
        const float yr = bufferRight[positionRight];
        storeLeft = yl * damp2 + storeLeft * damp1;
        storeRight = yr * damp2 + storeRight * damp1;
        bufferLeft[positionLeft] = storeLeft * feedback + inLeft;
        bufferRight[positionRight] = storeRight * feedback + inRight;
        if (++positionLeft >= lengthLeft)
            positionLeft = 0;
        if (++positionRight >= lengthRight)
            positionRight = 0;
        outLeft = yl;
        outRight = yr;
    }
};
} // namespace vyr
