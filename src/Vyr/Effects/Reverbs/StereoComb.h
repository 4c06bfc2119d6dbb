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

    /** One sample of each side; returns the lines' outputs (before this sample is written). Every field is
        read before the lines are written, so that the compiler need not read them again after the stores. */
    void Step(float inLeft, float inRight, float& outLeft, float& outRight) noexcept
    {
        float* const left = bufferLeft;
        float* const right = bufferRight;
        const std::int32_t pl = positionLeft;
        const std::int32_t pr = positionRight;
        const float d1 = damp1;
        const float d2 = damp2;
        const float g = feedback;
        const float yl = left[pl];
        const float yr = right[pr];
        const float sl = yl * d2 + storeLeft * d1;
        const float sr = yr * d2 + storeRight * d1;
        const std::int32_t nextLeft = pl + 1 >= lengthLeft ? 0 : pl + 1;
        const std::int32_t nextRight = pr + 1 >= lengthRight ? 0 : pr + 1;
        storeLeft = sl;
        storeRight = sr;
        positionLeft = nextLeft;
        positionRight = nextRight;
        left[pl] = sl * g + inLeft;
        right[pr] = sr * g + inRight;
        outLeft = yl;
        outRight = yr;
    }
};
} // namespace vyr
